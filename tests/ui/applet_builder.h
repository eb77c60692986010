// Small applet files for the window tests, built in place: byte code, a
// string table and the header, without the assembler.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "vm/applet_file.h"
#include "vm/builtins.h"
#include "vm/opcodes.h"

namespace zx::test {

class AppletBuilder {
 public:
  AppletBuilder& Op(zx::Op op) {
    code_.push_back(static_cast<uint8_t>(op));
    return *this;
  }
  AppletBuilder& Int(int32_t value) {
    Op(Op::CInt);
    for (int shift = 24; shift >= 0; shift -= 8) code_.push_back(uint8_t(uint32_t(value) >> shift));
    return *this;
  }
  AppletBuilder& Str(const std::u16string& text) {
    uint32_t index = static_cast<uint32_t>(strings_.size());
    strings_.insert(strings_.end(), text.begin(), text.end());
    strings_.push_back(0);
    Op(Op::CString);
    Operand16(index);
    return *this;
  }
  // Calls a builtin by name and drops its result.
  AppletBuilder& Call(std::string_view builtin) {
    Op(Op::CallBI);
    code_.push_back(static_cast<uint8_t>(*BuiltinByName(builtin)));
    return *this;
  }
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
  uint16_t here() const { return static_cast<uint16_t>(code_.size()); }
  AppletBuilder& Jmp(uint16_t target) {
    Op(Op::Jmp);
    Operand16(target);
    return *this;
  }
  AppletBuilder& Forever() { return Jmp(here()); }

  QByteArray Bytes() const {
    AppletHeader h;
    h.magic = kAppletMagic;
    h.codeSize = static_cast<uint32_t>(code_.size());
    h.stringTableSize = static_cast<uint32_t>(strings_.size() * 2);
    uint8_t header[kHeaderSize];
    EncodeHeader(h, header);
    QByteArray out(reinterpret_cast<const char*>(header), kHeaderSize);
    out.append(reinterpret_cast<const char*>(code_.data()), static_cast<qsizetype>(code_.size()));
    for (char16_t unit : strings_) {
      out.append(char(unit & 0xFF));
      out.append(char(unit >> 8));
    }
    return out;
  }
  bool Write(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes()) == Bytes().size();
  }

 private:
  void Operand16(uint32_t value) {
    code_.push_back(uint8_t(value >> 8));
    code_.push_back(uint8_t(value));
  }
  std::vector<uint8_t> code_;
  std::vector<char16_t> strings_;
};

}  // namespace zx::test
