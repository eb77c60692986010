// The files subsystem: the device's file system and, to come, the file
// handles, the whole-file and file-system builtins and the file dialogs
// (Parts 4.1, 4.2).
#pragma once

#include "files/device_folder.h"

namespace zx {

struct Files {
  DeviceFolder folder;  // --root
};

}  // namespace zx
