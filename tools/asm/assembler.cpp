/*
 * Turns assembly source into applet bytes in two passes. Layout lexes the text, gives labels their
 * code addresses, fills the descriptor table and keeps the lines that still matter. Emit then
 * walks those lines in order and fills the code, the constant tables, the trailer and the header
 * overrides, and Finish builds the result. The passes share image_, labels_ and globals_, and both
 * must agree on how many code bytes a line takes. Errors are collected rather than thrown, so one
 * run can report several, and a single one leaves the result without bytes.
 */
#include "asm/assembler.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "asm/image.h"
#include "asm/literals.h"
#include "asm/operand_kind.h"
#include "vm/applet_file.h"
#include "vm/builtin_table.h"

namespace zx::assembler {
namespace {

// The two bounds let a 32-bit word be written as signed or unsigned: -1 and 4294967295 both pass
// and both end up as 0xFFFFFFFF.
constexpr int64_t kMinWord = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxWord = std::numeric_limits<uint32_t>::max();
// Size of a descriptor's name field in UTF-16 code units, which is 64 bytes.
constexpr size_t kNameUnits = 32;

// A source line kept for the second pass. mnemonic() and operands() need first to be a valid token
// index, so Layout drops lines that hold nothing but labels. The views they return point into
// tokens.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
  size_t first = 0;  // the instruction or directive; labels come before it
  // Empty for a directive; EmitLine uses this to tell the two apart.
  std::optional<uint8_t> op;

  std::string_view mnemonic() const { return tokens[first].text; }
  std::span<const Token> operands() const {
    return std::span<const Token>(tokens).subspan(first + 1);
  }
};

std::string Describe(const Token& t) {
  return "'" + t.text + "'";
}

// Low byte first: 0x11223344 is stored as 44 33 22 11. Operands in the code go the other way, see
// Instruction.
void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The position in the list is the type number stored in the descriptor, so "float" gives 2. The
// order must not change.
std::optional<int32_t> TypeByName(std::string_view name) {
  static constexpr std::string_view kTypes[] = {"int", "char", "float", "string"};
  for (int32_t i = 0; i < 4; ++i)
    if (kTypes[i] == name) return i;
  return std::nullopt;
}

class Assembler {
 public:
  explicit Assembler(std::string_view fileName) : file_(fileName) {}

  // Meant for one call per object: Finish moves the errors and line entries out, while the tables
  // keep what was added.
  AssembleResult Run(std::string_view source) {
    std::vector<Line> lines = Layout(source);
    for (const Line& line : lines) Emit(line);
    return Finish();
  }

 private:
  // Records the message and returns. Callers go on, often with a placeholder value, because Finish
  // discards the bytes once errors_ is not empty.
  void Error(int line, const std::string& message) {
    errors_.push_back(file_ + ":" + std::to_string(line) + ": error: " + message);
  }

