#include "serial/line_settings.h"

#include <termios.h>

namespace zx {

LineSettings LineSettings::Parse(int32_t baud, std::u16string_view text) {
  LineSettings s;
  s.baud = baud;
  auto at = [&](size_t i) -> char16_t { return i < text.size() ? text[i] : 0; };
  switch (at(0)) {
    case u'6':
      s.dataBits = 6;
      break;
    case u'7':
      s.dataBits = 7;
      break;
    case u'8':
      s.dataBits = 8;
      break;
    default:
      break;
  }
  switch (at(1)) {
    case u'N':
    case u'n':
      s.parity = Parity::None;
      break;
    case u'E':
    case u'e':
      s.parity = Parity::Even;
      break;
    case u'O':
    case u'o':
      s.parity = Parity::Odd;
      break;
    default:
      break;
  }
  switch (at(2)) {
    case u'1':
      s.stopBits = 1;
      break;
    case u'2':
      s.stopBits = 2;
      break;
    default:
      break;
  }
  switch (at(3)) {
    case u'X':
    case u'x':
      s.handshake = Handshake::XonXoff;
      break;
    case u'C':
    case u'c':
      s.handshake = Handshake::Cts;
      break;
    case u'R':
    case u'r':
      s.handshake = Handshake::Rts;
      break;
    case u'N':
    case u'n':
      s.handshake = Handshake::None;
      break;
    default:
      break;
  }
  return s;
}

void ApplyLineSettings(const LineSettings& s, termios& t) {
  // Raw: a break is no byte and no signal, a byte with a parity error
  // arrives as it came (nothing replaces or marks it), nothing is stripped
  // or translated, output goes out as written.
  t.c_iflag |= IGNBRK;
  t.c_iflag &= ~(BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY);
#ifdef IUCLC
  t.c_iflag &= ~IUCLC;
#endif
#ifdef IMAXBEL
  t.c_iflag &= ~IMAXBEL;
#endif
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // The receiver must see bytes whatever the carrier line says.
  t.c_cflag |= CREAD | CLOCAL;
  // One byte is enough for a read to return; the descriptor is
  // non-blocking, so a read with nothing there says so at once.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  if (s.dataBits) {
    t.c_cflag &= ~CSIZE;
    t.c_cflag |= *s.dataBits == 6 ? CS6 : *s.dataBits == 7 ? CS7 : CS8;
  }
  if (s.parity) {
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;  // mark or space parity, which no text selects
#endif
    switch (*s.parity) {
      case LineSettings::Parity::None:
        t.c_cflag &= ~(PARENB | PARODD);
        break;
      case LineSettings::Parity::Even:
        t.c_cflag |= PARENB;
        t.c_cflag &= ~PARODD;
        break;
      case LineSettings::Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    }
  }
  if (s.stopBits) {
    if (*s.stopBits == 2)
      t.c_cflag |= CSTOPB;
    else
      t.c_cflag &= ~CSTOPB;
  }
  if (s.handshake) {
    // XON/XOFF both ways, or CTS/RTS hardware flow, or neither. RTS as a
    // handshake only means the line is raised, which every open does.
    t.c_iflag &= ~(IXON | IXOFF);
    t.c_cflag &= ~CRTSCTS;
    if (*s.handshake == LineSettings::Handshake::XonXoff) t.c_iflag |= IXON | IXOFF;
    if (*s.handshake == LineSettings::Handshake::Cts) t.c_cflag |= CRTSCTS;
  }
}

}  // namespace zx
