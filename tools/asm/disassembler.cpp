/*
 * Turns an applet file into assembly source. Carve cuts the file into sections, Decode splits the
 * code into items, and a Printer writes the header overrides, descriptors, code, remaining
 * constants and trailer. The readable form uses names and literal constants; it is assembled again
 * and kept only if the bytes match the file, otherwise a plain form with table indexes is printed.
 * While printing code, the Printer tracks which constants the assembler would have created by
 * then, so code must be printed before the tables.
 */
#include "asm/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "asm/assembler.h"
#include "asm/image.h"
#include "asm/literals.h"
#include "asm/operand_kind.h"
#include "vm/applet_file.h"
#include "vm/builtin_table.h"

namespace zx::assembler {
namespace {

constexpr size_t kNameUnits = 32;
constexpr size_t kBytesPerLine = 16;
// Column where comments start, unless the text before them is longer.
constexpr size_t kCommentColumn = 32;
// Limits the strings shown in comments. Text that is to be assembled again is written in full.
constexpr size_t kShownUnits = 48;

// The file cut along the header's sizes, each section clamped to what the
// file holds; whatever follows the descriptors is the trailer.
struct Layout {
  // The words as the file states them, even where a size runs past the end; Printer::Header
  // compares them with what was found.
  std::array<uint32_t, kHeaderWords> header{};
  Image image;
};

Layout Carve(std::span<const uint8_t> file) {
  Layout layout;
  // Zero-filled, so words that a short file lacks read as 0.
  uint8_t head[kHeaderSize] = {};
  std::copy_n(file.begin(), std::min(file.size(), kHeaderSize), head);
  for (int i = 0; i < kHeaderWords; ++i) layout.header[i] = ReadLe32(head + 4 * i);
  Image& image = layout.image;
  // Too short for a full header: the sections stay empty, and the recorded size becomes a
  // .truncate line that cuts the rebuilt file to the same length.
  if (file.size() < kHeaderSize) {
    image.truncate = file.size();
    return layout;
  }
  size_t pos = kHeaderSize;
  // pos never passes the file's end, so the subtraction cannot wrap. If the header claims 100
  // bytes of code and 40 are left, code gets 40 and the sections after it are empty.
  auto take = [&](std::vector<uint8_t>& section, uint32_t size) {
    size_t n = std::min<size_t>(size, file.size() - pos);
    section.assign(file.begin() + pos, file.begin() + pos + n);
    pos += n;
  };
  // The calls must follow the order of the sections in the file, since each starts where the last
  // one stopped.
  take(image.code, layout.header[kCodeSize]);
  take(image.floats, layout.header[kFloatTableSize]);
  take(image.strings, layout.header[kStringTableSize]);
  take(image.descriptors, layout.header[kDescriptorTableSize]);
  image.trailer.assign(file.begin() + pos, file.end());
  return layout;
}

// One line's worth of code: a decoded instruction, or bytes that are not
// one (op < 0).
struct Item {
  size_t address = 0;
  size_t length = 0;
  int op = -1;
  uint32_t operand = 0;
  std::string note;
};

// The items cover the code from start to end without gaps or overlaps, which lets the printer
// reproduce every byte. Each is at least one byte long, so the loop ends.
std::vector<Item> Decode(std::span<const uint8_t> code) {
  std::vector<Item> items;
  size_t pc = 0;
  while (pc < code.size()) {
    Item item{pc, 1, -1, 0, ""};
    uint8_t op = code[pc];
    if (op >= kOpcodeCount) {
      // Takes this byte alone, so decoding tries again at the next one.
      item.note = "undefined opcode";
    } else if (size_t width = kOpInfo[op].operandBytes; pc + 1 + width > code.size()) {
      // The rest of the code becomes one item: with a two-byte operand and one byte left, the
      // length is 2.
      item.length = code.size() - pc;
      item.note = std::string(kOpInfo[op].name) + " cut off by the end of the code";
    } else {
      item.op = op;
      item.length = 1 + width;
      // High byte first, as the assembler writes it: 12 34 gives 0x1234.
      for (size_t i = 0; i < width; ++i) item.operand = item.operand << 8 | code[pc + 1 + i];
    }
    pc += item.length;
    items.push_back(std::move(item));
  }
  return items;
}

// One record of the descriptor table, with slot as the sum of the slots taken by the records
// before it.
struct Descriptor {
  std::u16string name;  // all 32 units
  int32_t type = 0;
  int32_t count = 0;
  uint32_t extra = 0;
  uint64_t slot = 0;
  std::string global;  // set when the record reads as a plain `.global`
};

// Each byte brings its own leading space, so the list can follow a directive directly.
std::string ByteList(std::span<const uint8_t> bytes) {
  std::string out;
  // " 0xFF" needs five characters and the closing zero.
  char buffer[8];
  for (uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, " 0x%02X", b);
    out += buffer;
  }
  return out;
}

// Writes the source for one Layout, which it holds by reference and which must outlive it. With
// readable false, no record becomes a .global and constants appear by index. Use a new object for
// each run, as the output and the counters are not reset.
class Printer {
 public:
  Printer(const Layout& layout, bool readable) : layout_(layout), readable_(readable) {}

