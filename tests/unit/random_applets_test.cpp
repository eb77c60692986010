// Byte code from a file may be anything. Random applets (valid headers,
// random sections, code biased toward real instructions and calls of every
// builtin with arguments of every type) must run and stop without touching
// memory outside the run-time's buffers (the sanitizer build checks that),
// end their thread cleanly, give their sections and stack back and say why
// they stopped when an error stopped them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "test_run.h"
#include "vm/debug_log.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace zx {
namespace {

std::vector<uint8_t> RandomApplet(std::mt19937& rng) {
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<uint8_t> code;
  size_t instructions = 1 + below(60);
  for (size_t i = 0; i < instructions; ++i) {
    uint8_t op = below(10) == 0 ? static_cast<uint8_t>(below(256)) : below(kOpcodeCount);
    code.push_back(op);
    if (op >= kOpcodeCount) continue;
    if (op == static_cast<uint8_t>(Op::CallBI)) {
      code.push_back(static_cast<uint8_t>(below(kBuiltinCount + 3)));
      continue;
    }
    int width = kOpInfo[op].operandBytes;
    for (int b = 0; b < width; ++b) {
      // Small operands most of the time, so that jumps, slots and
      // constants often land inside their sections.
      bool high = b + 1 < width;
      code.push_back(high && below(4) ? 0
                                      : static_cast<uint8_t>(below(4) ? below(24) : below(256)));
    }
  }
  std::vector<uint8_t> floats(4 * below(4)), strings(2 * below(12)), descriptors;
  for (auto& b : floats) b = static_cast<uint8_t>(rng());
  for (auto& b : strings) b = below(3) ? static_cast<uint8_t>('a' + below(3)) : 0;
  uint32_t descriptorCount = below(4);
  descriptors.resize(kDescriptorSize * descriptorCount);
  for (uint32_t d = 0; d < descriptorCount; ++d) {
    WriteLe32(&descriptors[d * kDescriptorSize + 64], below(8));      // type
    WriteLe32(&descriptors[d * kDescriptorSize + 68], below(5) - 1);  // count
  }
  AppletHeader h;
  h.magic = kAppletMagic;
  h.codeSize = static_cast<uint32_t>(code.size());
  h.floatTableSize = static_cast<uint32_t>(floats.size());
  h.stringTableSize = static_cast<uint32_t>(strings.size());
  h.descriptorTableSize = static_cast<uint32_t>(descriptors.size());
  h.globalSlotCount = below(12);
  std::vector<uint8_t> file(kHeaderSize);
  EncodeHeader(h, file.data());
  for (auto* part : {&code, &floats, &strings, &descriptors})
    file.insert(file.end(), part->begin(), part->end());
  if (below(8) == 0)
    file.resize(kHeaderSize + below(static_cast<uint32_t>(file.size() - kHeaderSize + 1)));
  return file;
}

TEST(RandomApplets, RunAndStopSafely) {
  char path[] = "/tmp/zx-random-applet-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::mt19937 rng(20261213);
  int stopped = 0, alerted = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes = RandomApplet(rng);
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    test::TestRun run;
    Vm& vm = run.vm;
    vm.heaps.SetLimit(size_t{4} << 20);
    std::string appletPath = path;
    vm.EnterAppletThread();
    int exit = -1;
    std::thread applet([&] { exit = vm.AppletThreadMain(&appletPath); });
    // Loops are fine: the stop protocol ends whatever the applet does.
    if (!vm.WaitOutsideInterpreter(20)) {
      ++stopped;
      vm.CloseApplet();
    }
    ASSERT_TRUE(vm.WaitOutsideInterpreter(5000)) << "round " << round;
    applet.join();
    // What every run leaves: the thread's own exit, every section given
    // back to its heap, the stack too (texts still held stay on the value
    // heap until the run-time goes, as on the device), and a message for
    // every error.
    EXPECT_EQ(exit, 0) << "round " << round;
    for (HeapId h : {HeapId::Code, HeapId::Global, HeapId::FloatConst, HeapId::StringConst})
      EXPECT_EQ(vm.heaps.bytesInUse(h), 0u) << "round " << round << ": heap " << int(h);
    if (vm.texts.liveCount() == 0) {
      EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), 0u) << "round " << round << ": the stack";
    }
    for (const std::string& box : run.console.boxes)
      EXPECT_EQ(box.rfind("ALERT: ", 0), 0u) << "round " << round << ": " << box;
    if (!run.console.boxes.empty()) ++alerted;
  }
  std::remove(path);
  EXPECT_GT(stopped, 0) << "some applets loop until they are stopped";
  EXPECT_GT(alerted, 0) << "some end in a run-time error";
}

}  // namespace
}  // namespace zx
