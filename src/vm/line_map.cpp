/*
 * Writes line maps as text, reads them back and searches them by code offset or source line.
 * ReadLineMap takes in the whole side file and hands it to ParseLineMap, which gives either a
 * complete map or a reason with the line it stopped at. The offset lookups are binary searches, so
 * they rest on the ascending order that the parser enforces.
 */
#include "vm/line_map.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zx {
namespace {

constexpr std::string_view kMagic = "zxmap 1";
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// A map has one record an instruction; no applet has more than its code's
// bytes, so a longer file is no map.
constexpr size_t kMostEntries = size_t{1} << 26;

template <typename T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  // from_chars skips no blanks and reports overflow as an error; the end check then refuses
  // leftovers, as in "12x".
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int LineMap::LineOf(uint32_t offset) const {
  // Finds the first entry past the offset and steps back one: with entries at 0, 5 and 9, offset 7
  // stops at 9 and yields the line of 5.
  auto after = std::upper_bound(entries.begin(), entries.end(), offset,
                                [](uint32_t o, const LineEntry& e) { return o < e.offset; });
  return after == entries.begin() ? 0 : std::prev(after)->line;
}

const LineEntry* LineMap::EntryAt(uint32_t offset) const {
  auto at = std::lower_bound(entries.begin(), entries.end(), offset,
                             [](const LineEntry& e, uint32_t o) { return e.offset < o; });
  return at != entries.end() && at->offset == offset ? &*at : nullptr;
}

std::optional<LineEntry> LineMap::FirstAtOrAfter(int line) const {
  std::optional<LineEntry> best;
  // Entries are sorted by offset, not by line, so the whole list is scanned; among entries of one
  // line the lowest offset wins.
  for (const LineEntry& e : entries)
    if (e.line >= line &&
        (!best || e.line < best->line || (e.line == best->line && e.offset < best->offset)))
      best = e;
  return best;
}

bool LineMap::Matches(std::span<const uint8_t> code) const {
  // The size comparison comes first and spares hashing code of another length.
  return code.size() == codeSize && CodeHash(code) == codeHash;
}

uint64_t CodeHash(std::span<const uint8_t> code) {
  uint64_t h = kFnvOffset;
  for (uint8_t b : code) h = (h ^ b) * kFnvPrime;
  return h;
}

std::string FormatLineMap(const LineMap& map) {
  std::ostringstream out;
  // std::hex stays in force on a stream, so without std::dec the offsets and lines below would
  // come out in hex, while the parser reads them as decimal.
  out << kMagic << "\nsource " << map.source << "\ncode " << map.codeSize << " " << std::hex
      << map.codeHash << std::dec << "\n";
  for (const LineEntry& e : map.entries) out << e.offset << " " << e.line << "\n";
  return out.str();
}

std::optional<LineMap> ParseLineMap(std::string_view text, std::string* problem) {
  LineMap map;
  int number = 0;
  auto fail = [&](const std::string& why) -> std::optional<LineMap> {
    if (problem) *problem = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  bool sawSource = false, sawCode = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline: npos + 1 would wrap to 0 and hand the same text back
    // forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    if (number == 1) {
      if (line != kMagic) return fail("not a line map (no 'zxmap 1')");
      continue;
    }
    if (line.starts_with("source ")) {
      map.source = std::string(line.substr(7));
      sawSource = true;
      continue;
    }
    if (line.starts_with("code ")) {
      std::string_view rest = line.substr(5);
      size_t blank = rest.find(' ');
      if (blank == std::string_view::npos || !ParseNumber(rest.substr(0, blank), map.codeSize) ||
          !ParseNumber(rest.substr(blank + 1), map.codeHash, 16))
        return fail("expected 'code SIZE HASH'");
      sawCode = true;
      continue;
    }
    if (line.empty()) continue;
    size_t blank = line.find(' ');
    LineEntry e;
    if (blank == std::string_view::npos || !ParseNumber(line.substr(0, blank), e.offset) ||
        !ParseNumber(line.substr(blank + 1), e.line) || e.line < 1)
      return fail("expected 'OFFSET LINE'");
    // Equal offsets are refused too, so an offset has at most one entry for EntryAt to find.
    if (!map.entries.empty() && e.offset <= map.entries.back().offset)
      return fail("offsets must ascend");
    // codeSize is 0 until a code record is read, so an entry ahead of it fails here.
    if (e.offset >= map.codeSize) return fail("offset beyond the code");
    if (map.entries.size() >= kMostEntries) return fail("too many records");
    map.entries.push_back(e);
  }
  if (number == 0) return fail("empty");
  if (!sawSource || !sawCode) return fail("no 'source' or 'code' record");
  return map;
}

std::string LineMapPathFor(const std::string& appletPath) {
  return std::filesystem::path(appletPath).replace_extension(".zxmap").string();
}

std::optional<LineMap> ReadLineMap(const std::string& mapPath, std::string* problem) {
  std::ifstream in(mapPath, std::ios::binary);
  if (!in) {
    if (problem) *problem = "cannot read " + mapPath;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  std::optional<LineMap> map = ParseLineMap(text.str(), &why);
  if (!map && problem) *problem = mapPath + ": " + why;
  return map;
}

std::string ResolveMapSource(const std::string& mapPath, const LineMap& map) {
  std::filesystem::path source(map.source);
  if (source.is_absolute()) return source.string();
  // Resolved purely by spelling: map "out/foo.zxmap" with source "../src/foo.asm" gives
  // "src/foo.asm".
  return (std::filesystem::path(mapPath).parent_path() / source).lexically_normal().string();
}

}  // namespace zx
