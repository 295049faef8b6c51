// The fast core in plain C++, for any processor: the fallback of the SIMD
// builds and the model they answer to. A second portable build drops the
// events that change nothing as the AVX-512 build does, with PEXT and PDEP
// done a bit at a time, so that the tests run that logic on every
// processor; the program never chooses it.

#include "engine/core_loop.h"

namespace {

// The classes the portable kernel works with, one bit each: the bit
// numbers here, each byte's set of them in the table.
constexpr int kEscapeBit = 0;
constexpr int kFinalBit = 1;
constexpr int kActingBit = 2;
constexpr int kControlBit = 3;
constexpr int kSetterBit = 4;
constexpr int kSaveBit = 5;
constexpr int kMoverBit = 6;

struct ByteClassTable {
  unsigned char of[256];
};

constexpr ByteClassTable MakeByteClasses() {
  ByteClassTable table{};
  for (int b = 0; b < 256; b++) {
    unsigned byteClass = ClassOf(static_cast<unsigned char>(b));
    unsigned moves = MovesOf(static_cast<unsigned char>(b));
    table.of[b] = static_cast<unsigned char>(((byteClass & kEscape) != 0) << kEscapeBit |
                                             ((byteClass & kFinal) != 0) << kFinalBit |
                                             ((byteClass & kActing) != 0) << kActingBit |
                                             ((byteClass & kControl) != 0) << kControlBit |
                                             ((moves & kSetter) != 0) << kSetterBit |
                                             ((moves & kLowerSave) != 0) << kSaveBit |
                                             ((moves & kMover) != 0) << kMoverBit);
  }
  return table;
}

constexpr ByteClassTable kByteClasses = MakeByteClasses();

// The modern reading's classes: the bits of ModernClassOf, and a second
// table for the bytes that break a window (SUB, DEL).
constexpr ByteClassTable MakeModernClasses() {
  ByteClassTable table{};
  for (int b = 0; b < 256; b++) table.of[b] = static_cast<unsigned char>(ModernClassOf(static_cast<unsigned char>(b)));
  return table;
}

constexpr ByteClassTable kModernClasses = MakeModernClasses();
constexpr ByteClassTable kBreaks = [] {
  ByteClassTable table{};
  table.of[0x1a] = 1;
  table.of[0x7f] = 1;
  return table;
}();

// Bit 0 of each of the eight bytes of `word`, as eight bits: the product
// puts byte i's bit at bit 56 + i, and no two partial products overlap.
uint64_t Gather(uint64_t word) { return ((word & 0x0101010101010101) * 0x0102040810204080) >> 56; }

template <bool kDrops>
struct PortableKernel {
  static constexpr bool kDropsDeadEvents = kDrops;
  static constexpr bool kDropsDeadSaves = false;

  static uint64_t Extract(uint64_t mask, uint64_t of) { return ExtractBits(mask, of); }
  static uint64_t Deposit(uint64_t bits, uint64_t of) { return DepositBits(bits, of); }

  // Each byte's class from a table, eight at a time into one word; a
  // multiplication then gathers one class bit of each of the eight bytes
  // into eight bits of a mask.
  static WindowMarks Mark(const unsigned char* at) {
    WindowMarks marks{};
    for (int part = 0; part < 8; part++) {
      uint64_t classes = 0;
      for (int i = 7; i >= 0; i--) classes = classes << 8 | kByteClasses.of[at[8 * part + i]];
      marks.escapes |= Gather(classes >> kEscapeBit) << (8 * part);
      marks.finals |= Gather(classes >> kFinalBit) << (8 * part);
      marks.acting |= Gather(classes >> kActingBit) << (8 * part);
      marks.controls |= Gather(classes >> kControlBit) << (8 * part);
      if constexpr (kDrops) {
        marks.setters |= Gather(classes >> kSetterBit) << (8 * part);
        marks.saves |= Gather(classes >> kSaveBit) << (8 * part);
        marks.movers |= Gather(classes >> kMoverBit) << (8 * part);
      }
    }
    return marks;
  }

