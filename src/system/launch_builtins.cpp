// Launching, timed starts, recent documents and shortcuts: exec, runapptime,
// recentdoc and shortcut. Every file they name is a path of the device
// folder; what they start is started by argument vector, never by a shell
// command line. Each call writes one line to the debug log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "device/device_folder.h"
#include "system/command_line.h"
#include "system/shortcut.h"
#include "system/system.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"
#include "vm/value.h"

namespace zx {
namespace {

// The device's buffers: each text is cut to this many characters.
constexpr size_t kVerbLimit = 9;
constexpr size_t kFileLimit = 255;
constexpr size_t kParamsLimit = 1023;
// A shortcut's target: the file and the parameters, quoted and with a blank.
constexpr size_t kTargetLimit = kFileLimit + 3 + kParamsLimit;
// The largest shortcut file that is read; one line of text.
constexpr size_t kShortcutFileLimit = 8192;
// Shortcuts to shortcuts are followed this far, and no farther (a loop).
constexpr int kShortcutDepth = 8;
constexpr uint32_t kAppletMagic = 1975;

// A text as one line of the debug log, quoted: quotes, backslashes and
// control characters escaped.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : ToUtf8(text)) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::u16string_view Cut(std::u16string_view text, size_t limit) {
  return text.substr(0, limit);
}

bool IsVerb(std::u16string_view verb, std::u16string_view name) {
  return SameDeviceName(verb, name);
}

enum class Kind { Applet, Program, Document };

// What a device path leads to, shortcuts followed.
struct Target {
  Kind kind = Kind::Document;
  bool folder = false;  // a folder, which only the desktop's opener opens
  bool script = false;  // a program that starts with "#!"
  Fd file;              // the file, open for reading (not for a folder)
  Fd parent;            // the folder that holds it
  std::string hostPath;
  std::u16string params;
};

std::optional<Target> Resolve(const DeviceFolder& folder, std::u16string file,
                              std::u16string params, std::string* why) {
  for (int depth = 0; depth <= kShortcutDepth; ++depth) {
    std::optional<DeviceFolder::Place> place = folder.Locate(file);
    if (!place) {
      *why = errno == EACCES ? "outside the device folder" : std::strerror(errno);
      return std::nullopt;
    }
    struct stat st;
    if (!place->found || !folder.Stat(*place, &st)) {
      *why = "no such file";
      return std::nullopt;
    }
    Target t;
    t.hostPath = folder.HostPath(*place);
    t.parent = Fd(folder.OpenParent(*place));
    t.params = std::move(params);
    if (S_ISDIR(st.st_mode)) {
      t.folder = true;
      return t;
    }
    t.file = Fd(folder.Open(*place, O_RDONLY | O_CLOEXEC));
    if (!t.file.valid()) {
      *why = std::strerror(errno);
      return std::nullopt;
    }
    char head[kShortcutFileLimit + 1];
    ssize_t n = ::pread(t.file.get(), head, sizeof head, 0);
    if (n < 0) {
      *why = std::strerror(errno);
      return std::nullopt;
    }
    std::string_view bytes(head, static_cast<size_t>(n));
    if (IsShortcutName(FromUtf8(place->name()))) {
      std::optional<std::u16string> target =
          bytes.size() <= kShortcutFileLimit ? ReadShortcut(bytes) : std::nullopt;
      if (!target) {
        *why = "not a shortcut";
        return std::nullopt;
      }
      ShortcutTarget split = SplitTarget(*target);
      file = std::move(split.file);
      params = t.params.empty()       ? split.params
               : split.params.empty() ? t.params
                                      : split.params + u" " + t.params;
      continue;
    }
    uint32_t magic = 0;
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
      magic |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    if (bytes.size() >= 4 && magic == kAppletMagic) {
      t.kind = Kind::Applet;
    } else if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
      t.kind = Kind::Program;
      t.script = bytes.starts_with("#!");
    }
    return t;
  }
  *why = "shortcuts lead too far";
  return std::nullopt;
}

// zxshell with this run's settings, running the applet.
std::optional<HostProgram> AppletProgram(const LaunchSettings& s, const Target& t,
                                         std::string* why) {
  if (s.shell.empty()) {
    *why = "no zxshell to run it";
    return std::nullopt;
  }
  HostProgram p;
  p.path = s.shell;
  p.args.push_back(s.shell);
  p.args.insert(p.args.end(), s.options.begin(), s.options.end());
  p.args.push_back("--");
  p.args.push_back(t.hostPath);
  return p;
}

HostProgram OpenerProgram(const Target& t) {
  HostProgram p;
  p.path = "xdg-open";
  p.args = {"xdg-open", t.hostPath};
  return p;
}

