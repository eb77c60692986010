// Where each subsystem's state is found for its builtins: the one place that
// knows the run's Services. A subsystem declares its accessor in its own
// header, so that no builtin needs to see the others.
#include "shell/services.h"

#include <unistd.h>

#include "system/installation.h"
#include "system/recent_files.h"
#include "vm/builtin_call.h"

namespace zx {
namespace {

// An applet launched by this one runs in a shell of its own on the same
// device: the same folder, registry, ports and screen, in the same mode.
LaunchSettings LaunchSettingsOf(const Options& options, const std::string& root,
                                const std::string& registry) {
  LaunchSettings s;
  s.shell = ShellProgram();
  s.recentFiles = RecentFilesPath();
  auto absolute = [](const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
  };
  if (options.console) s.options.push_back("--console");
  s.options.insert(s.options.end(), {"--root", root});
  if (!registry.empty()) s.options.insert(s.options.end(), {"--registry", absolute(registry)});
  for (const auto& [name, device] : options.serial)
    s.options.insert(s.options.end(), {"--serial", name + "=" + device});
  s.options.insert(s.options.end(), {"--screen", std::to_string(options.screenWidth) + "x" +
                                                     std::to_string(options.screenHeight)});
  return s;
}

}  // namespace

void Services::Setup(const Options& options) {
  if (options.seed) lib.random.Seed(*options.seed);
  graphics.canvas.Resize(options.screenWidth, options.screenHeight);
}

bool Services::Prepare(const Options& options, std::string* error) {
  if (!files.folder.SetRoot(options.root)) {
    *error = "cannot open the device folder '" + options.root + "' (--root)";
    return false;
  }
  if (!serial.names.Configure(options.serial, true, error)) return false;
  registry.store.SetPath(options.registry.empty() ? DefaultRegistryPath() : options.registry);
  system.launch = LaunchSettingsOf(options, files.folder.rootPath(), registry.store.path());
  return true;
}

Console& ConsoleOf(BuiltinCall& call) {
  return call.services().console;
}
Controls& ControlsOf(BuiltinCall& call) {
  return call.services().controls;
}
Files& FilesOf(BuiltinCall& call) {
  return call.services().files;
}
Graphics& GraphicsOf(BuiltinCall& call) {
  return call.services().graphics;
}
Input& InputOf(BuiltinCall& call) {
  return call.services().input;
}
Lib& LibOf(BuiltinCall& call) {
  return call.services().lib;
}
Registry& RegistryOf(BuiltinCall& call) {
  return call.services().registry;
}
Serial& SerialOf(BuiltinCall& call) {
  return call.services().serial;
}
System& SystemOf(BuiltinCall& call) {
  return call.services().system;
}
const DeviceFolder& DeviceFolderOf(BuiltinCall& call) {
  return call.services().files.folder;
}

}  // namespace zx
