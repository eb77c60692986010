#include "input/qt/keys.h"

#include <QChar>

#include "input/keys.h"

namespace zx {
namespace {

// The toolkit names a key that types a printable ASCII character by that
// character (upper case for letters); the other keys have names of their
// own, listed here with their codes. Where two keys share a code, the first
// is the one scripted input presses.
struct NamedKey {
  int first;
  int last;
  uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, Qt::Key_Backspace, 8},
    {Qt::Key_Tab, Qt::Key_Tab, 9},
    {Qt::Key_Backtab, Qt::Key_Backtab, 9},
    {Qt::Key_Clear, Qt::Key_Clear, 12},
    {Qt::Key_Return, Qt::Key_Return, 13},
    {Qt::Key_Enter, Qt::Key_Enter, 13},
    {Qt::Key_Shift, Qt::Key_Shift, 16},
    {Qt::Key_Control, Qt::Key_Control, 17},
    {Qt::Key_Alt, Qt::Key_Alt, 18},
    {Qt::Key_AltGr, Qt::Key_AltGr, 18},
    {Qt::Key_Pause, Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, Qt::Key_Escape, 27},
    {Qt::Key_PageUp, Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, Qt::Key_PageDown, 34},
    {Qt::Key_End, Qt::Key_End, 35},
    {Qt::Key_Home, Qt::Key_Home, 36},
    {Qt::Key_Left, Qt::Key_Down, 37},  // left, up, right, down
    {Qt::Key_Select, Qt::Key_Select, 41},
    {Qt::Key_Printer, Qt::Key_Printer, 42},
    {Qt::Key_Execute, Qt::Key_Execute, 43},
    {Qt::Key_Print, Qt::Key_Print, 44},
    {Qt::Key_Insert, Qt::Key_Insert, 45},
    {Qt::Key_Delete, Qt::Key_Delete, 46},
    {Qt::Key_Help, Qt::Key_Help, 47},
    {Qt::Key_Meta, Qt::Key_Meta, 91},
    {Qt::Key_Super_L, Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, Qt::Key_Super_R, 92},
    {Qt::Key_Menu, Qt::Key_Menu, 93},
    {Qt::Key_Sleep, Qt::Key_Sleep, 95},
    {Qt::Key_F1, Qt::Key_F24, 112},
    {Qt::Key_NumLock, Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, Qt::Key_ScrollLock, 145},
};

bool Printable(int qtKey) {
  return qtKey >= 0x20 && qtKey < 0x7F;
}

// The toolkit's key for a printable character.
int QtKeyOfCharacter(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

std::optional<int> QtKeyOfCode(uint16_t code) {
  for (const NamedKey& k : kNamedKeys)
    if (code >= k.code && code <= k.code + (k.last - k.first)) return k.first + (code - k.code);
  return std::nullopt;
}

KeyStroke StrokeOf(const KeyPress& press) {
  KeyStroke stroke;
  if (std::optional<int> named = QtKeyOfCode(press.code))
    stroke.qtKey = *named;
  else if (press.chars.size() == 1 && Printable(press.chars[0]))
    stroke.qtKey = QtKeyOfCharacter(press.chars[0]);
  if (press.keypad) stroke.modifiers |= Qt::KeypadModifier;
  if (press.shift) stroke.modifiers |= Qt::ShiftModifier;
  stroke.text = QString::fromUtf16(press.chars.data(), static_cast<qsizetype>(press.chars.size()));
  return stroke;
}

}  // namespace

std::optional<uint16_t> VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  // On the keypad a keypad key comes first; any other still serves (Enter,
  // and the navigation keys without Num Lock).
  if (modifiers.testFlag(Qt::KeypadModifier) && Printable(qtKey))
    if (std::optional<uint16_t> code = KeypadKeyForCharacter(static_cast<char32_t>(qtKey)))
      return code;
  for (const NamedKey& k : kNamedKeys)
    if (qtKey >= k.first && qtKey <= k.last)
      return static_cast<uint16_t>(k.code + (qtKey - k.first));
  if (!Printable(qtKey)) return std::nullopt;
  char32_t c = qtKey >= 'A' && qtKey <= 'Z' ? qtKey - 'A' + 'a' : qtKey;
  if (std::optional<KeyPress> press = KeyForCharacter(c)) return press->code;
  return std::nullopt;
}

bool KeyMakesCharacters(int qtKey, Qt::KeyboardModifiers modifiers) {
  std::optional<uint16_t> code = VirtualKeyOf(qtKey, modifiers);
  return !code || KeyTypes(*code);
}

std::optional<KeyStroke> KeyStrokeForCode(uint16_t code) {
  std::optional<KeyPress> press = KeyForCode(code);
  if (!press) return std::nullopt;
  return StrokeOf(*press);
}

KeyStroke KeyStrokeForCharacter(char32_t c) {
  if (std::optional<KeyPress> press = KeyForCharacter(c)) return StrokeOf(*press);
  // No key of its own: the toolkit names such a key by its upper-case
  // character, which the table does not know (unless that is plain ASCII,
  // as for the dotless i: then it stays unknown rather than become I).
  KeyStroke stroke;
  if (c < 0x10000 && !QChar::isSurrogate(c)) {
    char32_t upperCase = QChar::toUpper(static_cast<char16_t>(c));
    if (upperCase >= 0x80) stroke.qtKey = static_cast<int>(upperCase);
  }
  stroke.text = QString::fromUcs4(&c, 1);
  return stroke;
}

}  // namespace zx
