/*
 * Cuts source lines into tokens and converts integers, floats and strings between text and exact
 * bits. LexLine walks a line once, hands quoted literals to ReadQuoted and stores the raw text
 * beside the decoded value. The formatting half depends on the reading half: FormatFloatLiteral
 * runs its own output through ParseFloatBits, and QuoteUnits writes only escapes that ReadQuoted
 * accepts, so a change to one side needs its match on the other. Nothing is kept between calls,
 * and malformed input comes back as an error string or nullopt.
 */
#include "asm/literals.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace zx::assembler {
namespace {

// A line break is not listed, since LexLine expects a line without one; a stray '\n' would become
// part of a word.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The excluded characters must stay exactly those that LexLine handles before its word branch. If
// one more were excluded here, the word would be empty, pos would not move and the lexer would
// loop forever.
bool IsWordChar(char c) {
  return !IsSpace(c) && c != ';' && c != '"' && c != '\'' && c != '[' && c != ']' && c != ':';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One strict UTF-8 sequence at `pos`; 0 on a malformed one.
size_t DecodeUtf8(std::string_view s, size_t pos, uint32_t* cp) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t lead = b(pos);
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || pos + length > s.size()) return 0;
  // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC gives 2, then 0x82, then 0x20AC.
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((b(pos + i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (b(pos + i) & 0x3F);
  }
  // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte
  // sequence must reach. Surrogates are refused too, so half a pair can only be written as an
  // escape.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
    return 0;
  *cp = value;
  return length;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A quoted literal starting at line[pos] (the quote). Each element is one
// character: a code point when written as such, or the exact unit an escape
// names (which may be half of a surrogate pair on purpose).
struct Quoted {
  // chars and isUnit grow together, one entry each per character.
  std::vector<uint32_t> chars;
  std::vector<bool> isUnit;
  size_t end = 0;  // just past the closing quote
  std::string error;
};

// pos must be on the opening quote. On failure end stays 0, so error has to be checked before end
// is used.
Quoted ReadQuoted(std::string_view line, size_t pos) {
  Quoted q;
  char quote = line[pos++];
  while (true) {
    if (pos >= line.size()) {
      q.error = quote == '"' ? "unterminated string literal" : "unterminated character literal";
      return q;
    }
    char c = line[pos];
    if (c == quote) {
      q.end = pos + 1;
      return q;
    }
    if (c != '\\') {
      uint32_t cp = 0;
      size_t n = DecodeUtf8(line, pos, &cp);
      if (n == 0) {
        q.error = "invalid UTF-8 in a literal";
        return q;
      }
      q.chars.push_back(cp);
      q.isUnit.push_back(false);
      pos += n;
      continue;
    }
    if (pos + 1 >= line.size()) {
      q.error = "unterminated escape";
      return q;
    }
    char e = line[pos + 1];
    pos += 2;
    uint32_t value = 0;
    switch (e) {
      case 'n':
        value = '\n';
        break;
      case 'r':
        value = '\r';
        break;
      case 't':
        value = '\t';
        break;
      case '0':
        value = 0;
        break;
      case '\\':
        value = '\\';
        break;
      case '"':
        value = '"';
        break;
      case '\'':
        value = '\'';
        break;
      case 'x':
      case 'u': {
        // The digit count is fixed, so what follows is ordinary text: \x41B is 'A' and then 'B'.
        size_t digits = e == 'x' ? 2 : 4;
        for (size_t i = 0; i < digits; ++i) {
          int d = pos + i < line.size() ? HexDigit(line[pos + i]) : -1;
          if (d < 0) {
            q.error = std::string("\\") + e + " needs exactly " + std::to_string(digits) +
                      " hexadecimal digits";
            return q;
          }
          value = value << 4 | static_cast<uint32_t>(d);
        }
        pos += digits;
        break;
      }
      default:
        q.error = std::string("unknown escape \\") + e;
        return q;
    }
    q.chars.push_back(value);
    q.isUnit.push_back(true);
  }
}

}  // namespace

LexedLine LexLine(std::string_view line) {
  LexedLine out;
  // An instruction and its operand, a label before it: one allocation for
  // most lines (the disassembly of a large applet is lexed again whole).
  constexpr size_t kTokensOfALine = 4;
  out.tokens.reserve(kTokensOfALine);
  size_t pos = 0;
  while (pos < line.size()) {
    char c = line[pos];
    if (IsSpace(c)) {
      ++pos;
      continue;
    }
    // Semicolons inside quotes never get here, because ReadQuoted has already consumed the whole
    // literal.
    if (c == ';') break;
    Token token;
    if (c == '"' || c == '\'') {
      Quoted q = ReadQuoted(line, pos);
      if (!q.error.empty()) {
        out.error = q.error;
        return out;
      }
      token.text = std::string(line.substr(pos, q.end - pos));
      if (c == '"') {
        token.kind = Token::Kind::String;
        for (size_t i = 0; i < q.chars.size(); ++i) {
          uint32_t v = q.chars[i];
          // Escapes have at most four hex digits, so they always fit one unit. A larger code point
          // is split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and
          // 0xDE00.
          if (q.isUnit[i] || v < 0x10000) {
            token.units.push_back(static_cast<char16_t>(v));
          } else {
            token.units.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
            token.units.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
          }
        }
      } else {
        // Code points are counted, not UTF-16 units, so a character above 0xFFFF is accepted,
        // while two escapes spelling a surrogate pair are refused.
        if (q.chars.size() != 1) {
          out.error = "a character literal holds exactly one character";
          return out;
        }
        token.kind = Token::Kind::Char;
        token.codePoint = q.chars[0];
      }
      pos = q.end;
    } else if (c == '[' || c == ']' || c == ':') {
      token.kind = Token::Kind::Punct;
      token.text = std::string(1, c);
      ++pos;
    } else {
      size_t end = pos;
      while (end < line.size() && IsWordChar(line[end])) ++end;
      token.kind = Token::Kind::Word;
      token.text = std::string(line.substr(pos, end - pos));
      pos = end;
    }
    out.tokens.push_back(std::move(token));
  }
  return out;
}

bool IsIdentifier(std::string_view word) {
  if (word.empty()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::optional<int64_t> ParseInteger(std::string_view word) {
  bool negative = !word.empty() && word[0] == '-';
  if (negative) word.remove_prefix(1);
  int base = 10;
  // The sign is already gone, so -0x10 reads as -16. A bare "0x" is too short for this branch and
  // fails below on the 'x'.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  // Eighteen decimal or fifteen hexadecimal digits cannot overflow 64 bits
  // and are far beyond any range the format checks.
  if (word.empty() || word.size() > (base == 16 ? 15u : 18u)) return std::nullopt;
  int64_t value = 0;
  for (char c : word) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
  }
  return negative ? -value : value;
}

std::optional<uint32_t> ParseFloatBits(std::string_view word, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<uint32_t> {
    *error = std::move(message);
    return std::nullopt;
  };
  // No sign is allowed before 0x here: "-0x1" goes on to the decimal scan, which stops at the 'x'
  // and fails.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    std::optional<int64_t> bits = ParseInteger(word);
    if (!bits || *bits > 0xFFFFFFFF)
      return fail("'" + std::string(word) + "' is not 32 float bits");
    return static_cast<uint32_t>(*bits);
  }
  // from_chars takes more spellings than the format admits (infinity,
  // nan(...)); only the documented ones are let through.
  std::string_view body = word.substr(!word.empty() && word[0] == '-' ? 1 : 0);
  bool plain = body == "inf" || body == "nan";
  if (!plain) {
    // digits counts both sides of the point, so ".5" and "5." pass but "." does not.
    size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
      ++i;
      while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits > 0 && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
      ++i;
      if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
      size_t exponentDigits = 0;
      while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponentDigits;
      // Clearing digits makes the next check refuse "1e", where i has already reached the end of
      // the word.
      if (exponentDigits == 0) digits = 0;
    }
    if (digits == 0 || i != body.size()) return fail("'" + std::string(word) + "' is not a float");
  }
  // Parsing straight into a float rounds once; going through double could round twice and change
  // the last bit.
  float value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec == std::errc::result_out_of_range)
    return fail("'" + std::string(word) + "' is out of float range");
  if (ec != std::errc() || end != word.data() + word.size())
    return fail("'" + std::string(word) + "' is not a float");
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string FormatFloatLiteral(uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same value. 1
  // comes out as "1" and becomes "1.0" below; negative zero becomes "-0.0" and keeps its sign bit.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // "1" would read like a table index or an integer to a person.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  std::string ignored;
  // NaNs with a payload, and anything the decimal route would not give back
  // bit for bit, are written as their bits.
  if (ParseFloatBits(text, &ignored) != bits) {
    std::snprintf(buffer, sizeof buffer, "0x%08X", bits);
    text = buffer;
  }
  return text;
}

std::string QuoteUnits(std::u16string_view units) {
  std::string out = "\"";
  char buffer[16];
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    // A complete pair is written as one character, which the lexer splits into the same two units:
    // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i skips the low half.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
      continue;
    }
    switch (u) {
      case u'\n':
        out += "\\n";
        continue;
      case u'\r':
        out += "\\r";
        continue;
      case u'\t':
        out += "\\t";
        continue;
      case u'\0':
        // The \0 escape takes no further digits, so a digit unit after it cannot be absorbed.
        out += "\\0";
        continue;
      case u'\\':
        out += "\\\\";
        continue;
      case u'"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(u));
      out += buffer;
    } else if ((u >= 0xD800 && u < 0xE000) || u >= 0xFFFE) {
      // A lone surrogate must be escaped, since DecodeUtf8 would reject its UTF-8 form when the
      // text is read again.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
      out += buffer;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out + "\"";
}

std::string FormatWord(uint32_t value) {
  // 99999 stays decimal and 100000 becomes 0x186A0; ParseInteger reads both forms.
  if (value < 100000) return std::to_string(value);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

}  // namespace zx::assembler
