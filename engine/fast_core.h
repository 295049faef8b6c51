// The interpreter's fast core: plays a block of input 64 bytes at a time.
//
// Each window of 64 bytes is classified at once into bit masks (escape bytes,
// terminators, the terminators that act, LF FF CR). Which bytes lie inside a
// sequence follows from those masks by one addition (see core_loop.h), so
// colours and the other ignored sequences are dropped without being looked
// at, the window's printable bytes are packed together, and only the events
// that act (LF, FF, CR and the sequences ending in A B C D F H J K s u) are
// visited one by one. Between two such events the packed text goes onto the
// cursor's row in one copy.
//
// Three builds of the same core: portable C++, AVX2 and AVX-512 (BW, VBMI and
// VBMI2), each in a file of its own compiled for its instruction set, and a
// second portable build that drops events as the AVX-512 one does. The best
// one the processor runs is chosen once, at start-up; every one gives the
// same page byte for byte. Each plays both readings (the modern one's
// windows of text and plain control sequences) and carries out every event
// through the rules (rules.h).
#pragma once

#include <cstdint>

#include "engine/reading.h"

// The builds, narrowest first. kPortableDropping is the portable build with
// the AVX-512 build's dropping of events that change nothing, done a bit at
// a time: it runs everywhere, for the tests, and is never chosen by itself.
enum class CoreKind { kPortable, kPortableDropping, kAvx2, kAvx512 };
inline constexpr CoreKind kCoreKinds[] = {CoreKind::kPortable, CoreKind::kPortableDropping, CoreKind::kAvx2,
                                          CoreKind::kAvx512};

// Whether this processor runs `kind`.
bool CoreSupported(CoreKind kind);

// The core in use: the best supported one unless SelectCore chose another.
CoreKind SelectedCore();

// For tests and benchmarks: plays with `kind` from now on. Returns false, and
// changes nothing, when the processor cannot run it.
bool SelectCore(CoreKind kind);

// A readable name for `kind`: "portable", "portable-dropping", "avx2",
// "avx512".
const char* CoreName(CoreKind kind);

// Plays the `count` bytes at `bytes`, which begin outside a sequence, onto
// the page with the selected core under `reading`. The 64 bytes after them
// must be readable (their values do not matter). Returns `count` when it
// played them all, else the offset from which the interpreter's own loop
// goes on, outside a sequence: under the console reading the escape byte
// that opens a sequence left unfinished at the end; under the modern reading
// that, or the start of a window the core does not play (core_loop.h).
int64_t PlayCore(const unsigned char* bytes, int64_t count, Reading reading);

// Whether the processor has what the SIMD builds use (fast_core_x86.cc asks
// it; on other processors, fast_core_other.cc says no).
bool ProcessorRunsAvx2();
bool ProcessorRunsAvx512();

// Each build of the core, for PlayCore; only call one the processor runs.
int64_t PlayCorePortable(const unsigned char* bytes, int64_t count, Reading reading);
int64_t PlayCorePortableDropping(const unsigned char* bytes, int64_t count, Reading reading);
int64_t PlayCoreAvx2(const unsigned char* bytes, int64_t count, Reading reading);
int64_t PlayCoreAvx512(const unsigned char* bytes, int64_t count, Reading reading);