  // ------------------------------------------------------------ first pass
  // Labels need every address before the first jump is written, and globals
  // may be named before they are declared, so the first pass places code and
  // builds the descriptor table; the rest follows in source order.
  std::vector<Line> Layout(std::string_view source) {
    if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
    std::vector<Line> lines;
    // Wider than the 16 bits a jump can hold, so long code is counted correctly and Operand can
    // report a target that is too far.
    uint64_t address = 0;
    int number = 0;
    while (!source.empty() || number == 0) {
      size_t end = source.find('\n');
      std::string_view text = source.substr(0, end);
      source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
      ++number;
      LexedLine lexed = LexLine(text);
      if (!lexed.error.empty()) {
        Error(number, lexed.error);
        // The dropped line adds nothing to address, so later labels may be off. That does no harm,
        // since the error already rules out any output.
        continue;
      }
      Line line{number, std::move(lexed.tokens), 0, std::nullopt};
      // A reference, so the loop below moves line.first itself past the labels. For "a: b: nop" it
      // defines a and b at the same address and leaves first at 4.
      size_t& i = line.first;
      while (i + 1 < line.tokens.size() && line.tokens[i].kind == Token::Kind::Word &&
             line.tokens[i + 1].kind == Token::Kind::Punct && line.tokens[i + 1].text == ":") {
        DefineLabel(number, line.tokens[i].text, address);
        i += 2;
      }
      // Blank lines and lines with labels alone end here; their labels are already recorded.
      if (i == line.tokens.size()) continue;
      const Token& head = line.tokens[i];
      if (head.kind != Token::Kind::Word) {
        Error(number, "expected an instruction or a directive, found " + Describe(head));
        continue;
      }
      if (head.text.starts_with(".")) {
        if (!Declare(line)) continue;
        // One byte per operand, the same count that Bytes appends even for a bad value.
        if (head.text == ".byte") address += line.operands().size();
      } else {
        line.op = OpcodeByName(head.text);
        if (!line.op) {
          Error(number, "unknown instruction " + Describe(head));
          continue;
        }
        // Opcode plus operand, so a two-byte operand moves the address by 3. Instruction must
        // write exactly this many bytes, or the labels after it would be wrong.
        address += 1 + kOpInfo[*line.op].operandBytes;
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }

  // A repeated name keeps its first address. Labels and globals live in separate maps, so one name
  // can serve as both.
  void DefineLabel(int line, const std::string& name, uint64_t address) {
    if (!IsIdentifier(name)) {
      Error(line, "'" + name + "' is not a label name");
    } else if (!labels_.emplace(name, address).second) {
      Error(line, "duplicate label '" + name + "'");
    }
  }

  // Checks a directive's name and handles the descriptor ones. False when
  // the line is to be dropped.
  bool Declare(const Line& line) {
    std::string_view name = line.mnemonic();
    // A .global or .descriptor line is kept even if its own checks fail. EmitLine has no branch
    // for either, so the second pass passes over it.
    if (name == ".global") {
      DeclareGlobal(line);
    } else if (name == ".descriptor") {
      DeclareDescriptor(line);
    } else if (name == ".raw") {
      auto ops = line.operands();
      if (ops.empty() ||
          (ops[0].text != "floats" && ops[0].text != "strings" && ops[0].text != "descriptors")) {
        Error(line.number, ".raw needs a table: floats, strings or descriptors");
        return false;
      }
      // These bytes go in now, so that they keep their source order among the records of .global
      // and .descriptor. Raw floats and strings wait for the second pass, where instructions add
      // constants to the same tables. Raw descriptor bytes add nothing to declaredSlots.
      if (ops[0].text == "descriptors") Bytes(line, ops.subspan(1), image_.descriptors);
    } else if (name != ".byte" && name != ".float" && name != ".string" && name != ".units" &&
               name != ".trailer" && name != ".header" && name != ".truncate") {
      Error(line.number, "unknown directive '" + std::string(name) + "'");
      return false;
    }
    return true;
  }

  void DeclareGlobal(const Line& line) {
    auto ops = line.operands();
    const char* usage = ".global needs TYPE NAME or TYPE NAME[COUNT]";
    // The brackets are tokens of their own: "int a" is two tokens and "int a[4]" is five.
    if (ops.size() != 2 && ops.size() != 5) return Error(line.number, usage);
    std::optional<int32_t> type = TypeByName(ops[0].text);
    if (ops[0].kind != Token::Kind::Word || !type)
      return Error(line.number,
                   "unknown type " + Describe(ops[0]) + ": int, char, float or string");
    const std::string& name = ops[1].text;
    if (ops[1].kind != Token::Kind::Word || !IsIdentifier(name))
      return Error(line.number, Describe(ops[1]) + " is not a global name");
    // At most 31 characters, so that at least one zero unit is left to end the name in its 32-unit
    // field.
    if (name.size() >= kNameUnits)
      return Error(line.number, "global name '" + name + "' is longer than 31 characters");
    int32_t count = 0;
    if (ops.size() == 5) {
      if (ops[2].text != "[" || ops[4].text != "]") return Error(line.number, usage);
      // The lower bound is 1 because a count of 0 in the record stands for a global written
      // without brackets.
      std::optional<int64_t> n =
          Number(line.number, ops[3], 1, std::numeric_limits<int32_t>::max(), "an array size");
      if (!n) return;
      count = static_cast<int32_t>(*n);
    }
    if (globals_.contains(name)) return Error(line.number, "duplicate global '" + name + "'");
    // The slot must be read before AddDescriptor runs, since that call moves declaredSlots past
    // this global.
    globals_[name] = image_.declaredSlots;
    AddDescriptor(line.number, std::u16string(name.begin(), name.end()), *type, count, 0);
  }

  // Writes a record with free choice of its fields. The name is not entered in globals_, so code
  // can reach such a slot by number but not by name.
  void DeclareDescriptor(const Line& line) {
    auto ops = line.operands();
    if (ops.size() != 3 && ops.size() != 4)
      return Error(line.number, ".descriptor needs \"NAME\" TYPE COUNT [EXTRA]");
    if (ops[0].kind != Token::Kind::String)
      return Error(line.number, "the descriptor name must be a string literal");
    // All 32 units may be used here, with no room kept for a closing zero.
    if (ops[0].units.size() > kNameUnits)
      return Error(line.number, "a descriptor name holds at most 32 code units");
    // A type can be one of the four names or a plain number, which allows values outside 0..3.
    std::optional<int64_t> type = TypeByName(ops[1].text);
    if (ops[1].kind != Token::Kind::Word || !type)
      type = Number(line.number, ops[1], kMinWord, kMaxWord, "a type");
    std::optional<int64_t> count = Number(line.number, ops[2], kMinWord, kMaxWord, "a count");
    std::optional<int64_t> extra =
        ops.size() == 4 ? Number(line.number, ops[3], kMinWord, kMaxWord, "a word") : 0;
    // Tested after all operands are read, so one line can report several bad values. The casts
    // below keep the bit pattern: a count of 4294967295 becomes -1.
    if (!type || !count || !extra) return;
    AddDescriptor(line.number, ops[0].units, static_cast<int32_t>(*type),
                  static_cast<int32_t>(*count), static_cast<uint32_t>(*extra));
  }

  // Appends one record: the name padded with zero units to 64 bytes, then type, count and extra at
  // 4 bytes each, 76 bytes in all. Callers must have checked the name's length, as units past 32
  // are dropped silently.
  void AddDescriptor(int line, std::u16string_view name, int32_t type, int32_t count,
                     uint32_t extra) {
    std::vector<uint8_t>& table = image_.descriptors;
    for (size_t i = 0; i < kNameUnits; ++i) {
      char16_t u = i < name.size() ? name[i] : u'\0';
      table.push_back(static_cast<uint8_t>(u));
      table.push_back(static_cast<uint8_t>(u >> 8));
    }
    AppendLe32(table, static_cast<uint32_t>(type));
    AppendLe32(table, static_cast<uint32_t>(count));
    AppendLe32(table, extra);
    image_.declaredSlots += SlotsTaken(count);
    // Remembered so that Finish can name a line if the slots add up to too many.
    lastDeclarationLine_ = line;
  }

  // ------------------------------------------------------------ second pass
  void Emit(const Line& line) {
    // Comparing sizes finds the lines that produced code, whatever their kind. A .float line
    // leaves the code alone and gets no entry. Code is only appended, so the recorded offsets
    // rise.
    const size_t codeBefore = image_.code.size();
    EmitLine(line);
    if (image_.code.size() > codeBefore)
      lines_.push_back({static_cast<uint32_t>(codeBefore), line.number});
  }

  // Lines must arrive in source order: a constant is looked up among the entries made so far, so
  // moving a .float or .string line can change the index an instruction gets.
  void EmitLine(const Line& line) {
    if (line.op) return Instruction(line, *line.op);
    std::string_view name = line.mnemonic();
    auto ops = line.operands();
    if (name == ".byte") {
      Bytes(line, ops, image_.code);
    } else if (name == ".trailer") {
      Bytes(line, ops, image_.trailer);
    } else if (name == ".raw") {
      // Declare has already made sure that ops[0] exists and has stored the "descriptors" form, so
      // two tables are left.
      if (ops[0].text == "floats") Bytes(line, ops.subspan(1), image_.floats);
      if (ops[0].text == "strings") Bytes(line, ops.subspan(1), image_.strings);
    } else if (name == ".float") {
      if (ops.empty()) Error(line.number, ".float needs at least one value");
      for (const Token& t : ops)
        if (std::optional<uint32_t> bits = FloatBits(line.number, t))
          AppendLe32(image_.floats, *bits);
    } else if (name == ".string") {
      if (ops.empty()) Error(line.number, ".string needs at least one string literal");
      for (const Token& t : ops) {
        if (t.kind != Token::Kind::String) {
          Error(line.number, "expected a string literal, found " + Describe(t));
          continue;
        }
        AppendUnits(t.units);
        // The explicit length is needed; built from a plain C string, the view would end at the
        // zero and be empty.
        AppendUnits(std::u16string_view(u"\0", 1));
      }
    } else if (name == ".units") {
      // Unlike .string, nothing is added at the end: .units "ab" 0 writes the same units as
      // .string "ab".
      if (ops.empty()) Error(line.number, ".units needs at least one value");
      for (const Token& t : ops) {
        if (t.kind == Token::Kind::String) {
          AppendUnits(t.units);
        } else if (std::optional<int64_t> v = Number(line.number, t, 0, 0xFFFF, "a code unit")) {
          char16_t unit = static_cast<char16_t>(*v);
          AppendUnits(std::u16string_view(&unit, 1));
        }
      }
    } else if (name == ".header") {
      Header(line);
    } else if (name == ".truncate") {
      if (ops.size() != 1) return Error(line.number, ".truncate needs one byte count");
      // truncateLine_ doubles as the "already seen" flag, which works because line numbers start
      // at 1. Whether the count fits is settled in Finish, once the full size is known.
      if (truncateLine_) return Error(line.number, "a second .truncate");
      std::optional<int64_t> n =
          Number(line.number, ops[0], 0, std::numeric_limits<int64_t>::max(), "a byte count");
      if (!n) return;
      truncateTo_ = static_cast<uint64_t>(*n);
      truncateLine_ = line.number;
    }
  }

  // Stores a word to be used in place of the computed one. A field can be set once; the error for
  // an unknown name lists the known ones.
  void Header(const Line& line) {
    auto ops = line.operands();
    if (ops.size() != 2) return Error(line.number, ".header needs FIELD VALUE");
    std::optional<int> field = HeaderFieldByName(ops[0].text);
    if (ops[0].kind != Token::Kind::Word || !field) {
      std::string known;
      for (std::string_view f : kHeaderFieldNames) known += " " + std::string(f);
      return Error(line.number, "unknown header field " + Describe(ops[0]) + "; one of" + known);
    }
    if (image_.headerOverride[*field])
      return Error(line.number, "header field " + ops[0].text + " is set twice");
    if (std::optional<int64_t> v = Number(line.number, ops[1], kMinWord, kMaxWord, "a header word"))
      image_.headerOverride[*field] = static_cast<uint32_t>(*v);
  }

  // The opcode goes out before the operand is checked, and a bad operand is written as 0, so the
  // code keeps the length that Layout counted.
  void Instruction(const Line& line, uint8_t op) {
    const OpInfo& info = kOpInfo[op];
    auto ops = line.operands();
    image_.code.push_back(op);
    if (info.operandBytes == 0) {
      if (!ops.empty())
        Error(line.number, std::string(info.name) + " takes no operand, found " + Describe(ops[0]));
      return;
    }
    uint32_t value = 0;
    if (ops.size() != 1) {
      Error(line.number, std::string(info.name) + " takes one operand");
    } else if (std::optional<uint32_t> v = Operand(line.number, op, ops[0])) {
      value = *v;
    }
    // High byte first: 0x1234 in a two-byte operand is written as 12 34. A narrower operand keeps
    // the low bytes, so -1 in one byte is FF.
    for (int i = info.operandBytes - 1; i >= 0; --i)
      image_.code.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

  // Turns one operand token into the number to write, as the opcode's operand kind asks. Float and
  // string literals may add a table entry on the way. For the kinds that take an operand, an empty
  // result means the error is already reported.
  std::optional<uint32_t> Operand(int line, uint8_t op, const Token& t) {
    const OpInfo& info = kOpInfo[op];
    bool word = t.kind == Token::Kind::Word;
    // Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF, and passes an empty value on.
    auto fits = [&](std::optional<int64_t> v) -> std::optional<uint32_t> {
      if (v) return static_cast<uint32_t>(*v);
      return std::nullopt;
    };
    switch (KindOf(op)) {
      case OperandKind::Int32:
        return fits(Number(line, t, kMinWord, kMaxWord, "CInt"));
      case OperandKind::Char8:
        // Accepts signed and unsigned spellings of a byte: -1 and 255 both give FF.
        return fits(Number(line, t, -128, 255, "CChar"));
      case OperandKind::Float:
        // A form such as #3 names the entry directly and adds nothing to the table.
        if (word && t.text.starts_with("#")) return TableIndex(line, t);
        if (std::optional<uint32_t> bits = FloatBits(line, t)) return FloatEntry(line, *bits);
        return std::nullopt;
      case OperandKind::String:
        if (word && t.text.starts_with("#")) return TableIndex(line, t);
        if (t.kind != Token::Kind::String) {
          Error(line, "CString needs a string literal or #INDEX, found " + Describe(t));
          return std::nullopt;
        }
        return StringEntry(line, t.units);
      case OperandKind::Global:
        // An identifier is looked up by name; other tokens, such as 12, are read as a slot number.
        if (word && IsIdentifier(t.text)) {
          auto found = globals_.find(t.text);
          if (found == globals_.end()) {
            Error(line, "unknown global " + Describe(t));
            return std::nullopt;
          }
          // Declaring a global this far up is allowed. The error comes when an instruction names
          // it, because the operand has 16 bits.
          if (found->second > 0xFFFF) {
            Error(line, "global '" + t.text + "' is at slot " + std::to_string(found->second) +
                            ", beyond 16 bits");
            return std::nullopt;
          }
          return static_cast<uint32_t>(found->second);
        }
        return fits(Number(line, t, 0, 0xFFFF, "a global slot"));
      case OperandKind::Target:
        // Layout has seen the whole source by now, so a label further down resolves like one
        // above.
        if (word && IsIdentifier(t.text)) {
          auto found = labels_.find(t.text);
          if (found == labels_.end()) {
            Error(line, "undefined label " + Describe(t));
            return std::nullopt;
          }
          if (found->second > 0xFFFF) {
            Error(line, "jump target '" + t.text + "' at " + std::to_string(found->second) +
                            " does not fit in 16 bits");
            return std::nullopt;
          }
          return static_cast<uint32_t>(found->second);
        }
        return fits(Number(line, t, 0, 0xFFFF, "a code address"));
      case OperandKind::Builtin:
        if (word && IsIdentifier(t.text)) {
          std::optional<int> row = BuiltinByName(t.text);
          if (!row) Error(line, "unknown builtin " + Describe(t));
          // After an unknown name, row is empty and so is the result.
          return fits(row);
        }
        return fits(Number(line, t, 0, 255, "a builtin number"));
      case OperandKind::Unsigned:
        // The limit follows the operand's width: one byte gives 255 and two give 65535. The shift
        // is done in 64 bits so that a width of four does not overflow.
        return fits(Number(line, t, 0, (int64_t{1} << (8 * info.operandBytes)) - 1,
                           std::string(info.name) + "'s operand"));
      case OperandKind::None:
        break;
    }
    return std::nullopt;
  }

  // Reads the number after the '#'. It is checked against 16 bits and not against the table's
  // size, so it may name an entry that a later line adds, or one past the end.
  std::optional<uint32_t> TableIndex(int line, const Token& t) {
    std::optional<int64_t> n = ParseInteger(std::string_view(t.text).substr(1));
    if (!n || *n < 0 || *n > 0xFFFF) {
      Error(line, Describe(t) + " is not a table index 0..65535");
      return std::nullopt;
    }
    return static_cast<uint32_t>(*n);
  }

  // Yields the bit pattern, not a float value, so that the tables hold exactly the bits the
  // literal stands for.
  std::optional<uint32_t> FloatBits(int line, const Token& t) {
    std::string message;
    std::optional<uint32_t> bits;
    if (t.kind == Token::Kind::Word)
      bits = ParseFloatBits(t.text, &message);
    else
      message = Describe(t) + " is not a float";
    if (!bits) Error(line, message);
    return bits;
  }

  // A constant's table entry: an equal one already there, else a new one.
  std::optional<uint32_t> FloatEntry(int line, uint32_t bits) {
    std::optional<size_t> at = FindFloat(image_.floats, bits);
    if (!at) {
      // Loose bytes can come from .raw floats. With 6 bytes in the table a new entry would start
      // at byte 6, which no index times 4 can reach.
      if (image_.floats.size() % 4) {
        Error(line, "the float table has loose bytes; a new entry would not be aligned");
        return std::nullopt;
      }
      at = image_.floats.size() / 4;
      AppendLe32(image_.floats, bits);
    }
    // Tested after the lookup, so it covers an old entry as well as a new one.
    if (*at > 0xFFFF) {
      Error(line, "float table entry " + std::to_string(*at) + " is beyond 16 bits");
      return std::nullopt;
    }
    return static_cast<uint32_t>(*at);
  }

  // The result counts code units, not strings: if "ab" is stored at 0 with its closing zero at 2,
  // the next new string starts at 3.
  std::optional<uint32_t> StringEntry(int line, std::u16string_view text) {
    std::optional<size_t> at = FindTerminated(Units(image_.strings), text);
    if (!at) {
      // Each unit takes two bytes, so after an odd byte no unit offset could point at the new
      // string.
      if (image_.strings.size() % 2) {
        Error(line, "the string table has a loose byte; a new string would not be aligned");
        return std::nullopt;
      }
      at = image_.strings.size() / 2;
      AppendUnits(text);
      AppendUnits(std::u16string_view(u"\0", 1));
    }
    if (*at > 0xFFFF) {
      Error(line, "string table offset " + std::to_string(*at) + " is beyond 16 bits");
      return std::nullopt;
    }
    return static_cast<uint32_t>(*at);
  }

  // Low byte first, so 'A' is stored as 41 00. No closing zero is added; callers that need one
  // append it.
  void AppendUnits(std::u16string_view units) {
    for (char16_t u : units) {
      image_.strings.push_back(static_cast<uint8_t>(u));
      image_.strings.push_back(static_cast<uint8_t>(u >> 8));
    }
  }

  // Appends one byte per token to whichever section the caller picks. Running out of range is
  // reported but does not change the length.
  void Bytes(const Line& line, std::span<const Token> values, std::vector<uint8_t>& out) {
    if (values.empty())
      Error(line.number, std::string(line.mnemonic()) + " needs at least one byte");
    for (const Token& t : values) {
      std::optional<int64_t> v = Number(line.number, t, -128, 255, "a byte");
      // A placeholder keeps the addresses of the first pass.
      out.push_back(static_cast<uint8_t>(v.value_or(0)));
    }
  }

  // A number or a character literal within [lo, hi].
  std::optional<int64_t> Number(int line, const Token& t, int64_t lo, int64_t hi,
                                const std::string& what) {
    std::optional<int64_t> v;
    // A character literal counts as its code point, so 'A' is 65 and must pass the same range
    // check as a number.
    if (t.kind == Token::Kind::Char)
      v = t.codePoint;
    else if (t.kind == Token::Kind::Word)
      v = ParseInteger(t.text);
    if (!v) {
      Error(line, "expected a number for " + what + ", found " + Describe(t));
      return std::nullopt;
    }
    if (*v < lo || *v > hi) {
      Error(line, t.text + " is out of range for " + what + " (" + std::to_string(lo) + ".." +
                      std::to_string(hi) + ")");
      return std::nullopt;
    }
    return v;
  }

  // Runs the checks that need the whole program, then builds the bytes. The order of the steps
  // matters, as noted below.
  AssembleResult Finish() {
    AssembleResult result;
    // The header word holds 32 bits. A .header line for this field supplies its own value, so the
    // real total no longer has to fit.
    if (image_.declaredSlots > 0xFFFFFFFF && !image_.headerOverride[kGlobalSlotCount])
      Error(lastDeclarationLine_, "the globals take " + std::to_string(image_.declaredSlots) +
                                      " slots, more than the header can say");
    if (errors_.empty()) {
      // Measured before image_.truncate is set, so that the requested cut is compared with the
      // uncut size.
      size_t whole = Build(image_).size();
      if (truncateLine_ && truncateTo_ > whole)
        Error(truncateLine_, "cannot cut the file to " + std::to_string(truncateTo_) +
                                 " bytes: it has only " + std::to_string(whole));
      if (truncateLine_) image_.truncate = truncateTo_;
      // Asked again because the check on .truncate may just have added an error.
      if (errors_.empty()) result.bytes = Build(image_);
    }
    result.errors = std::move(errors_);
    // ok() looks at result.errors, so the errors must be moved in first.
    if (!result.ok()) result.bytes.clear();
    if (result.ok()) result.lines = std::move(lines_);
    return result;
  }

  std::string file_;
  std::vector<std::string> errors_;
  Image image_;
  std::vector<LineEntry> lines_;
  // Label name to code address; complete once Layout returns.
  std::map<std::string, uint64_t> labels_;
  // Global name to its first slot; also complete after Layout, so code may use a global declared
  // further down.
  std::map<std::string, uint64_t> globals_;
  int lastDeclarationLine_ = 0;
  int truncateLine_ = 0;
  // Has a meaning only while truncateLine_ is not 0.
  uint64_t truncateTo_ = 0;
};

}  // namespace

// Each call gets a fresh Assembler, so nothing carries over between sources. The file name is used
// in messages alone.
AssembleResult Assemble(std::string_view source, std::string_view fileName) {
  return Assembler(fileName).Run(source);
}

}  // namespace zx::assembler
