#include "debug/inspect.h"

#include <cstdio>

#include "vm/applet_file.h"
#include "vm/opcodes.h"

namespace zx::debug {
namespace {

constexpr uint32_t kCallLength = 1 + kOpInfo[static_cast<uint8_t>(Op::Call)].operandBytes;

std::string Hex(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", offset);
  return text;
}

std::string LabelName(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "L%04u", offset);
  return text;
}

// The text as the applet sees it: up to its first zero.
std::u16string_view Visible(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

std::string Quoted(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Unquoted(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 2 < text.size()) {
      char next = text[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<Frame> FramesOf(const VmState& s, const Program& program) {
  const std::span<const uint8_t> code = program.code();
  // The return addresses, innermost first.
  std::vector<uint32_t> returns;
  for (uint32_t i = s.stackTop; i-- > 0;)
    if (s.stack[i].type == ValueType::ReturnAddress) returns.push_back(i);

  // The call that pushed a return address, when the code says so.
  auto callSite = [&](uint32_t slot) -> std::optional<uint32_t> {
    const uint32_t address = s.stack[slot].payload;
    if (address < kCallLength || address > code.size()) return std::nullopt;
    const uint32_t site = address - kCallLength;
    if (code[site] != static_cast<uint8_t>(Op::Call)) return std::nullopt;
    return site;
  };
  std::vector<Frame> frames;
  uint32_t above = s.stackTop;  // where the frame above begins
  uint32_t pc = static_cast<uint32_t>(s.pc);
  for (uint32_t slot : returns) {
    Frame f;
    f.pc = pc;
    f.returnSlot = slot;
    std::optional<uint32_t> site = callSite(slot);
    if (site) {
      f.entry = ReadBe16(code.data() + *site + 1);
      // A function that begins with Link names its argument count.
      if (f.entry + 1 < code.size() && code[f.entry] == static_cast<uint8_t>(Op::Link))
        f.argumentCount = std::min<uint32_t>(code[f.entry + 1], slot);
      std::string label = program.SourceLabelAt(f.entry);
      f.name = label.empty() ? LabelName(f.entry) : label;
    } else {
      f.name = "return to " + Hex(s.stack[slot].payload);
    }
    f.argumentBase = slot - f.argumentCount;
    f.localsBegin = slot + 1;
    if (f.localsBegin < s.stackTop && s.stack[f.localsBegin].type == ValueType::FrameLink)
      ++f.localsBegin;
    f.localsEnd = std::max(f.localsBegin, above);
    frames.push_back(f);
    above = f.argumentBase;
    pc = site ? *site : s.stack[slot].payload;
  }
  Frame outermost;
  outermost.pc = pc;
  const std::string& path = program.path();
  outermost.name = path.substr(path.find_last_of('/') + 1);
  outermost.localsEnd = above;
  frames.push_back(outermost);
  return frames;
}

ShownValue ShowValue(const Value& v, const TextStore& texts) {
  switch (v.type) {
    case ValueType::Int:
      return {std::to_string(v.AsInt()), "int"};
    case ValueType::Char: {
      const uint8_t c = static_cast<uint8_t>(v.payload);
      std::string shown = std::to_string(c);
      if (c >= 0x20 && c < 0x7F) shown += std::string(" '") + static_cast<char>(c) + "'";
      return {shown, "char"};
    }
    case ValueType::Float: {
      char buffer[kFloatChars];
      return {std::string(FormatFloat(v.AsFloat(), buffer)), "float"};
    }
    case ValueType::String:
      return {Quoted(ToUtf8(Visible(texts.View(v.payload)))), "string"};
    case ValueType::Void:
      return {"void", "void"};
    case ValueType::ReturnAddress:
      return {Hex(v.payload), "return address"};
    case ValueType::FrameLink:
      return {std::to_string(v.AsInt()), "frame link"};
  }
  return {"type " + std::to_string(static_cast<int32_t>(v.type)) + ", " + std::to_string(v.payload),
          "unknown"};
}

std::optional<Value> ValueFromText(std::string_view text, ValueType type, TextStore& texts) {
  if (type != ValueType::Int && type != ValueType::Char && type != ValueType::Float &&
      type != ValueType::String)
    return std::nullopt;
  const std::string typed = Unquoted(text);
  // A char may be typed as itself.
  if (type == ValueType::Char && typed.size() == 3 && typed.front() == '\'' && typed.back() == '\'')
    return CharValue(static_cast<uint8_t>(typed[1]));
  Value v = StringValue(texts.Make(FromUtf8(typed)));
  if (type != ValueType::String) ConvertValue(texts, v, type);
  return v;
}

void Store(Value& slot, Value v, TextStore& texts) {
  FreeValue(texts, slot);
  slot = v;
}

}  // namespace zx::debug
