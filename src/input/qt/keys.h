// The toolkit's keys on the device's table of keys (input/keys.h): the
// event recorder reads them one way, scripted input the other.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

namespace zx {

// The virtual-key code of a key, or nothing for a key the table lacks (it
// then makes character messages only). Keys of the numeric keypad count as
// keypad keys only with Qt::KeypadModifier.
std::optional<uint16_t> VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// Whether the key's text stands for character messages: the toolkit gives
// Delete a text (DEL), the device made no character for it.
bool KeyMakesCharacters(int qtKey, Qt::KeyboardModifiers modifiers);

// A key press to synthesise: the toolkit's key, its modifiers and the
// characters it makes.
struct KeyStroke {
  int qtKey = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers;
  QString text;
};
// The key with this virtual-key code pressed alone, or nothing.
std::optional<KeyStroke> KeyStrokeForCode(uint16_t code);
// The key that types `c` on a US keyboard (with Shift where needed). A
// character without a key of its own is typed as its character alone.
KeyStroke KeyStrokeForCharacter(char32_t c);

}  // namespace zx