  // As Mark, with the modern reading's classes (bit k of a class byte is
  // the class 1 << k).
  static ModernMarks MarkModern(const unsigned char* at) {
    static_assert(kModernEscape == 1 && kModernBracket == 2 && kModernParameter == 4 && kModernFinal == 8 &&
                  kModernActing == 0x70 && kModernControl == 0x80);
    ModernMarks marks{};
    for (int part = 0; part < 8; part++) {
      uint64_t classes = 0, breaks = 0;
      for (int i = 7; i >= 0; i--) {
        classes = classes << 8 | kModernClasses.of[at[8 * part + i]];
        breaks = breaks << 8 | kBreaks.of[at[8 * part + i]];
      }
      marks.escapes |= Gather(classes) << (8 * part);
      marks.brackets |= Gather(classes >> 1) << (8 * part);
      marks.parameters |= Gather(classes >> 2) << (8 * part);
      marks.finals |= Gather(classes >> 3) << (8 * part);
      marks.acting |= Gather(classes >> 4 | classes >> 5 | classes >> 6) << (8 * part);
      marks.controls |= Gather(classes >> 7) << (8 * part);
      marks.breaks |= Gather(breaks) << (8 * part);
    }
    return marks;
  }

  struct Packed {
    unsigned char bytes[128];  // 64 and the room a fixed copy reads past them
  };

  static void Pack(const unsigned char* at, uint64_t keep, Packed& packed) {
    for (int count = 0; keep != 0; keep &= keep - 1) packed.bytes[count++] = at[LowestBit(keep)];
  }

  // A fixed copy of 64 bytes, then what lay after the count put back: no
  // branch on the count.
  static void Copy(unsigned char* to, const Packed& packed, int from, int count) {
    unsigned char after[64];
    std::memcpy(after, to + count, sizeof after);
    std::memcpy(to, packed.bytes + from, 64);
    std::memcpy(to + count, after, sizeof after);
  }

  static void Store(const Packed& packed, unsigned char* out) { std::memcpy(out, packed.bytes, 64); }
};

}  // namespace

int64_t PlayCorePortable(const unsigned char* bytes, int64_t count, Reading reading) {
  if (reading == Reading::kModern) return PlayModernWindows<PortableKernel<false>>(bytes, count);
  return ColourPage ? PlayWindows<PortableKernel<false>, true>(bytes, count) : PlayWindows<PortableKernel<false>>(bytes, count);
}

int64_t PlayCorePortableDropping(const unsigned char* bytes, int64_t count, Reading reading) {
  if (reading == Reading::kModern) return PlayModernWindows<PortableKernel<true>>(bytes, count);
  return ColourPage ? PlayWindows<PortableKernel<true>, true>(bytes, count) : PlayWindows<PortableKernel<true>>(bytes, count);
}

namespace {

// Sixteen bytes at a time, in the compiler's portable vectors.
typedef unsigned char Bytes16 __attribute__((vector_size(16), aligned(1)));

// Of the 16 bytes at `at`, those equal to `first` and followed by `second`
// (all ones); 17 bytes from `at` are readable.
[[gnu::always_inline]] inline Bytes16 PairsAt(const unsigned char* at, unsigned char first, unsigned char second) {
  Bytes16 here, next;
  std::memcpy(&here, at, 16);
  std::memcpy(&next, at + 1, 16);
  return (here == first) & (next == second);
}

bool AnyOf(Bytes16 marked) {
  uint64_t halves[2];
  std::memcpy(halves, &marked, 16);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

int64_t FindPairPortable(const unsigned char* bytes, int64_t at, int64_t limit, unsigned char first,
                         unsigned char second) {
  while (at < limit) {
    while (at + 64 <= limit && !AnyOf(PairsAt(bytes + at, first, second) | PairsAt(bytes + at + 16, first, second) |
                                      PairsAt(bytes + at + 32, first, second) |
                                      PairsAt(bytes + at + 48, first, second))) {
      at += 64;
    }
    // The 64 bytes that hold a pair, or the last ones: one at a time.
    for (int64_t end = at + 64 < limit ? at + 64 : limit; at < end; at++) {
      if (bytes[at] == first && bytes[at + 1] == second) return at;
    }
  }
  return limit;
}
