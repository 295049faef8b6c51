// The interpreter's throughput in bytes per second, fed from memory in the
// blocks the program reads files in, with every build of the fast core the
// processor runs: on the real screens of the shared collection (when it sits
// beside the checkout) concatenated to 64 MiB, as they are and with every
// full clear (ESC ... J, form feed) taken out, and on made-up streams. And
// the collection's files one by one, as files are played (each from a
// cleared page), once from an input that cannot seek and once from one that
// can, where play starts after each file's last clear. The modern reading's
// rows play the collection (without its SUB bytes, which would end it) and a
// stream of erases on a page of 10,000 rows; the collection is also played
// under both readings from an input that can seek.
//
//   bench/interpreter_bench [--benchmark_filter=...]
//   ANSIPAGE_COLLECTION=DIR bench/interpreter_bench   (another collection)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/screens.h"
#include "engine/fast_core.h"
#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

constexpr size_t kScreenSize = 8 << 20;
constexpr size_t kCollectionSize = 64 << 20;

struct MemoryInput {
  const std::string* bytes;
  size_t at;
};

int64_t ReadMemoryAt(void* context, int64_t offset, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t from = std::min(static_cast<size_t>(offset), input->bytes->size());
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes->size() - from);
  std::copy_n(input->bytes->data() + from, take, buffer);
  return static_cast<int64_t>(take);
}

int64_t ReadMemory(void* context, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes->size() - input->at);
  std::copy_n(input->bytes->data() + input->at, take, buffer);
  input->at += take;
  return static_cast<int64_t>(take);
}

void DiscardOutput(void*, const unsigned char*, int64_t) {}

