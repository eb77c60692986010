/*
 * Carries a run's instruction counts from the VM into the report files. Create opens the files,
 * RunStarting gives the VM a fresh counter, RunEnded detaches it and copies the code, and Finish
 * then either writes the reports or removes the files. The counts, the code copy and ended_ pass
 * between these steps without a lock, so Finish must come after the applet thread is joined.
 */
#include "shell/run_reports.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "asm/disassembler.h"
#include "profile/run_report.h"
#include "vm/applet_file.h"
#include "vm/line_map.h"
#include "vm/vm.h"

namespace zx {
namespace {

// The path is normalised as text only, so symbolic links stay unresolved; on failure it comes back
// as given.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// The tracefile's test name: the applet's name in the letters lcov takes.
std::string TestName(const std::string& applet) {
  std::string name = std::filesystem::path(applet).stem().string();
  // For example, dir/my-app.v2.x has the stem my-app.v2 and becomes my_app_v2. The cast is needed
  // because isalnum is undefined for negative char values.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// A file that cannot be opened gives an empty vector, which then fails the size test in
// WriteReports.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

bool RunReports::Create(std::string* error) {
  if (!options_.profile.empty() && !profile_.Create(options_.profile, "profile", error))
    return false;
  if (!options_.coverage.empty() && !coverage_.Create(options_.coverage, "coverage", error))
    return false;
  return true;
}

void RunReports::Finish() {
  // Cleared first, so a second call writes nothing again: by then both files are closed and the
  // loop below skips them.
  if (ended_) {
    ended_ = false;
    WriteReports();
    return;
  }
  for (ReportFile* file : {&profile_, &coverage_}) {
    if (!file->open()) continue;
    std::string ignored;
    file->Close(&ignored);
    std::error_code ec;
    std::filesystem::remove(file->path(), ec);
  }
}

void RunReports::RunStarting(Vm& vm) {
  counts_.emplace(vm.state.codeSize);
  vm.counts = &*counts_;
}

void RunReports::Write(ReportFile& file, const std::string& text) {
  if (!file.open()) return;
  file.Append(text);
  std::string error;
  if (!file.Close(&error)) err_.Write("zxshell: " + error + "\n");
}

void RunReports::RunEnded(Vm& vm) {
  vm.counts = nullptr;
  if (!counts_) return;
  // Finish is given no Vm, so the code must be copied while this one is at hand.
  code_.assign(vm.state.code, vm.state.code + vm.state.codeSize);
  ended_ = true;
}

void RunReports::WriteReports() {
  const std::span<const uint8_t> code(code_);
  RunReportInput input;
  input.code = code;
  input.counts = &*counts_;
  input.command = options_.applet;

  // The assembler source, where zxasm's map beside the applet is this
  // code's; else the disassembly of the file as it was run.
  const std::string mapPath = LineMapPathFor(options_.applet);
  std::string problem;
  std::optional<LineMap> map;
  if (std::filesystem::exists(mapPath)) map = ReadLineMap(mapPath, &problem);
  if (map && map->Matches(code)) {
    input.source.path = Absolute(ResolveMapSource(mapPath, *map));
    input.source.entries = map->entries;
  } else {
    const std::vector<uint8_t> file = ReadWhole(options_.applet);
    // The size is tested first so that the comparison cannot read past the end of a shorter file;
    // bytes after the code are allowed.
    const bool same = file.size() >= kHeaderSize + code.size() &&
                      std::equal(code.begin(), code.end(), file.begin() + kHeaderSize);
    if (same) {
      assembler::Disassembly disassembly = assembler::DisassembleWithLines(file);
      // With both reports asked for, coverage decides the folder: out/c.info and applet a/demo.x
      // give out/demo.zxdis.
      const std::string& beside = !options_.coverage.empty() ? options_.coverage : options_.profile;
      const std::filesystem::path where =
          std::filesystem::path(Absolute(beside)).parent_path() /
          (std::filesystem::path(options_.applet).stem().string() + ".zxdis");
      ReportFile source;
      std::string error;
      if (source.Create(where.string(), "disassembly", &error)) {
        source.Append(disassembly.text);
        if (!source.Close(&error)) err_.Write("zxshell: " + error + "\n");
      } else {
        err_.Write("zxshell: " + error + "\n");
      }
      input.source.path = where.string();
      input.source.entries = std::move(disassembly.lines);
    } else {
      input.source.path = "(the applet changed while it ran)";
    }
  }
  if (profile_.open()) Write(profile_, CallgrindProfile(input));
  if (coverage_.open()) Write(coverage_, LcovTracefile(input, TestName(options_.applet)));
}

}  // namespace zx
