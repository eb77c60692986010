// The serial port builtins: seropen, seropenex, serclose, sersend, serrecv,
// serdata.
#include <string>

#include "serial/serial.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"
#include "vm/value.h"

namespace zx {
namespace {

constexpr std::u16string_view kDefaultPort = u"COM1:";


void Box(BuiltinCall& call, std::u16string_view text, std::u16string_view caption) {
  // A stopped run has nobody left to tell.
  if (SerialUi* ui = SerialOf(call).ui; ui && call.running()) ui->FailureBox(text, caption);
}

// Only the first four characters of the settings and the first five of the
// port name count: a longer name is cut, an empty one is COM1:.
void OpenPort(BuiltinCall& call, std::u16string_view name, int32_t baud,
              std::u16string_view settings) {
  Serial& serial = SerialOf(call);
  std::u16string port(name.substr(0, PortNames::kNameLength));
  if (port.empty()) port = kDefaultPort;
  LineSettings line = LineSettings::Parse(baud, settings.substr(0, 4));
  std::optional<std::string> device = serial.names.Device(port);
  std::string why = "no device has this name (--serial NAME=DEVICE gives one)";
  SerialPort::Opened opened = SerialPort::Opened::No;
  if (device) {
    opened = serial.port.Open(*device, line, call.stopFd(), &why);
  } else {
    // Every open closes the port open before, whether or not it succeeds.
    serial.port.Close();
  }
  std::string what = "Serial port " + ToUtf8(port) + (device ? " (" + *device + ")" : "");
  switch (opened) {
    case SerialPort::Opened::Yes:
      call.ReturnInt(1);
      return;
    case SerialPort::Opened::No:
      call.log().WriteUtf8(what + " not opened: " + why + "\n");
      Box(call, u"Unable to open serial port", u"Zendrix Error");
      break;
    case SerialPort::Opened::WithoutReceiver:
      call.log().WriteUtf8(what + " opened without a receiver: " + why + "\n");
      Box(call, u"Unable to create read thread", u"Zendrix Serial Error");
      break;
  }
  call.ReturnInt(0);
}

}  // namespace

void Bi_seropen(BuiltinCall& call) {
  OpenPort(call, kDefaultPort, call.Int(0), call.Text(1));
}

void Bi_seropenex(BuiltinCall& call) {
  OpenPort(call, call.Text(0), call.Int(1), call.Text(2));
}

void Bi_serclose(BuiltinCall& call) {
  SerialOf(call).port.Close();
}

// Failures are not the applet's to know; a send that waits for the line
// ends with the run.
void Bi_sersend(BuiltinCall& call) {
  SerialOf(call).port.Send(static_cast<uint8_t>(call.Char(0)), call.stopFd());
}

// A received zero and an empty ring both read as the char 0: serdata tells
// them apart.
void Bi_serrecv(BuiltinCall& call) {
  call.ReturnChar(SerialOf(call).port.Take());
}

void Bi_serdata(BuiltinCall& call) {
  call.ReturnInt(SerialOf(call).port.HasData() ? 1 : 0);
}

}  // namespace zx
