// The interpreter's throughput in bytes per second on three kinds of input,
// fed from memory in the blocks the program reads files in.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/screens.h"
#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

constexpr size_t kScreenSize = 8 << 20;

struct MemoryInput {
  const std::string* bytes;
  size_t at;
};

int64_t ReadMemory(void* context, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes->size() - input->at);
  std::copy_n(input->bytes->data() + input->at, take, buffer);
  input->at += take;
  return static_cast<int64_t>(take);
}

void DiscardOutput(void*, const unsigned char*, int64_t) {}

void Play(benchmark::State& state, const std::string& screen) {
  ResetPageBuffer();
  for (auto _ : state) {
    MemoryInput input{&screen, 0};
    AnsiInterpreter({ReadMemory, &input}, static_cast<int64_t>(screen.size()));
    WritePage({DiscardOutput, nullptr});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
}

void BM_PlainText(benchmark::State& state) {
  static const std::string screen = PlainScreen(kScreenSize, 1);
  Play(state, screen);
}

void BM_ArtLike(benchmark::State& state) {
  static const std::string screen = ArtScreen(kScreenSize, 1);
  Play(state, screen);
}

void BM_EscapeDense(benchmark::State& state) {
  static const std::string screen = EscapeDenseScreen(kScreenSize, 1);
  Play(state, screen);
}

}  // namespace

BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeDense)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