  std::string Run() {
    const Image& image = layout_.image;
    // The order matters: FindLabels needs items_, Header needs the slot total from
    // ReadDescriptors, and Floats and Strings print what Code has not already caused to exist.
    items_ = Decode(image.code);
    ReadDescriptors();
    FindLabels();
    Header();
    Descriptors();
    Code();
    Floats();
    Strings();
    Dump(".trailer", image.trailer);
    if (image.truncate) out_ += ".truncate " + std::to_string(*image.truncate) + "\n";
    return std::move(out_);
  }

  // Filled during Run, so call it afterwards; it empties lines_.
  std::vector<LineEntry> TakeLines() { return std::move(lines_); }

 private:
  void Line(std::string text, const std::string& comment = "") {
    if (!comment.empty()) {
      // Pads to column 32 or by one space, whichever is longer: text of 20 characters grows to 32,
      // text of 40 to 41.
      text.resize(std::max(text.size() + 1, kCommentColumn), ' ');
      text += "; " + comment;
    }
    out_ += text + "\n";
  }

  // The number of the line that is printed next.
  int NextLine() {
    // Counts just the line ends added since the last call, so the output is not scanned from the
    // start each time. This relies on out_ only growing.
    lineNumber_ += static_cast<int>(std::count(out_.begin() + counted_, out_.end(), '\n'));
    counted_ = out_.size();
    return lineNumber_;
  }
  // Call it right before printing the line it describes, after any label line, or the number would
  // be wrong.
  void RecordLine(size_t address) {
    lines_.push_back({static_cast<uint32_t>(address), NextLine()});
  }

