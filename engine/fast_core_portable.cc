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

  static int Pack(const unsigned char* at, uint64_t keep, unsigned char* out) {
    int count = 0;
    for (; keep != 0; keep &= keep - 1) out[count++] = at[LowestBit(keep)];
    return count;
  }

  // A fixed copy of 64 bytes, then what lay after the count put back: no
  // branch on the count.
  static void Copy(unsigned char* to, const unsigned char* from, int count) {
    unsigned char after[64];
    std::memcpy(after, to + count, sizeof after);
    std::memcpy(to, from, 64);
    std::memcpy(to + count, after, sizeof after);
  }
};

}  // namespace

int64_t PlayCorePortable(const unsigned char* bytes, int64_t count) {
  return PlayWindows<PortableKernel>(bytes, count);
}
