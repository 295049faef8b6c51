// The fast core with AVX-512 (BW, VBMI, VBMI2) and BMI2: a window is one
// register; its classes come from two byte shuffles, its text is packed by one
// compress instruction into a register (the compress into memory is slow on
// some processors), and text is put from there by a permutation and one
// masked store; events that change nothing are dropped with PEXT and PDEP.
// Compiled with those instruction sets (engine/CMakeLists.txt);
// called only where the processor has them.

#include <immintrin.h>

#include "engine/core_loop.h"

namespace {

// A nibble table repeated in each of the four lanes that a byte shuffle
// looks up in.
struct LaneTable {
  alignas(64) unsigned char bytes[64];
};

constexpr LaneTable Repeat(const unsigned char (&table)[16]) {
  LaneTable lanes{};
  for (int i = 0; i < 64; i++) lanes.bytes[i] = table[i % 16];
  return lanes;
}

constexpr LaneTable kLowTable = Repeat(kLowNibbleClasses);
constexpr LaneTable kLowMoves = Repeat(kLowNibbleMoves);
constexpr LaneTable kHighMoves = Repeat(kHighNibbleMoves);
constexpr LaneTable kIndices = [] {
  LaneTable indices{};
  for (int i = 0; i < 64; i++) indices.bytes[i] = static_cast<unsigned char>(i);
  return indices;
}();
constexpr LaneTable kHighTable = Repeat(kHighNibbleClasses);
constexpr LaneTable kLowModern = Repeat(kLowNibbleModern);
constexpr LaneTable kHighModern = Repeat(kHighNibbleModern);

struct Avx512Kernel {
  static constexpr bool kDropsDeadEvents = true;
  static constexpr bool kDropsDeadSaves = false;

  static uint64_t Extract(uint64_t mask, uint64_t of) { return _pext_u64(mask, of); }
  static uint64_t Deposit(uint64_t bits, uint64_t of) { return _pdep_u64(bits, of); }

  static WindowMarks Mark(const unsigned char* at) {
    const __m512i lowTable = _mm512_load_si512(kLowTable.bytes);
    const __m512i highTable = _mm512_load_si512(kHighTable.bytes);
    const __m512i nibble = _mm512_set1_epi8(15);
    __m512i bytes = _mm512_loadu_si512(at);
    __m512i low = _mm512_and_si512(bytes, nibble);
    __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble);
    __m512i classes = _mm512_and_si512(_mm512_shuffle_epi8(lowTable, low), _mm512_shuffle_epi8(highTable, high));
    WindowMarks marks;
    marks.escapes = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kEscape));
    marks.finals = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kFinal));
    marks.acting = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kActing));
    marks.controls = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kControl));
    __m512i moves = _mm512_and_si512(_mm512_shuffle_epi8(_mm512_load_si512(kLowMoves.bytes), low),
                                     _mm512_shuffle_epi8(_mm512_load_si512(kHighMoves.bytes), high));
    marks.setters = _mm512_test_epi8_mask(moves, _mm512_set1_epi8(kSetter));
    marks.saves = _mm512_test_epi8_mask(moves, _mm512_set1_epi8(kLowerSave));
    marks.movers = _mm512_test_epi8_mask(moves, _mm512_set1_epi8(kMover));
    return marks;
  }

  static ModernMarks MarkModern(const unsigned char* at) {
    const __m512i nibble = _mm512_set1_epi8(15);
    __m512i bytes = _mm512_loadu_si512(at);
    __m512i low = _mm512_and_si512(bytes, nibble);
    __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble);
    __m512i classes = _mm512_and_si512(_mm512_shuffle_epi8(_mm512_load_si512(kLowModern.bytes), low),
                                       _mm512_shuffle_epi8(_mm512_load_si512(kHighModern.bytes), high));
    ModernMarks marks;
    marks.escapes = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kModernEscape));
    marks.brackets = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kModernBracket));
    marks.parameters = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kModernParameter));
    marks.finals = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kModernFinal));
    marks.acting = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(kModernActing));
    marks.controls = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(kModernControl)));
    marks.breaks = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(0x1a)) | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(0x7f));
    return marks;
  }

  using Packed = __m512i;

  static void Pack(const unsigned char* at, uint64_t keep, Packed& packed) {
    packed = _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(at));
  }

  // The packed bytes stay in their register: one permutation brings the
  // `from`th to the front, one masked store puts `count` of them.
  static void Copy(unsigned char* to, const Packed& packed, int from, int count) {
    __m512i indices = _mm512_add_epi8(_mm512_load_si512(kIndices.bytes), _mm512_set1_epi8(static_cast<char>(from)));
    __mmask64 put = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(count));
    _mm512_mask_storeu_epi8(to, put, _mm512_maskz_permutexvar_epi8(put, indices, packed));
  }

  static void Store(const Packed& packed, unsigned char* out) { _mm512_storeu_si512(out, packed); }
};

}  // namespace

int64_t PlayCoreAvx512(const unsigned char* bytes, int64_t count, Reading reading) {
  if (reading == Reading::kModern) return PlayModernWindows<Avx512Kernel>(bytes, count);
  return ColourPage ? PlayWindows<Avx512Kernel, true>(bytes, count) : PlayWindows<Avx512Kernel>(bytes, count);
}

int64_t FindPairAvx512(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first,
                       unsigned char second) {
  const __m512i firsts = _mm512_set1_epi8(static_cast<char>(first));
  const __m512i seconds = _mm512_set1_epi8(static_cast<char>(second));
  for (; at + 64 <= limit; at += 64) {
    uint64_t found = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(bytes + at), firsts) &
                     _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(bytes + at + 1), seconds);
    if (found != 0) return at + LowestBit(found);
  }
  for (; at < limit; at++) {
    if (bytes[at] == first && bytes[at + 1] == second) return at;
  }
  return limit;
}
