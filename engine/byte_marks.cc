// MarkBytes for the target the engine is compiled for. SSE2 is part of every
// x86-64, so x86-64 builds compare 16 bytes per instruction; other targets
// use the portable loop. The choice is made here, once, by the compiler's
// target macros.

#include "engine/byte_marks.h"

#if defined(__SSE2__)

#include <emmintrin.h>

ByteMarks MarkBytes(const unsigned char* at) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ff = _mm_set1_epi8('\f');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i esc = _mm_set1_epi8(0x1b);
  const __m128i bracket = _mm_set1_epi8('[');
  const __m128i topTwoBits = _mm_set1_epi8(static_cast<char>(0xC0));
  ByteMarks marks{0, 0};
  for (int part = 0; part < 4; part++) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    __m128i control = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, ff)),
                                   _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, esc)));
    __m128i notFinal = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(bytes, topTwoBits), _mm_setzero_si128()),
                                    _mm_cmpeq_epi8(bytes, bracket));
    marks.controls |= static_cast<uint64_t>(_mm_movemask_epi8(control)) << (16 * part);
    marks.finals |= static_cast<uint64_t>(~_mm_movemask_epi8(notFinal) & 0xFFFF) << (16 * part);
  }
  return marks;
}

#else

ByteMarks MarkBytes(const unsigned char* at) {
  ByteMarks marks{0, 0};
  for (int i = 0; i < 64; i++) {
    unsigned char byte = at[i];
    bool control = byte == '\n' || byte == '\f' || byte == '\r' || byte == 0x1b;
    marks.controls |= static_cast<uint64_t>(control) << i;
    marks.finals |= static_cast<uint64_t>(byte >= 0x40 && byte != '[') << i;
  }
  return marks;
}

#endif
