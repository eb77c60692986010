// The registry subsystem: the device's registry as a SQLite database on the
// host (RegistryStore). It needs nothing of the window system, so it has no
// interface to a presentation: the database is the host's in every mode,
// and the tests run it for real.
#pragma once

#include <string>

#include "registry/registry_store.h"

namespace zx {

class BuiltinCall;

struct Registry {
  RegistryStore store;
};

// The run's registry state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Registry& RegistryOf(BuiltinCall& call);

// The database of a shell started without --registry: a per-user file in
// the runtime directory, lost at log-out as the device's volatile keys were
// lost at reset; in the cache directory where there is no runtime
// directory. The folder is made (mode 0700) when missing; empty when
// there is no place for it.
std::string DefaultRegistryPath();

}  // namespace zx