// The program itself, in its own folder, with its parameters split as the
// device's programs split them.
HostProgram ProgramOf(const Target& t) {
  HostProgram p;
  p.path = t.hostPath;
  p.file = t.file.get();
  p.script = t.script;
  p.folder = t.parent.get();
  p.args.push_back(t.hostPath);
  for (const std::u16string& a : SplitCommandLine(t.params)) p.args.push_back(ToUtf8(a));
  return p;
}

int Launch(BuiltinCall& call, std::u16string_view verb, std::u16string_view file,
           std::u16string_view params, std::string* why) {
  System& system = SystemOf(call);
  std::optional<Target> t =
      Resolve(DeviceFolderOf(call), std::u16string(file), std::u16string(params), why);
  if (!t) return 0;
  bool opens = verb.empty() || IsVerb(verb, u"open") || (t->folder && IsVerb(verb, u"explore"));
  if (!opens) {
    *why = "no such verb for it";
    return 0;
  }
  int error = 0;
  if (t->folder || t->kind == Kind::Document) {
    error = system.ui->StartProgram(OpenerProgram(*t), call.stopFd());
  } else if (t->kind == Kind::Applet) {
    std::optional<HostProgram> p = AppletProgram(system.launch, *t, why);
    if (!p) return 0;
    error = system.ui->StartProgram(*p, call.stopFd());
  } else {
    error = system.ui->StartProgram(ProgramOf(*t), call.stopFd());
    // Marked executable, yet no program (a text on a file system that marks
    // every file so): a document after all.
    if (error == ENOEXEC) error = system.ui->StartProgram(OpenerProgram(*t), call.stopFd());
  }
  if (error) *why = std::strerror(error);
  return error == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- timed start

int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a scheduler that refused said, for the debug log: its exit code and
// the first line it wrote, or why it did not run.
std::string Answer(int code, const std::string& said) {
  std::string line = said.substr(0, said.find('\n'));
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  if (code < 0) return line.empty() ? "no answer" : line;
  return "exit " + std::to_string(code) + (line.empty() ? "" : ": " + line);
}

// The schedulers, in turn: a user timer of the service manager, else at.
// 1 when one took the program.
int Schedule(BuiltinCall& call, const HostProgram& program, const std::string& folder,
             const struct tm& when, std::string* how) {
  SystemUi& ui = *SystemOf(call).ui;
  char calendar[64], stamp[32];
  std::snprintf(calendar, sizeof calendar, "%04d-%02d-%02d %02d:%02d:%02d", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d.%02d", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string said;

  HostProgram timer;
  timer.path = "systemd-run";
  timer.args = {"systemd-run",
                "--user",
                "--quiet",
                "--collect",
                std::string("--on-calendar=") + calendar,
                "--timer-property=AccuracySec=1s"};
  // The service manager's programs do not have this shell's display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"})
    if (const char* value = std::getenv(name))
      timer.args.push_back(std::string("--setenv=") + name + "=" + value);
  if (!folder.empty()) timer.args.push_back("--working-directory=" + folder);
  timer.args.push_back("--");
  timer.args.insert(timer.args.end(), program.args.begin(), program.args.end());
  int code = ui.RunProgram(timer, "", call.stopFd(), &said);
  if (code == 0) {
    *how = "systemd-run";
    return 1;
  }
  std::string first = "systemd-run: " + Answer(code, said);

  // at runs its jobs with the shell: the job is one exec of the program,
  // every word quoted.
  std::string job;
  if (!folder.empty()) job += "cd " + ShellQuoted(folder) + " || exit 1\n";
  job += "exec";
  for (const std::string& a : program.args) job += " " + ShellQuoted(a);
  job += " </dev/null\n";
  HostProgram at;
  at.path = "at";
  at.args = {"at", "-t", stamp};
  code = ui.RunProgram(at, job, call.stopFd(), &said);
  if (code == 0) {
    *how = "at";
    return 1;
  }
  *how = first + "; at: " + Answer(code, said);
  return 0;
}

}  // namespace

void Bi_exec(BuiltinCall& call) {
  std::u16string_view verb = Cut(call.Text(0), kVerbLimit);
  std::u16string_view file = Cut(call.Text(1), kFileLimit);
  std::u16string_view params = Cut(call.Text(2), kParamsLimit);
  std::string why;
  int result = Launch(call, verb, file, params, &why);
  call.log().WriteUtf8("exec: " + Quoted(verb) + " " + Quoted(file) + " " + Quoted(params) +
                       " -> " + std::to_string(result) + (why.empty() ? "" : " (" + why + ")") +
                       "\n");
  call.ReturnInt(result);
}

// The time is this year's, with the current second; a time that has
// passed, or that the calendar does not have, starts nothing.
void Bi_runapptime(BuiltinCall& call) {
  std::u16string_view app = call.Text(0);
  int month = static_cast<uint16_t>(call.Int(1)), day = static_cast<uint16_t>(call.Int(2)),
      hour = static_cast<uint16_t>(call.Int(3)), minute = static_cast<uint16_t>(call.Int(4));
  time_t now = std::time(nullptr);
  struct tm when;
  localtime_r(&now, &when);
  int year = when.tm_year + 1900;
  char shown[48];
  std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, when.tm_sec);
  std::string why;
  int result = 0;
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 || minute > 59) {
    why = "no such time";
  } else {
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_isdst = -1;
    struct tm check = when;
    if (std::mktime(&check) <= now) {
      why = "that time has passed";
    } else {
      System& system = SystemOf(call);
      std::optional<Target> t =
          Resolve(DeviceFolderOf(call), std::u16string(app), std::u16string(), &why);
      std::optional<HostProgram> program;
      std::string folder;
      if (t && t->kind == Kind::Applet) {
        program = AppletProgram(system.launch, *t, &why);
      } else if (t && t->kind == Kind::Program && !t->folder) {
        program = ProgramOf(*t);
        size_t slash = t->hostPath.find_last_of('/');
        folder = t->hostPath.substr(0, slash ? slash : 1);
      } else if (t) {
        why = "not a program";
      }
      if (program) result = Schedule(call, *program, folder, when, &why);
    }
  }
  call.log().WriteUtf8("runapptime: " + Quoted(app) + " " + shown + " -> " +
                       std::to_string(result) + (why.empty() ? "" : " (" + why + ")") + "\n");
  call.ReturnInt(result);
}

