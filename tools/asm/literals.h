// The words of the source format: one line cut into tokens, and the
// spellings of numbers, floats and strings, read and written by the same
// rules so that what zxdis prints zxasm reads back to the same bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::assembler {

struct Token {
  enum class Kind { Word, String, Char, Punct };
  Kind kind = Kind::Word;
  std::string text;        // as written, quotes included
  std::u16string units;    // String: the code units
  uint32_t codePoint = 0;  // Char: the value
};

struct LexedLine {
  std::vector<Token> tokens;
  std::string error;  // empty when the line was read whole
};

// Cuts one line (without its line break) into tokens, up to a comment.
LexedLine LexLine(std::string_view line);

bool IsIdentifier(std::string_view word);

// Decimal or 0x hexadecimal, optionally negative; nullopt when the word is
// not such a number or is too long to be sensible.
std::optional<int64_t> ParseInteger(std::string_view word);

// A float literal: decimal (1.5, -2e3, .5), inf, -inf, nan, -nan, or
// 0xHHHHHHHH for the exact bits. nullopt with *error set otherwise.
std::optional<uint32_t> ParseFloatBits(std::string_view word, std::string* error);

// The shortest spelling that ParseFloatBits reads back to these exact bits.
std::string FormatFloatLiteral(uint32_t bits);

// A double-quoted literal that the lexer reads back to these exact units.
std::string QuoteUnits(std::u16string_view units);

// Small numbers in decimal, large ones in hexadecimal.
std::string FormatWord(uint32_t value);

}  // namespace zx::assembler
