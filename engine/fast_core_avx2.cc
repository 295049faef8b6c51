// The fast core with AVX2 and BMI: a window is two registers; classes come
// from two byte shuffles each, text is packed eight bytes at a time by a
// shuffle from a table of the 256 ways to keep bytes of eight.
// Compiled with those instruction sets (engine/CMakeLists.txt); called only
// where the processor has them.

#include <immintrin.h>

#include "engine/core_loop.h"

namespace {

// For each mask of eight bits, the shuffle that moves the bytes it keeps to
// the front, in order.
struct PackTable {
  uint64_t shuffle[256];
};

constexpr PackTable MakePackTable() {
  PackTable table{};
  for (int mask = 0; mask < 256; mask++) {
    uint64_t shuffle = 0;
    int kept = 0;
    for (int i = 0; i < 8; i++) {
      if ((mask >> i) & 1) shuffle |= static_cast<uint64_t>(i) << (8 * kept++);
    }
    table.shuffle[mask] = shuffle;
  }
  return table;
}

constexpr PackTable kPack = MakePackTable();

// Bits 0 to 31 of a mask: which bytes of `classes` share a bit with `bits`.
uint64_t Test(__m256i classes, unsigned bits) {
  __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(bits))),
                                   _mm256_setzero_si256());
  return ~static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(none))) & 0xFFFFFFFF;
}

// Bits 0 to 31 of a mask: which bytes of `bytes` are `byte`.
uint64_t Equal(__m256i bytes, char byte) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte))));
}

struct Avx2Kernel {
  // PEXT and PDEP are slow on some processors with AVX2 (before Zen 3), so
  // this build visits the moves that change nothing, and drops only the
  // saves a later save overrides, which need neither.
  static constexpr bool kDropsDeadEvents = false;
  static constexpr bool kDropsDeadSaves = true;

  static WindowMarks Mark(const unsigned char* at) {
    const __m256i lowTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowNibbleClasses)));
    const __m256i highTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighNibbleClasses)));
    const __m256i nibble = _mm256_set1_epi8(15);
    WindowMarks marks{};
    for (int half = 0; half < 2; half++) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
      __m256i low = _mm256_and_si256(bytes, nibble);
      __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
      __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high));
      marks.escapes |= Test(classes, kEscape) << (32 * half);
      marks.finals |= Test(classes, kFinal) << (32 * half);
      marks.acting |= Test(classes, kActing) << (32 * half);
      marks.controls |= Test(classes, kControl) << (32 * half);
      marks.saves |= Equal(bytes, 's') << (32 * half);
      marks.restores |= Equal(bytes, 'u') << (32 * half);
    }
    return marks;
  }

  static ModernMarks MarkModern(const unsigned char* at) {
    const __m256i lowTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowNibbleModern)));
    const __m256i highTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighNibbleModern)));
    const __m256i nibble = _mm256_set1_epi8(15);
    ModernMarks marks{};
    for (int half = 0; half < 2; half++) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
      __m256i low = _mm256_and_si256(bytes, nibble);
      __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
      __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high));
      marks.escapes |= Test(classes, kModernEscape) << (32 * half);
      marks.brackets |= Test(classes, kModernBracket) << (32 * half);
      marks.parameters |= Test(classes, kModernParameter) << (32 * half);
      marks.finals |= Test(classes, kModernFinal) << (32 * half);
      marks.acting |= Test(classes, kModernActing) << (32 * half);
      marks.controls |= Test(classes, kModernControl) << (32 * half);
      __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x1a)),
                                       _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x7f)));
      marks.breaks |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(breaks))) << (32 * half);
    }
    return marks;
  }

  struct Packed {
    alignas(32) unsigned char bytes[128];  // 64 and the room a fixed copy reads past them
  };

  static void Pack(const unsigned char* at, uint64_t keep, Packed& packed) {
    unsigned char* out = packed.bytes;
    int count = 0;
#pragma GCC unroll 8
    for (int part = 0; part < 8; part++) {
      unsigned mask = (keep >> (8 * part)) & 0xFF;
      __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 8 * part));
      __m128i shuffle = _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffle[mask]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count), _mm_shuffle_epi8(bytes, shuffle));
      count += Ones(mask);
    }
  }

  static void Store(const Packed& packed, unsigned char* out) { std::memcpy(out, packed.bytes, 64); }

  // A fixed copy, then what lay after the count put back: no branch on the
  // count beyond one on whether it passes 32.
  static void Copy(unsigned char* to, const Packed& packed, int start, int count) {
    const unsigned char* from = packed.bytes + start;
    if (count <= 32) {
      __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + count));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count), after);
      return;
    }
    __m256i after0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + count));
    __m256i after1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + count + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count), after0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count + 32), after1);
  }
};

}  // namespace

int64_t PlayCoreAvx2(const unsigned char* bytes, int64_t count, Reading reading) {
  if (reading == Reading::kModern) return PlayModernWindows<Avx2Kernel>(bytes, count);
  return ColourPage ? PlayWindows<Avx2Kernel, true>(bytes, count) : PlayWindows<Avx2Kernel>(bytes, count);
}

int64_t FindPairAvx2(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first, unsigned char second) {
  const __m256i firsts = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i seconds = _mm256_set1_epi8(static_cast<char>(second));
  auto pairs = [&](const unsigned char* from) {
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
    __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(here, firsts), _mm256_cmpeq_epi8(next, seconds));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(both)));
  };
  for (; at + 64 <= limit; at += 64) {
    uint64_t found = pairs(bytes + at) | pairs(bytes + at + 32) << 32;
    if (found != 0) return at + LowestBit(found);
  }
  for (; at < limit; at++) {
    if (bytes[at] == first && bytes[at + 1] == second) return at;
  }
  return limit;
}