  // Writes 16 bytes to a line, so 40 bytes give lines of 16, 16 and 8. An empty span prints
  // nothing.
  void Dump(std::string_view directive, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); i += kBytesPerLine)
      Line(std::string(directive) +
           ByteList(bytes.subspan(i, std::min(kBytesPerLine, bytes.size() - i))));
  }

  void ReadDescriptors() {
    const std::vector<uint8_t>& table = layout_.image.descriptors;
    uint64_t slot = 0;
    std::map<std::string, bool> taken;
    // Takes whole records; a shorter remainder is left for Descriptors to print as raw bytes.
    for (size_t at = 0; at + kDescriptorSize <= table.size(); at += kDescriptorSize) {
      GlobalDescriptorView view{table.data() + at};
      Descriptor d;
      d.name = Units(std::span(table).subspan(at, 2 * kNameUnits));
      d.type = view.type();
      d.count = view.count();
      d.extra = view.extra();
      d.slot = slot;
      // Every record moves the slot on, including those that do not become a .global.
      slot += SlotsTaken(d.count);
      std::string name = PlainName(d.name);
      // A record is shown as .global when that directive would write the same fields: a plain
      // name, a known type, no negative count and no extra word. A second record of the same name
      // stays a .descriptor, because the assembler refuses duplicate globals.
      if (readable_ && !name.empty() && d.type >= 0 && d.type <= 3 && d.count >= 0 &&
          d.extra == 0 && !taken[name]) {
        taken[name] = true;
        d.global = name;
        // The index this record gets when it is pushed below.
        globalAt_[d.slot] = descriptors_.size();
      }
      descriptors_.push_back(std::move(d));
    }
    declaredSlots_ = slot;
  }

  // The name as `.global` writes it, or empty when the field holds more
  // than an identifier and its padding.
  static std::string PlainName(const std::u16string& field) {
    size_t end = field.find(u'\0');
    // No zero among the 32 units means a name longer than the 31 characters .global allows.
    if (end == std::u16string::npos) return "";
    // .global pads with zeros, so units after the first zero would be lost.
    if (field.find_first_not_of(u'\0', end) != std::u16string::npos) return "";
    std::string name;
    for (char16_t u : field.substr(0, end)) {
      // Checked before narrowing to char, which would otherwise turn other characters into wrong
      // ones.
      if (u >= 0x80) return "";
      name += static_cast<char>(u);
    }
    return IsIdentifier(name) ? name : "";
  }

  void FindLabels() {
    // One place more than the code has bytes, so that a jump to the very end can have a label too.
    std::vector<bool> start(layout_.image.code.size() + 1, false);
    for (const Item& item : items_) start[item.address] = true;
    start.back() = true;
    // A target gets a label if an item starts there, even one that is not a valid instruction. A
    // target in the middle of an item has no line to put a label on and stays a number.
    for (const Item& item : items_)
      if (item.op >= 0 && KindOf(static_cast<uint8_t>(item.op)) == OperandKind::Target &&
          item.operand < start.size() && start[item.operand])
        labels_.insert(item.operand);
  }

  // The decimal address padded to four digits: 37 gives L0037 and 12345 gives L12345. Different
  // addresses therefore give different names.
  static std::string LabelName(size_t address) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "L%04zu", address);
    return buffer;
  }

  void Header() {
    Image natural = layout_.image;
    // The slot total comes from the decoded records, since Carve does not set it.
    natural.declaredSlots = declaredSlots_;
    std::array<uint64_t, kHeaderWords> implied = NaturalHeader(natural);
    bool any = false;
    for (int i = 0; i < kHeaderWords; ++i) {
      // The assembler computes this word by itself, so just the differing ones need a line. If the
      // header says 100 bytes of code and the file holds 40, the line sets 100 and the comment
      // says 40.
      if (implied[i] == layout_.header[i]) continue;
      std::string comment;
      if (i >= kCodeSize && i < kGlobalSlotCount)
        comment = "the file holds " + std::to_string(implied[i]);
      else if (i == kGlobalSlotCount)
        comment = "the descriptors take " + std::to_string(implied[i]);
      Line(".header " + std::string(kHeaderFieldNames[i]) + " " + FormatWord(layout_.header[i]),
           comment);
      any = true;
    }
    if (any) out_ += "\n";
  }

  void Descriptors() {
    // Same order as in the assembler's TypeByName, indexed by the type number.
    static constexpr std::string_view kTypes[] = {"int", "char", "float", "string"};
    for (const Descriptor& d : descriptors_) {
      std::string slot = "slot " + std::to_string(d.slot);
      if (!d.global.empty()) {
        std::string line = ".global " + std::string(kTypes[d.type]) + " " + d.global;
        // A count of 0 is what the assembler stores for a global without brackets.
        if (d.count > 0) line += "[" + std::to_string(d.count) + "]";
        Line(line, slot);
        continue;
      }
      // Closing zeros can go because the assembler pads the name again. Zeros between other units
      // are kept.
      std::u16string name = d.name;
      while (!name.empty() && name.back() == u'\0') name.pop_back();
      std::string type =
          d.type >= 0 && d.type <= 3 ? std::string(kTypes[d.type]) : std::to_string(d.type);
      std::string line =
          ".descriptor " + QuoteUnits(name) + " " + type + " " + std::to_string(d.count);
      // Left out when 0, which is what the directive assumes.
      if (d.extra) line += " " + FormatWord(d.extra);
      Line(line, d.count < 0 ? "no slot" : slot);
    }
    const std::vector<uint8_t>& table = layout_.image.descriptors;
    // Bytes after the last whole record; they must follow the records to land in the same place.
    Dump(".raw descriptors",
         std::span(table).subspan(table.size() - table.size() % kDescriptorSize));
    if (!table.empty()) out_ += "\n";
  }

  void Code() {
    const std::vector<uint8_t>& code = layout_.image.code;
    std::vector<uint8_t> pending;  // loose bytes waiting for one `.byte` line
    size_t pendingStart = 0;
    std::string pendingNote;
    // Writes the collected loose bytes, 16 to a line, each line with its own entry in lines_. The
    // note goes on the first line. With nothing pending it prints nothing.
    auto flush = [&] {
      for (size_t i = 0; i < pending.size(); i += kBytesPerLine) {
        RecordLine(pendingStart + i);
        Line("    .byte" + ByteList(std::span(pending).subspan(
                               i, std::min(kBytesPerLine, pending.size() - i))),
             i == 0 ? pendingNote : "");
      }
      pending.clear();
      pendingNote.clear();
    };
    for (const Item& item : items_) {
      if (labels_.contains(item.address)) {
        // The bytes before a label must be out first, or the label would get too low an address.
        flush();
        out_ += LabelName(item.address) + ":\n";
      }
      if (item.op < 0) {
        // A run shares one note, so a different one starts a new run.
        if (!pendingNote.empty() && pendingNote != item.note) flush();
        pendingNote = item.note;
        // Set for the first item of a run, so the address stays that of its first byte.
        if (pending.empty()) pendingStart = item.address;
        pending.insert(pending.end(), code.begin() + item.address,
                       code.begin() + item.address + item.length);
        continue;
      }
      flush();
      RecordLine(item.address);
      Instruction(item);
    }
    flush();
    // A label at the end of the code belongs to no item, so the loop did not print it.
    if (labels_.contains(code.size())) out_ += LabelName(code.size()) + ":\n";
  }

  void Instruction(const Item& item) {
    uint8_t op = static_cast<uint8_t>(item.op);
    std::string text = "    " + std::string(kOpInfo[op].name);
    std::string comment;
    // The unsigned decimal value is the default; the cases below replace it where a better
    // spelling reads back as the same value.
    std::string operand = std::to_string(item.operand);
    switch (KindOf(op)) {
      case OperandKind::None:
        break;
      case OperandKind::Int32:
        // Shown as signed, so 0xFFFFFFFF prints as -1.
        operand = std::to_string(static_cast<int32_t>(item.operand));
        break;
      case OperandKind::Char8:
        // Printable ASCII becomes a character literal, with a backslash before a quote or a
        // backslash. Other values, such as 10 or 200, stay numbers.
        if (item.operand >= 0x20 && item.operand < 0x7F) {
          char c = static_cast<char>(item.operand);
          operand =
              c == '\'' || c == '\\' ? std::string("'\\") + c + "'" : std::string("'") + c + "'";
        }
        break;
      case OperandKind::Float:
        FloatOperand(item.operand, &operand, &comment);
        break;
      case OperandKind::String:
        StringOperand(item.operand, &operand, &comment);
        break;
      case OperandKind::Global:
        GlobalOperand(item.operand, &operand, &comment);
        break;
      case OperandKind::Target:
        // A target equal to the code's size has a label from FindLabels, so what is left lies past
        // the end or within an item.
        if (labels_.contains(item.operand))
          operand = LabelName(item.operand);
        else if (item.operand > layout_.image.code.size())
          comment = "beyond the code";
        else
          comment = "inside an instruction";
        break;
      case OperandKind::Builtin:
        // A name that another row also answers to would assemble to that row.
        if (item.operand < kBuiltinCount &&
            BuiltinByName(kBuiltins[item.operand].name) == int(item.operand))
          operand = std::string(kBuiltins[item.operand].name);
        break;
      case OperandKind::Unsigned:
        break;
    }
    if (KindOf(op) != OperandKind::None) text += " " + operand;
    Line(text, comment);
  }

  // Constants are written in place when the assembler's rule (reuse the
  // first equal entry, else append) rebuilds exactly the entry the operand
  // names; otherwise as #index with the value as a comment.
  void FloatOperand(uint32_t index, std::string* operand, std::string* comment) {
    const std::vector<uint8_t>& floats = layout_.image.floats;
    size_t entries = floats.size() / 4;
    if (index >= entries) {
      *operand = "#" + std::to_string(index);
      *comment = "beyond the float table";
      return;
    }
    uint32_t bits = FloatBitsAt(floats, index);
    // Searches just the entries that the source printed so far would have created. With a table of
    // 1.5 and 2.5, a first operand of 0 finds none and equals floatsMade_, so 1.5 is written in
    // place. A first operand of 1 does not match and becomes #1.
    std::optional<size_t> first = FindFloat(std::span(floats).first(4 * floatsMade_), bits);
    bool inPlace = readable_ && (first ? *first == index : index == floatsMade_);
    if (inPlace) {
      // Reusing an entry adds none, so the count moves only for a new one.
      if (!first) ++floatsMade_;
      *operand = FormatFloatLiteral(bits);
    } else {
      *operand = "#" + std::to_string(index);
      *comment = FormatFloatLiteral(bits);
    }
  }

  // Follows the same rule as FloatOperand, but index and stringUnitsMade_ count code units. The
  // #index form is set first and replaced if the text can be written in place.
  void StringOperand(uint32_t index, std::string* operand, std::string* comment) {
    const std::u16string& units = units_;
    *operand = "#" + std::to_string(index);
    if (index >= units.size()) {
      *comment = "beyond the string table";
      return;
    }
    size_t end = units.find(u'\0', index);
    // Text without a closing zero cannot be written in place, since the assembler would add one.
    if (end == std::u16string::npos) {
      *comment = Shown(std::u16string_view(units).substr(index)) + " unterminated";
      return;
    }
    std::u16string_view text = std::u16string_view(units).substr(index, end - index);
    std::optional<size_t> first =
        FindTerminated(std::u16string_view(units).substr(0, stringUnitsMade_), text);
    bool inPlace = readable_ && (first ? *first == index : index == stringUnitsMade_);
    if (inPlace) {
      // Past the closing zero: text in units 5 to 7 with its zero at 8 moves the count to 9.
      if (!first) stringUnitsMade_ = end + 1;
      *operand = QuoteUnits(text);
    } else {
      *comment = Shown(text);
    }
  }

  static std::string Shown(std::u16string_view text) {
    if (text.size() <= kShownUnits) return QuoteUnits(text);
    return QuoteUnits(text.substr(0, kShownUnits)) + "...";
  }

  // Names the global that starts at the slot. For a slot further inside one, the number stays and
  // the comment tells where it falls: with a starting at 10, slot 12 prints as 12 with the comment
  // a[2].
  void GlobalOperand(uint32_t slot, std::string* operand, std::string* comment) {
    // One step back from the first global beyond the slot is the last one that starts at or before
    // it.
    auto after = globalAt_.upper_bound(slot);
    if (after == globalAt_.begin()) return;
    const Descriptor& d = descriptors_[std::prev(after)->second];
    if (d.slot == slot) {
      *operand = d.global;
    } else if (slot < d.slot + SlotsTaken(d.count)) {
      *comment = d.global + "[" + std::to_string(slot - d.slot) + "]";
    }
  }

  void Floats() {
    const std::vector<uint8_t>& floats = layout_.image.floats;
    size_t entries = floats.size() / 4;
    if (floatsMade_ < entries || floats.size() % 4) out_ += "\n";
    // Starts after the entries that the printed instructions create. In the plain form floatsMade_
    // is still 0, so the whole table is written.
    for (size_t i = floatsMade_; i < entries; ++i)
      Line(".float " + FormatFloatLiteral(FloatBitsAt(floats, i)), "#" + std::to_string(i));
    // Up to three bytes that do not fill an entry; they come last to keep the entries aligned.
    Dump(".raw floats", std::span(floats).subspan(4 * entries));
  }

  void Strings() {
    const std::vector<uint8_t>& strings = layout_.image.strings;
    const std::u16string& units = units_;
    if (stringUnitsMade_ < units.size() || strings.size() % 2) out_ += "\n";
    // Goes from one closing zero to the next, and the comment gives each text's offset in units.
    // An empty text is printed too, as it stands for a zero unit.
    for (size_t at = stringUnitsMade_; at < units.size();) {
      size_t end = units.find(u'\0', at);
      std::u16string_view text =
          std::u16string_view(units).substr(at, end == std::u16string::npos ? end : end - at);
      // A last text without its zero is written as .units, because .string would add one.
      Line((end == std::u16string::npos ? ".units " : ".string ") + QuoteUnits(text),
           "#" + std::to_string(at));
      at = end == std::u16string::npos ? units.size() : end + 1;
    }
    Dump(".raw strings", std::span(strings).subspan(strings.size() - strings.size() % 2));
  }

  const Layout& layout_;
  bool readable_;
  // Initialised from layout_, so it must stay declared after it.
  std::u16string units_ = Units(layout_.image.strings);
  std::vector<Item> items_;
  std::vector<Descriptor> descriptors_;
  std::map<uint64_t, size_t> globalAt_;  // first slot -> descriptor of a `.global`
  uint64_t declaredSlots_ = 0;
  std::set<size_t> labels_;
  size_t floatsMade_ = 0;       // float entries the printed source has made so far
  size_t stringUnitsMade_ = 0;  // string units the printed source has made so far
  std::string out_;
  std::vector<LineEntry> lines_;
  size_t counted_ = 0;  // out_'s characters whose line ends are counted
  int lineNumber_ = 1;
};

}  // namespace

// Returns the readable form if it proves exact, else the plain one. Both printers refer to the
// same layout, which lives until the end of the function.
Disassembly DisassembleWithLines(std::span<const uint8_t> file) {
  Layout layout = Carve(file);
  Printer readable(layout, true);
  std::string text = readable.Run();
  // The readable form leans on replaying the assembler's table rules; if
  // anything about this file defeats that, the plain form is exact by
  // construction.
  AssembleResult again = Assemble(text, "zxdis");
  // Assembling without errors is not enough: a constant could have landed at another index, which
  // shows up as different bytes.
  if (again.ok() && std::ranges::equal(again.bytes, file))
    return {std::move(text), readable.TakeLines()};
  // A new Printer, because the first one's counters and line entries describe the rejected text.
  Printer plain(layout, false);
  text = plain.Run();
  return {std::move(text), plain.TakeLines()};
}

// For callers that do not need the line entries.
std::string Disassemble(std::span<const uint8_t> file) {
  return DisassembleWithLines(file).text;
}

}  // namespace zx::assembler
