// Where this program's parts are: beside the running program in a build
// folder, or in the folders of an installation (bin/zxshell,
// libexec/zxshell/zxshell-window, share/zxshell/sounds).
#pragma once

#include <string>

namespace zx {

// The folder of the running program (zxshell, zxshell-window, a test).
std::string ProgramFolder();

// zxshell, the console-capable launcher that runs an applet: ZXSHELL in
// the environment when it names a program, else the one beside the
// running program or in the installation's bin; empty when there is none.
std::string ShellProgram();

// The folder of the shell's sound files: beside the running program in
// `sounds` (a build folder) or in the installation's share/zxshell/sounds;
// empty when neither holds them.
std::string InstalledSoundFolder();

}  // namespace zx