// The device cleared its whole list for a null path; the desktop's list is
// every program's, so a null or empty path adds nothing and clears nothing.
void Bi_recentdoc(BuiltinCall& call) {
  std::u16string_view path = call.Text(0);
  std::string why;
  const DeviceFolder& folder = DeviceFolderOf(call);
  std::optional<DeviceFolder::Place> place = path.empty() ? std::nullopt : folder.Locate(path);
  struct stat st;
  if (path.empty()) {
    why = "no file";
  } else if (!place) {
    why = errno == EACCES ? "outside the device folder" : std::strerror(errno);
  } else if (!place->found || !folder.Stat(*place, &st)) {
    why = "no such file";
  } else {
    System& system = SystemOf(call);
    why = system.ui->AddRecentFile(system.launch.recentFiles, folder.HostPath(*place),
                                   call.stopToken());
  }
  call.log().WriteUtf8("recentdoc: " + Quoted(path) + " -> " + (why.empty() ? "added" : why) +
                       "\n");
}

// A new shortcut file, never one over an existing file.
void Bi_shortcut(BuiltinCall& call) {
  if (call.IsNullText(0)) {
    call.ReturnInt(0);
    return;
  }
  std::u16string_view name = call.Text(0), target = call.Text(1);
  const DeviceFolder& folder = DeviceFolderOf(call);
  std::string why;
  std::optional<DeviceFolder::Place> place = folder.Locate(name);
  if (!place) {
    why = errno == EACCES ? "outside the device folder" : std::strerror(errno);
  } else if (place->found) {
    why = "the file exists";
  } else if (place->folderOnly || place->isRoot()) {
    why = "no file name";
  } else if (target.empty() || target.size() > kTargetLimit) {
    why = target.empty() ? "no target" : "target too long";
  } else {
    Fd parent(folder.OpenParent(*place));
    std::string fileName(place->name());
    Fd file(parent.valid() ? ::openat(parent.get(), fileName.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
                           : -1);
    if (!file.valid()) {
      why = std::strerror(errno);
    } else {
      std::string text = ShortcutText(target);
      size_t at = 0;
      while (at < text.size()) {
        ssize_t n = ::write(file.get(), text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      if (at < text.size() || ::close(file.Release()) != 0) {
        why = std::strerror(errno ? errno : EIO);
        ::unlinkat(parent.get(), fileName.c_str(), 0);
      }
    }
  }
  int result = why.empty() ? 1 : 0;
  call.log().WriteUtf8("shortcut: " + Quoted(name) + " " + Quoted(target) + " -> " +
                       std::to_string(result) + (why.empty() ? "" : " (" + why + ")") + "\n");
  call.ReturnInt(result);
}

}  // namespace zx
