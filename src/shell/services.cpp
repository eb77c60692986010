// Where each subsystem's state is found for its builtins: the one place that
// knows the run's Services. A subsystem declares its accessor in its own
// header, so that no builtin needs to see the others.
#include "shell/services.h"

#include "vm/builtin_call.h"

namespace zx {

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
