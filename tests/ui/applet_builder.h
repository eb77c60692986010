// Small applets for the window and process tests, written step by step in
// the assembler's source format and assembled by the assembler itself.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "vm/opcodes.h"

namespace zx::test {

// The bound for a shell's end after a signal or a close: its close
// deadline of 1.5 s. A sanitized run also spends time in the sanitizers'
// checks at exit, which a loaded machine stretches; ZX_TEST_TIME_SCALE
// (set by the sanitized test run) widens the bound by its factor. The
// deadline itself holds by construction: past it the shell leaves at once.
inline long long CloseBoundMs() {
  const char* scale = std::getenv("ZX_TEST_TIME_SCALE");
  long long factor = scale ? std::atoll(scale) : 1;
  return 1500 * (factor > 1 ? factor : 1);
}

// Assembler source of a loop that prints every event the applet reads as
// one line: its code, then what each of `details` (builtins without
// arguments, such as penx or key) says of it, blanks between.
inline std::string EchoEvents(std::initializer_list<std::string_view> details) {
  std::string source = "echo:\n  CInt 1\n  CallBI event\n  ToString\n";
  for (std::string_view builtin : details)
    source += "  CString \" \"\n  Add\n  CallBI " + std::string(builtin) +
              "\n  vmToInt\n  Add\n";  // a char as its number
  return source + "  CallBI putsl\n  Pop\n  Jmp echo\n";
}

class AppletBuilder {
 public:
  AppletBuilder& Op(zx::Op op) { return Line(std::string(kOpInfo[int(op)].name)); }
  AppletBuilder& Int(int32_t value) { return Line("CInt " + std::to_string(value)); }
  AppletBuilder& Str(const std::u16string& text) {
    std::string literal = "CString \"";
    for (char16_t unit : text) {
      if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
        literal += static_cast<char>(unit);
      } else {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", unsigned{unit});
        literal += escape;
      }
    }
    return Line(literal + "\"");
  }
  // Calls a builtin by name and drops its result.
  AppletBuilder& Call(std::string_view builtin) { return Line("CallBI " + std::string(builtin)); }
  AppletBuilder& CallAndDrop(std::string_view builtin) {
    Call(builtin);
    return Op(Op::Pop);
  }
  // putsl(text)
  AppletBuilder& Print(const std::u16string& text) {
    Str(text);
    return CallAndDrop("putsl");
  }
  // The value on top as text, with a line break.
  AppletBuilder& PrintTop() {
    Op(Op::ToString);
    return CallAndDrop("putsl");
  }
  // A place to jump back to.
  uint16_t here() {
    Line("L" + std::to_string(labels_) + ":");
    return labels_++;
  }
  AppletBuilder& Jmp(uint16_t label) { return Line("Jmp L" + std::to_string(label)); }
  // Jumps when the value it takes off the stack is false.
  AppletBuilder& JmpZ(uint16_t label) { return Line("JmpZ L" + std::to_string(label)); }
  AppletBuilder& Forever() { return Jmp(here()); }
  // Any line of assembler source.
  AppletBuilder& Asm(const std::string& line) { return Line(line); }

  QByteArray Bytes() const {
    assembler::AssembleResult result = assembler::Assemble(source_, "test.zxs");
    for (const std::string& error : result.errors) qWarning("%s", error.c_str());
    return QByteArray(reinterpret_cast<const char*>(result.bytes.data()),
                      static_cast<qsizetype>(result.bytes.size()));
  }
  bool Write(const QString& path) const {
    QByteArray bytes = Bytes();
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  }

 private:
  AppletBuilder& Line(const std::string& line) {
    source_ += line + "\n";
    return *this;
  }
  std::string source_;
  uint16_t labels_ = 0;
};

}  // namespace zx::test
