// zxasm and zxdis as libraries: what the assembler writes for each feature,
// what it refuses, and that any byte string survives disassembly and
// reassembly unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "vm/applet_file.h"

namespace zx::assembler {
namespace {

using Bytes = std::vector<uint8_t>;

// Shifts put the low byte first whatever the host's byte order: 0x3FC00000, the bits of 1.5f,
// gives 00 00 C0 3F. Only header words, floats and descriptor fields are stored this way. Operands
// inside the code go high byte first, so CInt -2 ends in 0xFE, and the tests write those out by
// hand.
Bytes Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Ten words, 40 bytes in all. The section sizes are in bytes, not in entries. The header names the
// descriptors before the strings, but in the file the strings come first, so a caller must pass
// the sizes in one order and lay out the sections in the other.
Bytes Header(uint32_t code, uint32_t floats, uint32_t descriptors, uint32_t strings, uint32_t slots,
             uint32_t magic = kAppletMagic) {
  return Cat({Le32(magic), Le32(0), Le32(0), Le32(0), Le32(0), Le32(code), Le32(floats),
              Le32(descriptors), Le32(strings), Le32(slots)});
}

// Adds no terminator: a text that needs one must carry its own NUL and be passed with an explicit
// length, because a bare literal turned into a string_view ends at its first NUL.
Bytes Utf16(std::u16string_view s) {
  Bytes out;
  for (char16_t u : s) out.insert(out.end(), {uint8_t(u), uint8_t(u >> 8)});
  return out;
}

// Builds 76 bytes: a name field of 32 units (64 bytes), then three words. The resize fills a short
// name with NULs and would cut a longer one. As the encoding cases show, types 0 to 3 are int,
// char, float and string, and a count of 0 marks a global that is no array.
Bytes Record(std::u16string_view name, int32_t type, int32_t count, uint32_t extra = 0) {
  std::u16string field(name);
  field.resize(32, u'\0');
  return Cat({Utf16(field), Le32(uint32_t(type)), Le32(uint32_t(count)), Le32(extra)});
}

// Has to use EXPECT, since gtest's ASSERT cannot return from a function that gives back a value.
// After a failure the caller therefore goes on with whatever bytes the result holds.
Bytes AssembleOk(const std::string& source) {
  AssembleResult r = Assemble(source, "t.zxs");
  EXPECT_TRUE(r.ok()) << source << "\n" << (r.errors.empty() ? "" : r.errors[0]);
  return r.bytes;
}

// Compares bytes and not text, so the disassembler is free in how it writes a thing as long as the
// assembler turns it back into the same file. The ASSERT leaves only this helper, so a loop over
// files goes on to the next one. The first error is read only when the assembly failed.
void ExpectRoundTrip(const Bytes& file, const std::string& what) {
  std::string text = Disassemble(file);
  AssembleResult again = Assemble(text, "again.zxs");
  ASSERT_TRUE(again.ok()) << what << "\n" << text << "\n" << again.errors[0];
  EXPECT_EQ(again.bytes, file) << what << "\n" << text;
}

// ---------------------------------------------------------------- encoding

struct EncodingCase {
  const char* source;
  // Listed in the order the sections have in the file. A row may stop at its last section that is
  // not empty, and the rest default to nothing.
  Bytes code = {}, floats = {}, strings = {}, descriptors = {};
  uint32_t slots = 0;
};

TEST(Assembler, Encodes) {
  // Three rows worth tracing. Jumps: Jmp takes bytes 0 to 2, so b is 3 and the code starts 36 0 3.
  // Strings: "ab" is stored once as three units, "b" is found at index 1 in its tail, and "" at
  // index 2 on its terminator. Globals: n gets slot 0, s[3] slots 1 to 3 and f slot 4, five in
  // all. An operand given as a plain number or with # is written as it stands, even when no table
  // entry backs it.
  const EncodingCase cases[] = {
      {"CInt -2", {0, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"CInt 0xFFFFFFFF\nCInt 'A'", {0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 65}},
      {"CChar -1\nCChar 'z'\nCChar 'é'", {1, 0xFF, 1, 'z', 1, 0xE9}},
      {"a: Jmp b\nb: Call a\nJmpZ 0x1234", {36, 0, 3, 39, 0, 0, 37, 0x12, 0x34}},
      {"x: y: Halt\nJmp y ; two labels, one address", {48, 36, 0, 0}},
      {"CallBI putsl\nCallBI 200", {40, 1, 40, 200}},
      {".byte 1 -1 0xFE\nHalt", {1, 0xFF, 0xFE, 48}},
      {"PopN 300\nLink 7\nRet 0", {45, 1, 44, 46, 7, 41, 0}},
      {"CFloat 1.5\nCFloat -2e3\nCFloat 1.5\nCFloat #7",
       {2, 0, 0, 2, 0, 1, 2, 0, 0, 2, 0, 7},
       Cat({Le32(0x3FC00000), Le32(0xC4FA0000)})},
      {"CFloat inf\nCFloat 0x7FC00001\n.float -nan",
       {2, 0, 0, 2, 0, 1},
       Cat({Le32(0x7F800000), Le32(0x7FC00001), Le32(0xFFC00000)})},
      {"CString \"ab\"\nCString \"b\"\nCString \"ab\"\nCString \"\"\nCString #9",
       {3, 0, 0, 3, 0, 1, 3, 0, 0, 3, 0, 2, 3, 0, 9},
       {},
       Utf16(std::u16string(u"ab\0", 3))},
      {"CString \"\\n\\t\\\\\\\"\\x7F\\u00e9é😀\"",
       {3, 0, 0},
       {},
       Utf16(std::u16string(u"\n\t\\\"\x7F\xE9\xE9\xD83D\xDE00\0", 10))},
      {".string \"x\"\n.units \"ab\" 0xD800\n.raw strings 1",
       {},
       {},
       Cat({Utf16(std::u16string(u"x\0ab\xD800", 5)), {1}})},
      {".global int n\n.global string s[3]\n.global float f\nGetG f\nSetG s\nIncGA n\nDecGB 9",
       {8, 0, 4, 9, 0, 1, 13, 0, 0, 18, 0, 9},
       {},
       {},
       Cat({Record(u"n", 0, 0), Record(u"s", 3, 3), Record(u"f", 2, 0)}),
       5},
      {"GetG late\n.descriptor \"odd\\0x\" 7 -4 0x99\n.global char late",
       {8, 0, 0},
       {},
       {},
       Cat({Record(std::u16string(u"odd\0x", 5), 7, -4, 0x99), Record(u"late", 1, 0)}),
       1},
  };
  for (const EncodingCase& c : cases) {
    Bytes file = AssembleOk(c.source);
    // The size words are worked out from the row's own sections, so each row checks the header
    // along with the contents.
    Bytes expected =
        Cat({Header(uint32_t(c.code.size()), uint32_t(c.floats.size()),
                    uint32_t(c.descriptors.size()), uint32_t(c.strings.size()), c.slots),
             c.code, c.floats, c.strings, c.descriptors});
    EXPECT_EQ(file, expected) << c.source;
  }
}

// An override changes the header word and nothing else: codeSize claims 0xFFFFFFFF while the
// single Halt byte is still written, followed by the trailer. That is how a source can describe a
// file whose header lies.
TEST(Assembler, HeaderOverridesTrailerAndCut) {
  Bytes file = AssembleOk(
      "Halt\n.header codeSize 0xFFFFFFFF\n.header magic -1\n.trailer 9 8\n"
      ".header globalSlotCount 3\n");
  Bytes expected = Cat({Header(0xFFFFFFFF, 0, 0, 0, 3, 0xFFFFFFFF), {48, 9, 8}});
  EXPECT_EQ(file, expected);
  // unread2 is the third word, so its 5 lands in byte 8, and the cut at ten bytes falls in the
  // middle of that word. The override has to be applied before the cut.
  EXPECT_EQ(AssembleOk(".header unread2 5\n.truncate 10"),
            Bytes({0xB7, 7, 0, 0, 0, 0, 0, 0, 5, 0}));
}

// ---------------------------------------------------------------- refusals

TEST(Assembler, Refuses) {
  // Many rows sit one step past a limit: 4294967296 for an int, 256 for a byte, 65536 for a 16-bit
  // operand, a 32-character global name where 31 fit, and a 33-character descriptor name where 32
  // fit. A source without code makes just the 40 header bytes, hence .truncate 41. Where the
  // expected text starts with t.zxs and a number, the reported line is checked too.
  const std::pair<const char*, const char*> cases[] = {
      {"Hlt", "t.zxs:1: error: unknown instruction 'Hlt'"},
      {"halt", "unknown instruction 'halt'"},
      {"Halt\nJmp nowhere", "t.zxs:2: error: undefined label 'nowhere'"},
      {"a: Halt\na: Halt", "t.zxs:2: error: duplicate label 'a'"},
      {"CInt 4294967296", "out of range"},
      {"CInt -2147483649", "out of range"},
      {"CInt 12abc", "expected a number"},
      {"CInt", "CInt takes one operand"},
      {"CInt 1 2", "CInt takes one operand"},
      {"Halt 1", "Halt takes no operand"},
      {"CChar 256", "out of range"},
      {"CChar '\\u0100'", "out of range"},
      {"CChar 'ab'", "exactly one character"},
      {"CFloat 1e39", "out of float range"},
      {"CFloat 1.5.2", "is not a float"},
      {"CFloat #65536", "not a table index"},
      {"CFloat 0x123456789", "not 32 float bits"},
      {"CString abc", "CString needs a string literal"},
      {"CString \"abc", "unterminated string literal"},
      {"CString \"\\q\"", "unknown escape \\q"},
      {"CString \"\\x4\"", "\\x needs exactly 2"},
      {"CString \"\xC3\"", "invalid UTF-8"},
      {"CallBI nosuch", "unknown builtin 'nosuch'"},
      {"CallBI 256", "out of range"},
      {"GetG nosuch", "unknown global 'nosuch'"},
      {"GetG 65536", "out of range"},
      {"Link 256", "out of range"},
      {"Jmp 65536", "out of range"},
      {".byte 70000\n.byte 300", "out of range"},
      {".byte", ".byte needs at least one byte"},
      {".org 5", "unknown directive '.org'"},
      {".global bool b", "unknown type 'bool'"},
      {".global int a\n.global int a", "t.zxs:2: error: duplicate global 'a'"},
      {".global int a[0]", "out of range"},
      {".global int abcdefghijabcdefghijabcdefghij12", "longer than 31"},
      {".descriptor \"abcdefghijabcdefghijabcdefghij123\" 0 0", "at most 32"},
      {".header size 1", "unknown header field"},
      {".header magic 1\n.header magic 2", "set twice"},
      {".truncate 41", "it has only 40"},
      {".raw code 1", ".raw needs a table"},
      {".raw strings 1\nCString \"x\"", "loose byte"},
      {"CString 1", "CString needs a string literal"},
      {"\"x\"", "expected an instruction or a directive"},
  };
  for (const auto& [source, message] : cases) {
    AssembleResult r = Assemble(source, "t.zxs");
    // Ends the whole test on a source that assembled, because the first error is read below and
    // there would be none.
    ASSERT_FALSE(r.ok()) << source;
    // A refused source yields no bytes at all, so a caller cannot mistake half a file for a whole
    // one.
    EXPECT_TRUE(r.bytes.empty()) << source;
    // Only the first error counts, and the expected text may be any part of it. A source with two
    // faults, like the .byte pair, is judged by the one reported first.
    EXPECT_NE(r.errors[0].find(message), std::string::npos) << source << "\n" << r.errors[0];
  }
}

TEST(Assembler, RefusesJumpsBeyondSixteenBits) {
  std::string source = "Jmp far\n";
  for (int i = 0; i < 70000 / 16 + 1; ++i) source += ".byte 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  source += "far: Halt\nJmp 1\n";
  AssembleResult r = Assemble(source, "t.zxs");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.errors[0].find("t.zxs:1: error: jump target 'far'"), std::string::npos);
}

// ---------------------------------------------------------------- round trips

TEST(Disassembler, ReadableForOrdinaryApplets) {
  // Label names are not kept in the file, so the text gets new ones from the code offset in
  // decimal. The instructions before done take 3+2+3+3+3+3+3 bytes, which makes it L0020. The
  // names of globals do come back, since their descriptors hold them.
  const char* source =
      ".global int count\n.global string names[2]\n"
      "top: CString \"hi\\n\"\n CallBI puts\n GetG count\n JmpZ done\n CFloat 2.5\n"
      " SetG names\n Jmp top\ndone: Halt\n";
  Bytes file = AssembleOk(source);
  std::string text = Disassemble(file);
  for (const char* part :
       {".global int count", ".global string names[2]", "CString \"hi\\n\"", "CallBI puts",
        "GetG count", "JmpZ L0020", "L0020:", "CFloat 2.5", "SetG names", "Jmp L0000"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  ExpectRoundTrip(file, source);
}

TEST(Disassembler, RoundTripsBrokenFiles) {
  Bytes ok = AssembleOk("CInt 5\nToString\nCallBI putsl\nPop\nHalt\n");
  Bytes minimal = Header(0, 0, 0, 0, 0);
  // Each row breaks one assumption a reader might make. In the row of jumps, target 1 is inside
  // the first instruction, 9 is the start of the last one, 12 is the end of the code and 0xFFFF is
  // far past it. In the row of floats, entry 2 is used first and entries 0 and 1 are equal, so
  // rebuilding the table from the instructions alone would reorder and merge it. The two huge
  // counts add up to 0xFFFFFFFE, more than an int32_t holds, while the header says 5.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"one byte", {0xB7}},
      {"short header", Bytes(ok.begin(), ok.begin() + 39)},
      {"header only", minimal},
      {"all zero header", Bytes(40, 0)},
      {"wrong magic", Cat({Header(1, 0, 0, 0, 0, 1976), {48}})},
      {"unread words set", Cat({Le32(kAppletMagic), Le32(1), Le32(2), Le32(3), Le32(4), Le32(0),
                                Le32(0), Le32(0), Le32(0), Le32(0)})},
      {"code size beyond the file", Cat({Header(0xFFFFFFFF, 0, 0, 0, 0), {0, 1, 2}})},
      {"tables beyond the file", Cat({Header(1, 8, 76, 6, 1), {48}, Le32(0x3FC00000), {1, 2}})},
      {"cut inside the code", Bytes(ok.begin(), ok.end() - 3)},
      {"instruction cut by the code size", Cat({Header(3, 0, 0, 0, 0), {0, 1, 2}})},
      {"undefined opcodes", Cat({Header(5, 0, 0, 0, 0), {50, 255, 48, 99, 49}})},
      {"jumps inside and beyond",
       Cat({Header(12, 0, 0, 0, 0), {36, 0, 1, 37, 0, 12, 38, 0xFF, 0xFF, 39, 0, 9}})},
      {"label at the end", Cat({Header(3, 0, 0, 0, 0), {36, 0, 3}})},
      {"odd float table", Cat({Header(3, 6, 0, 0, 0), {2, 0, 1}, Le32(0x7FC00001), {7, 7}})},
      {"floats out of order", Cat({Header(6, 12, 0, 0, 0),
                                   {2, 0, 2, 2, 0, 0},
                                   Le32(0x3F800000),
                                   Le32(0x3F800000),
                                   Le32(0x40000000)})},
      {"odd string table", Cat({Header(3, 0, 0, 5, 0), {3, 0, 0}, Utf16(u"a\0"), {0x41}})},
      {"unterminated string", Cat({Header(6, 0, 0, 6, 0), {3, 0, 1, 3, 0, 9}, Utf16(u"abc")})},
      {"string tails and repeats", Cat({Header(12, 0, 0, 14, 0),
                                        {3, 0, 1, 3, 0, 0, 3, 0, 4, 3, 0, 2},
                                        Utf16(std::u16string(u"abc\0abc\0\xD800\0", 10)),
                                        Utf16(u"x\0")})},
      {"broken descriptors", Cat({Header(6, 0, 76 * 5 + 3, 0, 7),
                                  {8, 0, 0, 9, 0, 4},
                                  Record(u"ok", 0, 2),
                                  Record(u"ok", 0, 0),
                                  Record(u"9x", 3, 0),
                                  Record(std::u16string(u"a\0junk", 6), 7, -1, 5),
                                  Record(u"abcdefghijabcdefghijabcdefghij12", 0, 0),
                                  {1, 2, 3}})},
      {"huge slot counts",
       Cat({Header(0, 0, 152, 0, 5), Record(u"a", 0, 0x7FFFFFFF), Record(u"b", 0, 0x7FFFFFFF)})},
      {"trailing bytes", Cat({ok, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}})},
  };
  for (const auto& [what, file] : cases) ExpectRoundTrip(file, what);
}

// The seed is fixed and one generator feeds all the files, so a run can be repeated exactly.
// Adding or removing a single draw changes every file after it.
TEST(Disassembler, RoundTripsRandomFiles) {
  std::mt19937 random(1975);
  auto byte = [&] { return uint8_t(random()); };
  for (int i = 0; i < 300; ++i) {
    Bytes file;
    if (i % 3 == 0) {
      // Pure noise, mostly rejected by the loader.
      file.resize(random() % 200);
      for (uint8_t& b : file) b = byte();
    } else {
      // A believable header over random sections, so that the code decodes
      // into instructions and the tables are looked up.
      Bytes code(random() % 120), floats(4 * (random() % 4)), strings(2 * (random() % 20)),
          descriptors(kDescriptorSize * (random() % 3));
      // Values 0 to 51 cover the opcodes used above, from 0 for CInt to 48 for Halt, and a few
      // numbers beyond them.
      for (uint8_t& b : code) b = uint8_t(random() % 52);
      for (uint8_t& b : floats) b = byte();
      // Only the low byte of each unit is set; the high one stays 0 from the construction. Three
      // letters and a NUL about one time in four give short texts with many repeats and shared
      // tails.
      for (size_t k = 0; k < strings.size(); k += 2)
        strings[k] = random() % 4 ? 'a' + random() % 3 : 0;
      // About half the bytes are 0, so that names end early and some fields stay small.
      for (uint8_t& b : descriptors) b = random() % 2 ? 0 : byte();
      file = Cat({Header(uint32_t(code.size()), uint32_t(floats.size()),
                         uint32_t(descriptors.size()), uint32_t(strings.size()), random() % 8),
                  code, floats, strings, descriptors});
      // The + 1 lets the cut leave the file whole as well as empty. The header keeps its sizes, so
      // it often claims more than is left.
      if (i % 3 == 2) file.resize(random() % (file.size() + 1));
    }
    ExpectRoundTrip(file, "random file " + std::to_string(i));
  }
}

}  // namespace
}  // namespace zx::assembler
