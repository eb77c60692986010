/*
 * Answers a debugging client's JSON requests about one applet. A reader thread takes message
 * bodies from the channel and gives each request to Handle, which picks a function by the command
 * and sends its result as the response, or a thrown Refusal as a failed one. A launch loads the
 * program and, unless the setup says noDebug, makes the Debugger that breakpoints, steps and looks
 * into the stopped machine go through. mutex_ guards launched_ and ended_, which other threads
 * wait on. Scopes and arrays are known to the client by numbers computed from indexes, so no table
 * of handles is kept.
 */
#include "debug/dap_server.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "debug/inspect.h"
#include "vm/builtin_table.h"
#include "vm/opcodes.h"

namespace zx::debug {
namespace {

using json = nlohmann::json;

constexpr int kThreadId = 1;
// The client sends this number back in a source request to get the listing. It must not be 0,
// which stands for no reference.
constexpr int kDisassemblyReference = 1;
constexpr const char* kRuntimeErrorFilter = "runtime-error";

// variablesReference numbers, valid while the applet stays stopped: a
// frame's scope, or a global array.
enum Scope : int64_t { kArguments, kLocals, kGlobals, kStack, kRegisters, kScopeCount };
// Frame indexes stay below this, so that the references of frames end just before those of arrays:
// the last one for a frame is 1 + 999999 * 5 + 4 = 5000000, and kArrayBase is 5000001.
constexpr int64_t kLargestFrames = 1'000'000;
constexpr int64_t kArrayBase = kScopeCount * kLargestFrames + 1;
// Indexed by Scope, as is kScopeHints: a new scope goes before kScopeCount and needs its entry at
// the same place in both tables.
constexpr const char* kScopeNames[] = {"Arguments", "Locals", "Globals", "Stack", "Registers"};
constexpr const char* kScopeHints[] = {"arguments", "locals", "globals", "stack", "registers"};
// The 1 keeps references away from 0, which tells the client that a value has nothing to open.
// Scope kGlobals of frame 2 gives 1 + 2 * 5 + 2 = 13; Variables and SetVariable take it apart as
// (13 - 1) / 5 = 2 and (13 - 1) % 5 = 2, so all three must change together.
int64_t ScopeReference(int64_t frame, Scope scope) {
  return 1 + frame * kScopeCount + scope;
}

std::string Hex(uint64_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(offset));
  return text;
}

// "0x14" or "20"; nothing for anything else.
std::optional<int64_t> ParseReference(const std::string& text) {
  try {
    size_t used = 0;
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    long long value = std::stoll(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
    // stoll stops quietly at the first character that is no digit, so the whole text must have
    // been used: for "0x14", used is 2 and so is 4 - 2, while "14h" uses 2 of 3 and is refused. A
    // minus sign passes, so callers check the range themselves.
    if (used != text.size() - (hex ? 2 : 0)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Three bytes make 24 bits and so four digits; a short last group is filled with zero bits and
// marked with '='. The single byte 0x4D gives n = 0x4D0000, whose first two digits are 19 and 16,
// so the result is "TQ==".
std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) n |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// A request that cannot be done: its message goes back as the response's.
struct Refusal {
  std::string message;
};

// The protocol's numbers as this side takes them: whole, and bounded so
// that no sum or difference of two can overflow.
constexpr int64_t kLargestNumber = int64_t{1} << 40;
// A null counts as absent. The contains test has to come before the lookup, because operator[] on
// a const json must not be used with a key that is not there. Without a fallback the field is
// required, and its absence refuses the request.
int64_t Integer(const json& object, const char* key, std::optional<int64_t> fallback) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) {
    if (fallback) return *fallback;
    throw Refusal{std::string("'") + key + "' is missing"};
  }
  const json& value = object[key];
  if (!value.is_number_integer())
    throw Refusal{std::string("'") + key + "' must be a whole number"};
  // Taken as unsigned and bounded before the cast: a number above INT64_MAX read as signed would
  // turn negative and end at the wrong limit.
  if (value.is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), kLargestNumber));
  return std::clamp<int64_t>(value.get<int64_t>(), -kLargestNumber, kLargestNumber);
}

const char* ReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Entry:
      return "entry";
    case StopReason::Breakpoint:
      return "breakpoint";
    case StopReason::InstructionBreakpoint:
      return "instruction breakpoint";
    case StopReason::FunctionBreakpoint:
      return "function breakpoint";
    case StopReason::Step:
      return "step";
    case StopReason::Pause:
      return "pause";
    case StopReason::Exception:
      return "exception";
  }
  return "pause";
}

// equivalent compares the files themselves and so sees through links, but it fails when a file is
// missing. Then the normalized absolute paths decide, so that "/a/./b" still matches "/a/b".
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::absolute(a, error).lexically_normal() ==
         std::filesystem::absolute(b, error).lexically_normal();
}

