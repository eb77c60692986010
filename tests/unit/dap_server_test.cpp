// The debugger's protocol side against messages that no well-behaved client
// sends: text that is no JSON, fields of the wrong types, numbers at the
// ends of their range, a frame that announces too much. Each gets a
// refusal or a word of its own and the session goes on; the sanitizers
// watch that nothing reads outside what it owns on the way.
#include "debug/dap_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "asm/assembler.h"
#include "debug/dap_channel.h"

namespace zx::debug {
namespace {

using json = nlohmann::json;

std::array<int, 2> Pipe() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(pipe(ends), 0);
  return {ends[0], ends[1]};
}

class Wire {
 public:
  ~Wire() {
    for (int fd : {toServer_[0], toServer_[1], toClient_[0], toClient_[1]})
      if (fd >= 0) close(fd);
  }
  int serverIn() const { return toServer_[0]; }
  int serverOut() const { return toClient_[1]; }
  void SendRaw(const std::string& bytes) {
    ASSERT_EQ(write(toServer_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Send(const std::string& body) {
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  json Receive() {
    std::string problem;
    std::optional<std::string> body = client_.Read(&problem);
    EXPECT_TRUE(body) << problem;
    return body ? json::parse(*body) : json();
  }

 private:
  std::array<int, 2> toServer_ = Pipe();
  std::array<int, 2> toClient_ = Pipe();
  DapChannel client_{toClient_[0], toServer_[1]};
};

std::string TempApplet() {
  assembler::AssembleResult result = assembler::Assemble("  CInt 1\n  Pop\n  Halt\n", "t.zxs");
  char name[] = "/tmp/zx-dap-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_EQ(write(fd, result.bytes.data(), result.bytes.size()),
            static_cast<ssize_t>(result.bytes.size()));
  close(fd);
  return name;
}

TEST(DapServer, RefusesWhatIsMalformedAndGoesOn) {
  Wire wire;
  DapChannel channel(wire.serverIn(), wire.serverOut());
  const std::string applet = TempApplet();
  std::mutex mutex;
  std::condition_variable closed;
  bool closeAsked = false;
  DapServer server(
      channel,
      [&](const json&, LaunchSetup* setup) -> std::optional<std::string> {
        setup->program = applet;
        return std::nullopt;
      },
      [&] {
        std::lock_guard lock(mutex);
        closeAsked = true;
        closed.notify_all();
      });
  server.Start();

  // No JSON object: a word in the output, no response.
  for (const char* body : {"{nonsense", "[1, 2]", "\"text\""}) {
    wire.Send(body);
    json said = wire.Receive();
    EXPECT_EQ(said.value("event", ""), "output") << body;
  }
  wire.Send(R"({"seq": 1, "type": "request", "command": "launch", "arguments": {"program": "x"}})");
  EXPECT_TRUE(wire.Receive().value("success", false));
  EXPECT_EQ(wire.Receive().value("event", ""), "initialized");

  const char* const kRefused[] = {
      R"({"seq": "one", "command": 7})",
      R"({"seq": 2, "command": "setBreakpoints", "arguments": {"source": {"sourceReference": 1}, "breakpoints": [{"line": 1e30}]}})",
      R"({"seq": 3, "command": "setBreakpoints", "arguments": {"source": {"sourceReference": "1"}, "breakpoints": [{"line": 1}]}})",
      R"({"seq": 4, "command": "setInstructionBreakpoints", "arguments": {"breakpoints": [{"instructionReference": 5}]}})",
      R"({"seq": 5, "command": "setFunctionBreakpoints", "arguments": {"breakpoints": [{"name": null}]}})",
      R"({"seq": 6, "command": "stackTrace", "arguments": {"threadId": 1}})",
      R"({"seq": 7, "command": "variables", "arguments": {"variablesReference": 9223372036854775807}})",
      R"({"seq": 8, "command": "evaluate", "arguments": {"expression": "x[99999999999999999999]"}})",
      R"({"seq": 9, "command": "source", "arguments": {"sourceReference": 2}})",
      R"({"seq": 10, "command": "next", "arguments": {"threadId": 1}})",
      R"({"seq": 11, "command": "disassemble", "arguments": {"memoryReference": "0x0", "instructionCount": -1}})",
      R"({"seq": 12, "command": "readMemory", "arguments": {"memoryReference": "zero", "count": 4}})",
      R"({"seq": 13, "command": "launch", "arguments": {"program": "again"}})",
      R"({"seq": 14, "command": "nosuch"})",
  };
  for (const char* body : kRefused) {
    wire.Send(body);
    json said = wire.Receive();
    EXPECT_EQ(said.value("type", ""), "response") << body;
    EXPECT_FALSE(said.value("success", true)) << body;
    EXPECT_FALSE(said.value("message", "").empty()) << body;
  }
  // Numbers at the ends of their range are answered, not overflowed.
  const char* const kAnswered[] = {
      R"({"seq": 20, "command": "disassemble", "arguments": {"memoryReference": "0x7FFFFFFFFFFFFFFF", "offset": 9223372036854775807, "instructionOffset": -9223372036854775807, "instructionCount": 3}})",
      R"({"seq": 21, "command": "readMemory", "arguments": {"memoryReference": "0x7FFFFFFFFFFFFFFF", "offset": 9223372036854775807, "count": 9223372036854775807}})",
      R"({"seq": 22, "command": "readMemory", "arguments": {"memoryReference": "-16", "offset": 16, "count": 2}})",
      R"({"seq": 23, "command": "setInstructionBreakpoints", "arguments": {"breakpoints": [{"instructionReference": "0x7FFFFFFFFFFFFFFF", "offset": 9223372036854775807}]}})",
      R"({"seq": 24, "command": "setBreakpoints", "arguments": {"source": {"sourceReference": 1}, "breakpoints": [{"line": -5}, {"line": 9223372036854775807}]}})",
  };
  for (const char* body : kAnswered) {
    wire.Send(body);
    json said = wire.Receive();
    EXPECT_TRUE(said.value("success", false)) << body << ": " << said.dump();
  }
  wire.Send(R"({"seq": 30, "command": "threads"})");
  EXPECT_TRUE(wire.Receive().value("success", false));

  // A frame that announces more than any message is ends the session, as
  // a client that went away does: the shell is closed.
  wire.SendRaw("Content-Length: 999999999999\r\n\r\n{}");
  std::unique_lock lock(mutex);
  EXPECT_TRUE(closed.wait_for(lock, std::chrono::seconds(30), [&] { return closeAsked; }));
  std::remove(applet.c_str());
}

}  // namespace
}  // namespace zx::debug
