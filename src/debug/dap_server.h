// The Debug Adapter Protocol's side of a session: one client, one applet.
// It reads requests on a thread of its own, answers them from the applet
// file (Program) and the debugger (Debugger), and sends the events: the
// stops, the applet's output, the run's end.
//
// The shell's side (shell/dap_session) gives it what the protocol cannot
// know: how launch arguments become a run of the shell (LaunchHandler),
// and how the shell is closed (the close protocol, on disconnect).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "debug/dap_channel.h"
#include "debug/debugger.h"
#include "debug/program.h"

namespace zx::debug {

// What a launch request asks for, as far as the protocol takes it apart.
struct LaunchSetup {
  std::string program;  // the applet file's path, as the shell will open it
  bool noDebug = false;
};
// Checks a launch's arguments and keeps what the shell needs of them;
// returns the message of a launch that cannot be run, or nothing.
using LaunchHandler =
    std::function<std::optional<std::string>(const nlohmann::json& arguments, LaunchSetup* setup)>;

class DapServer final : public DebuggerEvents {
 public:
  DapServer(DapChannel& channel, LaunchHandler launch, std::function<void()> close);
  ~DapServer() override;
  DapServer(const DapServer&) = delete;
  DapServer& operator=(const DapServer&) = delete;

  // Starts reading requests.
  void Start();
  // Waits for a launch that was accepted (true) or for the session's end
  // before one (false).
  bool WaitForLaunch();
  // The run's observer after the launch; null for a run without debugging.
  Debugger* debugger() { return debugger_.get(); }
  // The applet's output (any thread): "stdout", "stderr" or "console".
  void Output(const std::string& category, std::string_view text);
  // The shell has ended with this exit code: `exited`, then `terminated`.
  void ShellEnded(int exitCode);
  // Waits up to `patience` for the client to disconnect or go away.
  void WaitForDisconnect(std::chrono::milliseconds patience);

  // ---- DebuggerEvents (applet thread) ----
  void Stopped(const StopEvent& event) override;

 private:
  using json = nlohmann::json;
  void ReadRequests();
  void Handle(const json& request);
  void Respond(const json& request, bool success, json body = nullptr,
               const std::string& message = "");
  void Event(const std::string& name, json body = nullptr);
  void SendJson(json message);

  // The requests, each answering its own (false with a message when it
  // cannot be done).
  json Initialize(const json& args);
  json Launch(const json& args);
  json SetBreakpoints(const json& args);
  json SetInstructionBreakpoints(const json& args);
  json SetFunctionBreakpoints(const json& args);
  json StackTrace(const json& args);
  json Scopes(const json& args);
  json Variables(const json& args);
  json SetVariable(const json& args);
  json Evaluate(const json& args);
  json Disassemble(const json& args);
  json ReadMemory(const json& args);
  json SourceText(const json& args);
  void Disconnect();

  json SourceOf() const;
  int ClientLine(int line) const { return line - 1 + lineBase_; }
  int OwnLine(int line) const { return line - lineBase_ + 1; }
  Debugger& StoppedDebugger();

  DapChannel& channel_;
  LaunchHandler launch_;
  std::function<void()> close_;
  std::atomic<int64_t> seq_{1};
  int lineBase_ = 1;
  std::optional<Program> program_;
  std::unique_ptr<Debugger> debugger_;
  int nextBreakpointId_ = 1;
  std::thread reader_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool launched_ = false;
  bool ended_ = false;  // the client disconnected or went away
};

}  // namespace zx::debug