// evaluateName is the expression the client can send to Evaluate for this value. A caller that
// shows a shorter name must change only "name" afterwards, as Variables does for array elements.
json Variable(const std::string& name, const ShownValue& shown, int64_t reference = 0) {
  return {{"name", name},
          {"value", shown.value},
          {"type", shown.type},
          {"variablesReference", reference},
          {"evaluateName", name}};
}

}  // namespace

DapServer::DapServer(DapChannel& channel, LaunchHandler launch, std::function<void()> close)
    : channel_(channel), launch_(std::move(launch)), close_(std::move(close)) {}

DapServer::~DapServer() {
  // The wake has to come before the join, as the reader may be blocked in Read for good. If no
  // disconnect came before, the woken reader still calls close_ on its way out, so what that
  // callback uses must be alive here.
  channel_.Wake();
  if (reader_.joinable()) reader_.join();
}

void DapServer::Start() {
  reader_ = std::thread([this] { ReadRequests(); });
}

// False means that the session ended, even when a launch had come before that. A refused launch
// does not end the wait.
bool DapServer::WaitForLaunch() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return launched_ || ended_; });
  return launched_ && !ended_;
}

void DapServer::WaitForDisconnect(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  // Returns alike after the end of the session and when the patience runs out; the caller is not
  // told which.
  changed_.wait_for(lock, patience, [&] { return ended_; });
}

void DapServer::ReadRequests() {
  for (;;) {
    std::string problem;
    std::optional<std::string> body = channel_.Read(&problem);
    if (!body) break;
    // With exceptions turned off, bad JSON gives a discarded value, so that one unreadable body
    // costs an output event and not the session.
    json request = json::parse(*body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
      Event("output",
            {{"category", "console"}, {"output", "zxshell: a message that is no JSON object\n"}});
      continue;
    }
    Handle(request);
  }
  // The client went away without a word: the shell closes as on disconnect.
  {
    std::lock_guard lock(mutex_);
    // ended_ is tested and set under the lock both here and in Disconnect, so close_ runs once,
    // whether the session ends by a request, by the end of input or by both in turn. The callback
    // itself runs without the lock and may therefore wait for a thread that needs mutex_.
    if (ended_) return;
    ended_ = true;
  }
  changed_.notify_all();
  if (close_) close_();
}

