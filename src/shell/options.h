// The command line of zxshell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zx {

struct Options {
  bool console = false;
  int screenWidth = 640;
  int screenHeight = 240;
  int zoom = 1;
  std::string root;  // empty: the current directory
  std::string registry;
  std::vector<std::pair<std::string, std::string>> serial;  // port name, device
  std::string script;
  std::string screenshot;
  std::string debugLog;
  bool trace = false;
  std::optional<uint32_t> seed;
  uint64_t heapLimitMb = 256;
  bool help = false;
  bool version = false;
  std::string applet;  // the words after the options joined by single blanks
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success; one line naming the bad option
};

ParseResult ParseOptions(const std::vector<std::string>& args);
const char* UsageText();
const char* VersionText();

}  // namespace zx
