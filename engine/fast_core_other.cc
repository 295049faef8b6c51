// Processors other than x86-64 run the portable build of the fast core only:
// the SIMD builds are not compiled, and their entries, never chosen, play
// the portable way.

#include "engine/fast_core.h"

bool ProcessorRunsAvx2() { return false; }

bool ProcessorRunsAvx512() { return false; }

int64_t PlayCoreAvx2(const unsigned char* bytes, int64_t count, Reading reading) {
  return PlayCorePortable(bytes, count, reading);
}

int64_t PlayCoreAvx512(const unsigned char* bytes, int64_t count, Reading reading) {
  return PlayCorePortable(bytes, count, reading);
}

int64_t FindPairAvx2(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first, unsigned char second) {
  return FindPairPortable(bytes, at, limit, first, second);
}

int64_t FindPairAvx512(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first,
                       unsigned char second) {
  return FindPairPortable(bytes, at, limit, first, second);
}