void DapServer::SendJson(json message) {
  // Responses and events draw their numbers from one counter.
  message["seq"] = seq_.fetch_add(1);
  // The applet's texts may hold anything: what is no UTF-8 is replaced.
  channel_.Send(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A request without a usable seq or command still gets its response, with 0 or an empty name in
// their place. A null body leaves the field out, which is how Launch and the refusals answer.
void DapServer::Respond(const json& request, bool success, json body, const std::string& message) {
  const json seq =
      request.contains("seq") && request["seq"].is_number_integer() ? request["seq"] : json(0);
  const json command =
      request.contains("command") && request["command"].is_string() ? request["command"] : json("");
  json response = {
      {"type", "response"}, {"request_seq", seq}, {"success", success}, {"command", command}};
  if (!body.is_null()) response["body"] = std::move(body);
  if (!message.empty()) response["message"] = message;
  SendJson(std::move(response));
}

void DapServer::Event(const std::string& name, json body) {
  json event = {{"type", "event"}, {"event", name}};
  if (!body.is_null()) event["body"] = std::move(body);
  SendJson(std::move(event));
}

void DapServer::Output(const std::string& category, std::string_view text) {
  Event("output", {{"category", category}, {"output", std::string(text)}});
}

void DapServer::ShellEnded(int exitCode) {
  Event("exited", {{"exitCode", exitCode}});
  // Comes after the exit code, because it tells the client that the debugging is over.
  Event("terminated");
}

void DapServer::Stopped(const StopEvent& event) {
  json body = {
      {"reason", ReasonName(event.reason)}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
  if (!event.text.empty()) {
    body["text"] = event.text;
    body["description"] = event.text;
  }
  if (!event.breakpointIds.empty()) body["hitBreakpointIds"] = event.breakpointIds;
  Event("stopped", std::move(body));
}

// Refuses both when there is no debugger, before a launch or under noDebug, and while the applet
// runs. Frames and slots change with each instruction, so handlers that read them call this first.
Debugger& DapServer::StoppedDebugger() {
  if (!debugger_ || !debugger_->stopped()) throw Refusal{"the applet is not stopped"};
  return *debugger_;
}

void DapServer::Handle(const json& request) {
  const std::string command = request.contains("command") && request["command"].is_string()
                                  ? request["command"].get<std::string>()
                                  : std::string();
  const json args = request.contains("arguments") && request["arguments"].is_object()
                        ? request["arguments"]
                        : json::object();
  // A handler's result is computed before Respond is entered. When the handler throws, no response
  // has gone out yet, and the catch clause below sends the one that the request gets.
  try {
    if (command == "initialize") {
      Respond(request, true, Initialize(args));
    } else if (command == "launch") {
      // The order counts: the launch may still be refused, so it runs before the response. The
      // initialized event then invites the client to send its breakpoints, which need the loaded
      // program_, and only after that is the thread in WaitForLaunch let go.
      json body = Launch(args);
      Respond(request, true, std::move(body));
      Event("initialized");
      {
        std::lock_guard lock(mutex_);
        launched_ = true;
      }
      changed_.notify_all();
    } else if (command == "setBreakpoints") {
      Respond(request, true, SetBreakpoints(args));
    } else if (command == "setInstructionBreakpoints") {
      Respond(request, true, SetInstructionBreakpoints(args));
    } else if (command == "setFunctionBreakpoints") {
      Respond(request, true, SetFunctionBreakpoints(args));
    } else if (command == "setExceptionBreakpoints") {
      // The request carries the whole set of filters, so a list without this one switches the stop
      // off again.
      bool errors = false;
      for (const json& filter : args.value("filters", json::array()))
        errors = errors || (filter.is_string() && filter.get<std::string>() == kRuntimeErrorFilter);
      if (debugger_) debugger_->SetBreakOnErrors(errors);
      Respond(request, true);
    } else if (command == "configurationDone") {
      if (debugger_) debugger_->ConfigurationDone();
      Respond(request, true);
    } else if (command == "threads") {
      // The innermost braces are pairs, the next ones an object, and the ones around that an array
      // of one thread. Taking a level away would send an object where the client expects a list.
      Respond(request, true, {{"threads", {{{"id", kThreadId}, {"name", "applet"}}}}});
    } else if (command == "stackTrace") {
      Respond(request, true, StackTrace(args));
    } else if (command == "scopes") {
      Respond(request, true, Scopes(args));
    } else if (command == "variables") {
      Respond(request, true, Variables(args));
    } else if (command == "setVariable") {
      Respond(request, true, SetVariable(args));
    } else if (command == "evaluate") {
      Respond(request, true, Evaluate(args));
    } else if (command == "continue") {
      // Answered before the applet runs on, so that a stopped event from the next breakpoint
      // cannot reach the client ahead of this response.
      Respond(request, true, {{"allThreadsContinued", true}});
      if (debugger_) debugger_->Continue();
    } else if (command == "next" || command == "stepIn" || command == "stepOut") {
      // Any other granularity, and an absent one, steps by line.
      const Granularity granularity = args.value("granularity", "") == "instruction"
                                          ? Granularity::Instruction
                                          : Granularity::Line;
      const StepKind kind = command == "next"     ? StepKind::Over
                            : command == "stepIn" ? StepKind::In
                                                  : StepKind::Out;
      // Called for its refusal alone, ahead of the response, so that a step of a running applet is
      // answered once and as failed. The response then goes out before the step starts, for the
      // same reason as with "continue".
      StoppedDebugger();
      Respond(request, true);
      debugger_->Step(kind, granularity);
    } else if (command == "pause") {
      if (debugger_) debugger_->Pause();
      Respond(request, true);
    } else if (command == "disassemble") {
      Respond(request, true, Disassemble(args));
    } else if (command == "readMemory") {
      Respond(request, true, ReadMemory(args));
    } else if (command == "source") {
      Respond(request, true, SourceText(args));
    } else if (command == "disconnect" || command == "terminate") {
      // The answer goes first, since close_ starts the shell's closing and the client may not be
      // reachable after it.
      Respond(request, true);
      Disconnect();
    } else {
      Respond(request, false, nullptr, "'" + command + "' is not a request of this debugger");
    }
  } catch (const Refusal& refusal) {
    Respond(request, false, nullptr, refusal.message);
  } catch (const json::exception& error) {
    // A field of the wrong type: the request is refused, nothing else.
    Respond(request, false, nullptr, std::string("bad arguments: ") + error.what());
  }
}

void DapServer::Disconnect() {
  {
    std::lock_guard lock(mutex_);
    // A second disconnect or terminate still gets its response but does not call close_ again.
    if (ended_) return;
    ended_ = true;
  }
  changed_.notify_all();
  if (close_) close_();
}

// ---------------------------------------------------------------- requests

DapServer::json DapServer::Initialize(const json& args) {
  // The client says here whether its lines count from 0 or 1, with 1 when it says nothing.
  // StackTrace also sends this base as the column, meaning the first one.
  lineBase_ = args.value("linesStartAt1", true) ? 1 : 0;
  return {{"supportsConfigurationDoneRequest", true},
          {"supportsFunctionBreakpoints", true},
          {"supportsInstructionBreakpoints", true},
          {"supportsSteppingGranularity", true},
          {"supportsDisassembleRequest", true},
          {"supportsReadMemoryRequest", true},
          {"supportsSetVariable", true},
          {"supportsEvaluateForHovers", true},
          {"supportsTerminateRequest", true},
          {"exceptionBreakpointFilters",
           {{{"filter", kRuntimeErrorFilter},
             {"label", "Run-time errors"},
             {"description", "Stop before a run-time error's ALERT box"},
             {"default", false}}}}};
}

DapServer::json DapServer::Launch(const json& args) {
  // program_ stays null when the handler refuses or the load fails, so after a failed launch the
  // client may try again; only a loaded program blocks the next one.
  if (program_) throw Refusal{"one session runs one applet"};
  if (!args.contains("program") || !args["program"].is_string())
    throw Refusal{"launch needs 'program', the applet file's path"};
  LaunchSetup setup;
  // The handler fills in setup, or refuses the launch by returning a text, which goes to the
  // client as it is. Nothing has been loaded at that point.
  if (std::optional<std::string> problem = launch_(args, &setup)) throw Refusal{*problem};
  std::string problem;
  program_ = Program::Load(setup.program, &problem);
  if (!program_) throw Refusal{problem};
  // Without debugging, debugger_ stays null for the whole session. Breakpoint requests are then
  // still resolved and answered but set nowhere, and requests for a stopped applet are refused.
  if (!setup.noDebug) {
    debugger_ = std::make_unique<Debugger>(*program_, *this);
    debugger_->SetStopOnEntry(args.value("stopOnEntry", false));
  }
  return nullptr;
}

// Needs a loaded program_. Frames, instructions and instruction breakpoints all take their source
// from here, so that the client sees one and the same document for them.
DapServer::json DapServer::SourceOf() const {
  if (program_->hasSource()) {
    const std::string& path = program_->sourcePath();
    // For a path without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // path becomes the name.
    return {{"name", path.substr(path.find_last_of('/') + 1)}, {"path", path}};
  }
  const std::string& path = program_->path();
  // There is no path to open, so the client has to ask for the text by this reference, which
  // SourceText answers with the disassembly.
  return {{"name", path.substr(path.find_last_of('/') + 1) + " (disassembly)"},
          {"sourceReference", kDisassemblyReference},
          {"presentationHint", "deemphasize"}};
}

DapServer::json DapServer::SetBreakpoints(const json& args) {
  if (!program_) throw Refusal{"launch first"};
  const json source = args.value("source", json::object());
  // Stays null when the client names a source that is neither the applet's own nor its
  // disassembly. The breakpoints are then answered as unverified, not refused as a request.
  const LineMap* lines = nullptr;
  if (source.contains("path") && source["path"].is_string() && program_->hasSource() &&
      SamePath(source["path"].get<std::string>(), program_->sourcePath()))
    lines = &program_->sourceLines();
  else if (Integer(source, "sourceReference", 0) == kDisassemblyReference)
    lines = &program_->disassemblyLines();
  json out = json::array();
  std::vector<CodeBreakpoint> set;
  for (const json& b : args.value("breakpoints", json::array())) {
    // A breakpoint without a line refuses the whole request. The upper bound, half of INT32_MAX,
    // leaves room in an int for converting between the client's line base and the program's.
    const int line = OwnLine(
        static_cast<int>(std::clamp<int64_t>(Integer(b, "line", std::nullopt), 0, INT32_MAX / 2)));
    // Each breakpoint asked for gets its answer at the same place in the list, found or not,
    // because the client matches the two by position. The id goes to the debugger as well and
    // comes back in hitBreakpointIds when the breakpoint is hit.
    json shown = {{"id", nextBreakpointId_++}, {"verified", false}};
    std::optional<LineEntry> at = lines ? lines->FirstAtOrAfter(line) : std::nullopt;
    if (!lines) {
      shown["message"] = "not a source of this applet";
    } else if (!at) {
      shown["message"] = "no instruction on or after this line";
    } else {
      shown["verified"] = true;
      shown["line"] = ClientLine(at->line);
      shown["instructionReference"] = Hex(at->offset);
      shown["source"] = source;
      set.push_back({at->offset, shown["id"].get<int>()});
    }
    out.push_back(std::move(shown));
  }
  if (debugger_) debugger_->SetBreakpoints(BreakpointKind::Source, std::move(set));
  return {{"breakpoints", std::move(out)}};
}

DapServer::json DapServer::SetInstructionBreakpoints(const json& args) {
  if (!program_) throw Refusal{"launch first"};
  json out = json::array();
  std::vector<CodeBreakpoint> set;
  for (const json& b : args.value("breakpoints", json::array())) {
    json shown = {{"id", nextBreakpointId_++}, {"verified", false}};
    std::optional<int64_t> base = ParseReference(b.at("instructionReference").get<std::string>());
    // A reference that does not parse becomes -1 and fails the range test below like any bad
    // offset. Both parts are bounded, so the sum cannot overflow; reference "0x14" with offset -4
    // gives 16.
    const int64_t offset =
        base ? std::clamp(*base, -kLargestNumber, kLargestNumber) + Integer(b, "offset", 0) : -1;
    // The range is tested first, so that the casts to 32 bits lose nothing. An offset inside an
    // instruction is refused too.
    if (offset < 0 || offset > UINT32_MAX ||
        !program_->InstructionAt(static_cast<uint32_t>(offset))) {
      shown["message"] = "not the start of an instruction of the code";
    } else {
      shown["verified"] = true;
      shown["instructionReference"] = Hex(offset);
      shown["line"] = ClientLine(debugger_ ? debugger_->LineOf(static_cast<uint32_t>(offset)) : 1);
      shown["source"] = SourceOf();
      set.push_back({static_cast<uint32_t>(offset), shown["id"].get<int>()});
    }
    out.push_back(std::move(shown));
  }
  if (debugger_) debugger_->SetBreakpoints(BreakpointKind::Instruction, std::move(set));
  return {{"breakpoints", std::move(out)}};
}

DapServer::json DapServer::SetFunctionBreakpoints(const json& args) {
  if (!program_) throw Refusal{"launch first"};
  json out = json::array();
  std::vector<CodeBreakpoint> set;
  const std::span<const uint8_t> code = program_->code();
  for (const json& b : args.value("breakpoints", json::array())) {
    const std::string name = b.at("name").get<std::string>();
    json shown = {{"id", nextBreakpointId_++}, {"verified", false}};
    // An unknown name leaves row empty, which also keeps the loop below from running.
    std::optional<int> row = BuiltinByName(name);
    size_t calls = 0;
    // Every place a call of the row could start, also one that the
    // straight reading of the code does not see.
    for (size_t at = 0; row && at + 1 < code.size(); ++at)
      if (code[at] == static_cast<uint8_t>(Op::CallBI) && code[at + 1] == *row) {
        // All the places share the breakpoint's one id: a builtin called at two offsets puts two
        // entries into the set, and a stop at either is reported to the client as the same
        // breakpoint.
        set.push_back({static_cast<uint32_t>(at), shown["id"].get<int>()});
        ++calls;
      }
    if (!row)
      shown["message"] = "no builtin is named '" + name + "'";
    else if (calls == 0)
      shown["message"] = "the applet never calls " + name;
    else
      shown["verified"] = true;
    out.push_back(std::move(shown));
  }
  if (debugger_) debugger_->SetBreakpoints(BreakpointKind::Function, std::move(set));
  return {{"breakpoints", std::move(out)}};
}

DapServer::json DapServer::StackTrace(const json& args) {
  Debugger& debugger = StoppedDebugger();
  json frames = json::array();
  size_t total = 0;
  const int64_t start = std::max<int64_t>(0, Integer(args, "startFrame", 0));
  // Zero, which is also the value when the field is absent, or a negative number means all frames
  // from start on.
  const int64_t levels = Integer(args, "levels", 0);
  debugger.WithStopped([&](Vm& vm) {
    std::vector<Frame> all = FramesOf(vm.state, *program_);
    total = all.size();
    for (size_t i = static_cast<size_t>(std::min<int64_t>(start, all.size())); i < all.size();
         ++i) {
      if (levels > 0 && static_cast<int64_t>(frames.size()) >= levels) break;
      // Frames past this limit could not be given scope references below kArrayBase, so they are
      // not listed, though totalFrames still counts them.
      if (static_cast<int64_t>(i) >= kLargestFrames) break;
      const Frame& f = all[i];
      // The id is the index in the whole stack, not in the part sent: with startFrame 20 and
      // levels 10 the ids are 20 to 29. Variables, SetVariable and Evaluate use it to find the
      // frame again in a fresh list from FramesOf.
      frames.push_back({{"id", i},
                        {"name", f.name},
                        {"source", SourceOf()},
                        {"line", ClientLine(debugger.LineOf(f.pc))},
                        {"column", lineBase_},
                        {"instructionPointerReference", Hex(f.pc)}});
    }
  });
  return {{"stackFrames", std::move(frames)}, {"totalFrames", total}};
}

DapServer::json DapServer::Scopes(const json& args) {
  StoppedDebugger();
  const int64_t frame = Integer(args, "frameId", std::nullopt);
  // Only the range that keeps references apart is checked here. Whether the stack has such a frame
  // shows when Variables looks it up. Frame 1 gets the references 6 to 10.
  if (frame < 0 || frame >= kLargestFrames) throw Refusal{"no such frame"};
  json scopes = json::array();
  for (int scope = 0; scope < kScopeCount; ++scope)
    scopes.push_back({{"name", kScopeNames[scope]},
                      {"presentationHint", kScopeHints[scope]},
                      {"variablesReference", ScopeReference(frame, static_cast<Scope>(scope))},
                      {"expensive", false}});
  return {{"scopes", std::move(scopes)}};
}

DapServer::json DapServer::Variables(const json& args) {
  Debugger& debugger = StoppedDebugger();
  const int64_t reference = Integer(args, "variablesReference", std::nullopt);
  json out = json::array();
  // Cleared inside the callback and turned into a refusal after WithStopped has returned.
  bool known = true;
  debugger.WithStopped([&](Vm& vm) {
    const VmState& s = vm.state;
    auto slotValue = [&](uint32_t slot) { return ShowValue(s.stack[slot], vm.texts); };
    // Has to be tested before the reference is split into frame and scope, because an array's
    // number would otherwise be read as that of a very high frame. Global 3 has the reference
    // 5000004, and taking kArrayBase away gives 3 again.
    if (reference >= kArrayBase) {
      const int64_t index = reference - kArrayBase;
      const auto& globals = program_->globals();
      if (index >= static_cast<int64_t>(globals.size())) {
        known = false;
        return;
      }
      const GlobalInfo& g = globals[index];
      // Elements that lie past the machine's globals are left out, so a declared array may be
      // shown shorter than its count.
      for (uint32_t e = 0; e < g.count && g.slot + e < s.globalCount; ++e)
        out.push_back(Variable(g.name + "[" + std::to_string(e) + "]",
                               ShowValue(s.globals[g.slot + e], vm.texts)));
      // The prefix goes from the shown name only: element 2 of an array "a" appears as "[2]",
      // while its evaluateName stays "a[2]", which Evaluate understands. SetVariable gets the
      // short form back and parses it.
      for (json& v : out) v["name"] = v["name"].get<std::string>().substr(g.name.size());
      return;
    }
    if (reference < 1) {
      known = false;
      return;
    }
    const int64_t frameIndex = (reference - 1) / kScopeCount;
    const Scope scope = static_cast<Scope>((reference - 1) % kScopeCount);
    std::vector<Frame> frames = FramesOf(s, *program_);
    if (frameIndex >= static_cast<int64_t>(frames.size())) {
      known = false;
      return;
    }
    const Frame& f = frames[frameIndex];
    switch (scope) {
      case kArguments:
        for (uint32_t i = 0; i < f.argumentCount; ++i)
          out.push_back(Variable("arg" + std::to_string(i), slotValue(f.argumentBase + i)));
        break;
      case kLocals:
        for (uint32_t i = f.localsBegin; i < f.localsEnd; ++i)
          out.push_back(Variable("local" + std::to_string(i - f.localsBegin), slotValue(i)));
        break;
      case kGlobals: {
        const auto& globals = program_->globals();
        for (size_t i = 0; i < globals.size(); ++i) {
          const GlobalInfo& g = globals[i];
          if (g.slot >= s.globalCount) break;
          // A count of 0 marks a single value; anything above is an array, which is sent as one
          // line with a reference of its own, so that its elements are fetched only when the
          // client opens it. Its type is taken from the first element.
          if (g.count > 0) {
            ShownValue shown{"array of " + std::to_string(g.count),
                             ShowValue(s.globals[g.slot], vm.texts).type + "[]"};
            out.push_back(Variable(g.name, shown, kArrayBase + static_cast<int64_t>(i)));
          } else {
            out.push_back(Variable(g.name, ShowValue(s.globals[g.slot], vm.texts)));
          }
        }
        break;
      }
      case kStack:
        // The whole stack from slot 0 up to the top, not just the frame's part, so this scope is
        // the same for every frame, as are the globals and registers.
        for (uint32_t i = 0; i < s.stackTop; ++i)
          out.push_back(Variable("[" + std::to_string(i) + "]", slotValue(i)));
        break;
      case kRegisters:
        out.push_back(Variable("pc", {Hex(static_cast<uint32_t>(s.pc)), "code offset"}));
        out.push_back(Variable("return slot", ShowValue(s.returnValue, vm.texts)));
        out.push_back(Variable("frame pointer", {std::to_string(s.framePointer), "int"}));
        out.push_back(Variable("stack top", {std::to_string(s.stackTop), "int"}));
        break;
      default:
        known = false;
    }
  });
  if (!known) throw Refusal{"no such variables"};
  return {{"variables", std::move(out)}};
}

DapServer::json DapServer::SetVariable(const json& args) {
  Debugger& debugger = StoppedDebugger();
  const int64_t reference = Integer(args, "variablesReference", std::nullopt);
  const std::string name = args.at("name").get<std::string>();
  const std::string typed = args.at("value").get<std::string>();
  std::optional<ShownValue> result;
  // The answer when no slot is found. The stack and register scopes have no branch below, so
  // setting something there ends with this text as well.
  std::string problem = "no variable '" + name + "' here";
  debugger.WithStopped([&](Vm& vm) {
    VmState& s = vm.state;
    Value* slot = nullptr;
    // Reads the number from the names that Variables gives out: "local3" with the prefix "local"
    // gives 3. Numbers that do not fit in 32 bits are refused before the cast could wrap them.
    auto numbered = [&](const std::string& prefix) -> std::optional<uint32_t> {
      if (!name.starts_with(prefix)) return std::nullopt;
      std::optional<int64_t> n = ParseReference(name.substr(prefix.size()));
      if (!n || *n < 0 || *n > UINT32_MAX) return std::nullopt;
      return static_cast<uint32_t>(*n);
    };
    if (reference >= kArrayBase) {
      const int64_t index = reference - kArrayBase;
      const auto& globals = program_->globals();
      std::optional<int64_t> element;
      // Only the form "[2]" is taken, as Variables names the elements. Then element, count and
      // slot are each checked before the slot's address is formed.
      if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        element = ParseReference(name.substr(1, name.size() - 2));
      if (index < static_cast<int64_t>(globals.size()) && element && *element >= 0 &&
          *element < globals[index].count &&
          globals[index].slot + static_cast<uint64_t>(*element) < s.globalCount)
        slot = &s.globals[globals[index].slot + *element];
    } else if (reference >= 1) {
      const int64_t frameIndex = (reference - 1) / kScopeCount;
      const Scope scope = static_cast<Scope>((reference - 1) % kScopeCount);
      std::vector<Frame> frames = FramesOf(s, *program_);
      if (frameIndex < static_cast<int64_t>(frames.size())) {
        const Frame& f = frames[frameIndex];
        if (scope == kArguments) {
          if (std::optional<uint32_t> i = numbered("arg"); i && *i < f.argumentCount)
            slot = &s.stack[f.argumentBase + *i];
        } else if (scope == kLocals) {
          // Added in 64 bits: with localsBegin 10 and the number 4294967290, a 32-bit sum would
          // wrap to 4, pass the test and point at a slot that belongs to another part of the
          // stack.
          if (std::optional<uint32_t> i = numbered("local");
              i && uint64_t{f.localsBegin} + *i < f.localsEnd)
            slot = &s.stack[f.localsBegin + *i];
        } else if (scope == kGlobals) {
          const GlobalInfo* g = program_->GlobalNamed(name);
          // An array has no single value to set, so its bare name is refused here; its elements
          // are set through the array's own reference.
          if (g && g->count == 0 && g->slot < s.globalCount) slot = &s.globals[g->slot];
        }
      }
    }
    if (!slot) return;
    // The typed text is read according to the type the slot holds now. A null result gives a
    // refusal that names this type, and the slot is left as it was.
    std::optional<Value> v = ValueFromText(typed, slot->type, vm.texts);
    if (!v) {
      problem = "a " + ShowValue(*slot, vm.texts).type + " cannot be set";
      return;
    }
    Store(*slot, *v, vm.texts);
    // Read back from the slot after the store, so that the client shows what the machine holds and
    // not what was typed.
    result = ShowValue(*slot, vm.texts);
  });
  if (!result) throw Refusal{problem};
  return {{"value", result->value}, {"type", result->type}, {"variablesReference", 0}};
}

DapServer::json DapServer::Evaluate(const json& args) {
  const std::string expression = args.at("expression").get<std::string>();
  if (!debugger_ || !debugger_->stopped()) throw Refusal{"the applet is not stopped"};
  const int64_t frameIndex = Integer(args, "frameId", 0);
  std::optional<json> result;
  debugger_->WithStopped([&](Vm& vm) {
    const VmState& s = vm.state;
    std::string name = expression;
    std::optional<uint32_t> element;
    // Splits off an index: for "score[2]", open is 5, the text between the brackets is "2" and the
    // name becomes "score". An index that is no number ends the search, and the expression is
    // refused.
    if (size_t open = name.find('['); open != std::string::npos && name.back() == ']') {
      std::optional<int64_t> n = ParseReference(name.substr(open + 1, name.size() - open - 2));
      if (!n || *n < 0 || *n > UINT32_MAX) return;
      element = static_cast<uint32_t>(*n);
      name = name.substr(0, open);
    }
    auto answer = [&](const ShownValue& shown, int64_t reference = 0) {
      result =
          json{{"result", shown.value}, {"type", shown.type}, {"variablesReference", reference}};
    };
    const auto& globals = program_->globals();
    // Globals are looked up first, so a global with the name "arg0" hides the argument of that
    // name. They also need no frame, and are found even when frameId fits none.
    for (size_t i = 0; i < globals.size(); ++i) {
      const GlobalInfo& g = globals[i];
      if (g.name != name || g.slot >= s.globalCount) continue;
      if (element) {
        // A single value has the count 0 and is treated here as an array of one, so index 0 is
        // accepted for it and any other refused.
        if (*element < std::max<uint32_t>(g.count, 1) &&
            uint64_t{g.slot} + *element < s.globalCount)
          answer(ShowValue(s.globals[g.slot + *element], vm.texts));
      } else if (g.count > 0) {
        answer({"array of " + std::to_string(g.count),
                ShowValue(s.globals[g.slot], vm.texts).type + "[]"},
               kArrayBase + static_cast<int64_t>(i));
      } else {
        answer(ShowValue(s.globals[g.slot], vm.texts));
      }
      return;
    }
    std::vector<Frame> frames = FramesOf(s, *program_);
    // Arguments and locals are single slots, so an expression with an index that matched no global
    // names nothing.
    if (frameIndex < 0 || frameIndex >= static_cast<int64_t>(frames.size()) || element) return;
    const Frame& f = frames[frameIndex];
    auto numbered = [&](const std::string& prefix) -> std::optional<uint32_t> {
      if (!name.starts_with(prefix)) return std::nullopt;
      std::optional<int64_t> n = ParseReference(name.substr(prefix.size()));
      if (!n || *n < 0 || *n > UINT32_MAX) return std::nullopt;
      return static_cast<uint32_t>(*n);
    };
    if (std::optional<uint32_t> i = numbered("arg"); i && *i < f.argumentCount)
      answer(ShowValue(s.stack[f.argumentBase + *i], vm.texts));
    else if (std::optional<uint32_t> l = numbered("local");
             l && uint64_t{f.localsBegin} + *l < f.localsEnd)
      answer(ShowValue(s.stack[f.localsBegin + *l], vm.texts));
  });
  if (!result) throw Refusal{"'" + expression + "' names no global, argument or local here"};
  return *result;
}

DapServer::json DapServer::Disassemble(const json& args) {
  if (!program_) throw Refusal{"launch first"};
  std::optional<int64_t> base = ParseReference(args.at("memoryReference").get<std::string>());
  if (!base) throw Refusal{"a memory reference is 0x and a code offset"};
  // Bounded on both sides before adding, so that the sum cannot overflow. It may still lie outside
  // the code; the search below copes with that by giving the first instruction or the end of the
  // list.
  const int64_t address =
      std::clamp(*base, -kLargestNumber, kLargestNumber) + Integer(args, "offset", 0);
  const int64_t count = Integer(args, "instructionCount", std::nullopt);
  // The frame limit serves here as a bound on the size of the answer: a million instructions at
  // most.
  if (count < 0 || count > kLargestFrames) throw Refusal{"too many instructions"};
  const auto& instructions = program_->instructions();
  // The instruction at the address or the first after it.
  int64_t first = std::lower_bound(instructions.begin(), instructions.end(), address,
                                   [](const Instruction& i, int64_t a) { return i.offset < a; }) -
                  instructions.begin();
  // Counted in instructions, not bytes, and often negative, when the client wants the lines above
  // the address. first may therefore fall below 0 or past the end, so each index is checked in the
  // loop.
  first += Integer(args, "instructionOffset", 0);
  const std::span<const uint8_t> code = program_->code();
  json out = json::array();
  for (int64_t k = 0; k < count; ++k) {
    const int64_t index = first + k;
    // The client expects exactly count entries, so missing ones are filled in as invalid. With 100
    // instructions, first at 98 and a count of 4, the entries 98 and 99 are real and the last two
    // are filler.
    if (index < 0 || index >= static_cast<int64_t>(instructions.size())) {
      out.push_back(
          {{"address", Hex(static_cast<uint64_t>(std::max<int64_t>(index, 0)) + code.size())},
           {"instruction", ""},
           {"presentationHint", "invalid"}});
      continue;
    }
    const Instruction& i = instructions[index];
    std::string bytes;
    for (uint32_t b = 0; b < i.length; ++b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", code[i.offset + b]);
      bytes += (b ? " " : "") + std::string(hex);
    }
    // This line picks the instruction's text from the listing. The position sent to the client
    // comes from the debugger instead, when there is one.
    const int line = program_->disassemblyLines().LineOf(i.offset);
    json shown = {{"address", Hex(i.offset)},
                  {"instructionBytes", bytes},
                  {"instruction", program_->DisassemblyLine(line)},
                  {"location", SourceOf()},
                  {"line", ClientLine(debugger_ ? debugger_->LineOf(i.offset) : line)}};
    out.push_back(std::move(shown));
  }
  return {{"instructions", std::move(out)}};
}

DapServer::json DapServer::ReadMemory(const json& args) {
  if (!program_) throw Refusal{"launch first"};
  std::optional<int64_t> base = ParseReference(args.at("memoryReference").get<std::string>());
  if (!base) throw Refusal{"a memory reference is 0x and a code offset"};
  const int64_t address =
      std::clamp(*base, -kLargestNumber, kLargestNumber) + Integer(args, "offset", 0);
  const int64_t count = Integer(args, "count", std::nullopt);
  const std::span<const uint8_t> code = program_->code();
  const int64_t size = static_cast<int64_t>(code.size());
  // Nothing can be read here, so the answer has no data field and counts all the bytes as
  // unreadable. It is a successful response, not a refusal, and a negative address is shown as 0.
  if (address < 0 || address >= size || count <= 0)
    return {{"address", Hex(static_cast<uint64_t>(std::max<int64_t>(address, 0)))},
            {"unreadableBytes", std::max<int64_t>(count, 0)}};
  // A read over the end is cut short: with 100 bytes of code, address 90 and count 20, ten bytes
  // are sent and ten reported as unreadable. size - address is above 0 after the test before.
  const int64_t readable = std::min(count, size - address);
  return {{"address", Hex(address)},
          {"data", Base64(code.subspan(address, readable))},
          {"unreadableBytes", count - readable}};
}

DapServer::json DapServer::SourceText(const json& args) {
  if (!program_) throw Refusal{"launch first"};
  // The reference may stand in the arguments or inside their source object; the latter wins when
  // both are there. With neither it stays 0, and the request is refused.
  int64_t reference = Integer(args, "sourceReference", 0);
  if (args.contains("source") && args["source"].is_object())
    reference = Integer(args["source"], "sourceReference", reference);
  if (reference != kDisassemblyReference) throw Refusal{"no such source"};
  return {{"content", program_->disassembly()}, {"mimeType", "text/x-zxasm"}};
}

}  // namespace zx::debug