// Plays `screen` under `reading` with `core`; the modern reading on its page
// of 10,000 rows, as the program gives it.
void Play(benchmark::State& state, const std::string& screen, CoreKind core, Reading reading = Reading::kConsole) {
  if (screen.empty()) {
    state.SkipWithError("no screen collection (set ANSIPAGE_COLLECTION)");
    return;
  }
  if (!SelectCore(core)) {
    state.SkipWithError("this processor cannot run this core");
    return;
  }
  SetReading(reading);
  SetPageRows(reading == Reading::kModern ? kMaxPageRows : kDefaultPageRows);
  for (auto _ : state) {
    MemoryInput input{&screen, 0};
    AnsiInterpreter({ReadMemory, &input}, static_cast<int64_t>(screen.size()));
    WritePage({DiscardOutput, nullptr});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
  SetReading(Reading::kConsole);
  SetPageRows(kDefaultPageRows);
}

// The collection's files concatenated once, as they are.
const std::string& CollectionFiles() {
  static const std::string bytes = [] {
    const char* directory = std::getenv("ANSIPAGE_COLLECTION");
    return ConcatenatedCollection(directory != nullptr ? directory : ANSIPAGE_COLLECTION_DIR);
  }();
  return bytes;
}

const std::string& Collection() {
  static const std::string bytes = Repeated(CollectionFiles(), kCollectionSize);
  return bytes;
}

const std::string& CollectionWithoutClears() {
  static const std::string bytes = Repeated(WithoutFullClears(CollectionFiles()), kCollectionSize);
  return bytes;
}

// The collection's files, each as it is.
const std::vector<std::string>& CollectionFileList() {
  static const std::vector<std::string> files = [] {
    const char* directory = std::getenv("ANSIPAGE_COLLECTION");
    std::vector<std::string> paths, contents;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(directory != nullptr ? directory : ANSIPAGE_COLLECTION_DIR, error)) {
      if (entry.is_regular_file(error)) paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      std::ifstream in(path, std::ios::binary);
      contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
  }();
  return files;
}

// Every file of the collection played as its own file with the best core.
void PlayFiles(benchmark::State& state, bool seekable) {
  const std::vector<std::string>& files = CollectionFileList();
  if (files.empty()) {
    state.SkipWithError("no screen collection (set ANSIPAGE_COLLECTION)");
    return;
  }
  for (CoreKind core : kCoreKinds) SelectCore(core);  // the last it runs is the best
  ResetPageBuffer();
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      MemoryInput input{&file, 0};
      AnsiInterpreter({ReadMemory, &input, seekable ? ReadMemoryAt : nullptr}, static_cast<int64_t>(file.size()));
      WritePage({DiscardOutput, nullptr});
      bytes += static_cast<int64_t>(file.size());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(bytes);
}

// One benchmark per kind of input and build of the core, named
// "Kind/core".
void Register(const char* kind, const std::string& (*screen)()) {
  for (CoreKind core : kCoreKinds) {
    std::string name = std::string(kind) + "/" + CoreName(core);
    benchmark::RegisterBenchmark(name.c_str(), [screen, core](benchmark::State& state) {
      Play(state, screen(), core);
    })->Unit(benchmark::kMillisecond);
  }
}

// `bytes` without SUB bytes, which end a file under the modern reading: the
// concatenated collection would end with its first file's SAUCE record.
std::string WithoutEndOfFile(std::string bytes) {
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\x1a'), bytes.end());
  return bytes;
}

const std::string& ModernCollection() {
  static const std::string bytes = WithoutEndOfFile(Collection());
  return bytes;
}

const std::string& ModernCollectionWithoutClears() {
  static const std::string bytes = WithoutEndOfFile(CollectionWithoutClears());
  return bytes;
}

// The modern reading's rows, one per build of the core, named
// "Kind/core".
void RegisterModern(const char* kind, const std::string& (*screen)()) {
  for (CoreKind core : kCoreKinds) {
    std::string name = std::string(kind) + "/" + CoreName(core);
    benchmark::RegisterBenchmark(name.c_str(), [screen, core](benchmark::State& state) {
      Play(state, screen(), core, Reading::kModern);
    })->Unit(benchmark::kMillisecond);
  }
}

// `screen` as one file from an input that can seek, under `reading` with
// the best core: play starts after its last clear.
void PlaySeekable(benchmark::State& state, const std::string& screen, Reading reading) {
  if (screen.empty()) {
    state.SkipWithError("no screen collection (set ANSIPAGE_COLLECTION)");
    return;
  }
  for (CoreKind core : kCoreKinds) SelectCore(core);  // the last it runs is the best
  SetReading(reading);
  SetPageRows(reading == Reading::kModern ? kMaxPageRows : kDefaultPageRows);
  ResetPageBuffer();
  for (auto _ : state) {
    MemoryInput input{&screen, 0};
    AnsiInterpreter({ReadMemory, &input, ReadMemoryAt}, static_cast<int64_t>(screen.size()));
    WritePage({DiscardOutput, nullptr});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
  SetReading(Reading::kConsole);
  SetPageRows(kDefaultPageRows);
}

// 20,000 erases of the whole page and nothing else, as from standard input.
const std::string& Erases() {
  static const std::string screen = [] {
    std::string bytes;
    for (int i = 0; i < 20000; i++) bytes += "\x1b[2J";
    return bytes;
  }();
  return screen;
}

const std::string& Plain() {
  static const std::string screen = PlainScreen(kScreenSize, 1);
  return screen;
}

const std::string& ArtLike() {
  static const std::string screen = ArtScreen(kScreenSize, 1);
  return screen;
}

const std::string& EscapeDense() {
  static const std::string screen = EscapeDenseScreen(kScreenSize, 1);
  return screen;
}

}  // namespace

int main(int argc, char** argv) {
  Register("RealArt", Collection);
  Register("RealArtWithoutClears", CollectionWithoutClears);
  benchmark::RegisterBenchmark("RealFiles/stream", [](benchmark::State& state) { PlayFiles(state, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RealFiles/seekable", [](benchmark::State& state) { PlayFiles(state, true); })
      ->Unit(benchmark::kMillisecond);
  RegisterModern("ModernRealArt", ModernCollection);
  RegisterModern("ModernRealArtWithoutClears", ModernCollectionWithoutClears);
  RegisterModern("ModernErases", Erases);
  // Both readings from the last clear of the collection without its SUB bytes.
  benchmark::RegisterBenchmark("RealArtSeekable/console", [](benchmark::State& state) {
    PlaySeekable(state, ModernCollection(), Reading::kConsole);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RealArtSeekable/modern", [](benchmark::State& state) {
    PlaySeekable(state, ModernCollection(), Reading::kModern);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Erases", [](benchmark::State& state) {
    Play(state, Erases(), CoreKind::kPortable);
  })->Unit(benchmark::kMillisecond);
  Register("PlainText", Plain);
  Register("ArtLike", ArtLike);
  Register("EscapeDense", EscapeDense);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
