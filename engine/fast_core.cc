// Chooses the build of the fast core once, at start-up, from what the
// processor runs; every build is in the program, so one binary runs anywhere.

#include "engine/fast_core.h"

namespace {

CoreKind BestCore() {
  if (ProcessorRunsAvx512()) return CoreKind::kAvx512;
  if (ProcessorRunsAvx2()) return CoreKind::kAvx2;
  return CoreKind::kPortable;
}

using Player = int64_t (*)(const unsigned char* bytes, int64_t count, Reading reading);

Player PlayerOf(CoreKind kind) {
  switch (kind) {
    case CoreKind::kAvx512: return PlayCoreAvx512;
    case CoreKind::kAvx2: return PlayCoreAvx2;
    case CoreKind::kPortableDropping: return PlayCorePortableDropping;
    case CoreKind::kPortable: break;
  }
  return PlayCorePortable;
}

using PairFinder = int64_t (*)(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first,
                               unsigned char second);

PairFinder FinderOf(CoreKind kind) {
  switch (kind) {
    case CoreKind::kAvx512: return FindPairAvx512;
    case CoreKind::kAvx2: return FindPairAvx2;
    case CoreKind::kPortableDropping:
    case CoreKind::kPortable: break;
  }
  return FindPairPortable;
}

// --- Module state: the core in use ---
// Set when the program starts, before main; changed only by SelectCore.
CoreKind Selected = BestCore();                  // which build plays
Player SelectedPlayer = PlayerOf(Selected);       // its entry
PairFinder SelectedFinder = FinderOf(Selected);  // and its FindPair

}  // namespace

bool CoreSupported(CoreKind kind) {
  switch (kind) {
    case CoreKind::kAvx512: return ProcessorRunsAvx512();
    case CoreKind::kAvx2: return ProcessorRunsAvx2();
    case CoreKind::kPortableDropping:
    case CoreKind::kPortable: break;
  }
  return true;
}

CoreKind SelectedCore() { return Selected; }

bool SelectCore(CoreKind kind) {
  if (!CoreSupported(kind)) return false;
  Selected = kind;
  SelectedPlayer = PlayerOf(kind);
  SelectedFinder = FinderOf(kind);
  return true;
}

const char* CoreName(CoreKind kind) {
  switch (kind) {
    case CoreKind::kAvx512: return "avx512";
    case CoreKind::kAvx2: return "avx2";
    case CoreKind::kPortableDropping: return "portable-dropping";
    case CoreKind::kPortable: break;
  }
  return "portable";
}

int64_t PlayCore(const unsigned char* bytes, int64_t count, Reading reading) {
  return SelectedPlayer(bytes, count, reading);
}

int64_t FindPair(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first, unsigned char second) {
  return SelectedFinder(bytes, at, limit, first, second);
}
