#include "serial/line_settings.h"

#include <termios.h>

#include <initializer_list>
#include <optional>
#include <utility>

namespace zx {

namespace {

// The setting that the character `c` names (a letter in either case), or
// nothing for a character that names none.
template <typename T>
std::optional<T> Named(char16_t c, std::initializer_list<std::pair<char16_t, T>> names) {
  char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  for (const auto& [name, value] : names)
    if (upper == name) return value;
  return std::nullopt;
}

}  // namespace

LineSettings LineSettings::Parse(int32_t baud, std::u16string_view text) {
  LineSettings s;
  s.baud = baud;
  auto at = [&](size_t i) -> char16_t { return i < text.size() ? text[i] : 0; };
  s.dataBits = Named<int>(at(0), {{u'6', 6}, {u'7', 7}, {u'8', 8}});
  s.parity =
      Named(at(1), {std::pair{u'N', Parity::None}, {u'E', Parity::Even}, {u'O', Parity::Odd}});
  s.stopBits = Named<int>(at(2), {{u'1', 1}, {u'2', 2}});
  s.handshake = Named(at(3), {std::pair{u'X', Handshake::XonXoff},
                              {u'C', Handshake::Cts},
                              {u'R', Handshake::Rts},
                              {u'N', Handshake::None}});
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
