// The fast core in plain C++, for any processor: the fallback of the SIMD
// builds and the model they answer to.

#include "engine/core_loop.h"

namespace {

struct PortableKernel {
  static WindowMarks Mark(const unsigned char* at) {
    WindowMarks marks{0, 0, 0, 0};
    for (int i = 0; i < 64; i++) {
      unsigned byteClass = ClassOf(at[i]);
      marks.escapes |= static_cast<uint64_t>((byteClass & kEscape) != 0) << i;
      marks.finals |= static_cast<uint64_t>((byteClass & kFinal) != 0) << i;
      marks.acting |= static_cast<uint64_t>((byteClass & kActing) != 0) << i;
      marks.controls |= static_cast<uint64_t>((byteClass & kControl) != 0) << i;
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

int64_t PlayCorePortable(const unsigned char* bytes, int64_t count) {
  return PlayWindows<PortableKernel>(bytes, count);
}
