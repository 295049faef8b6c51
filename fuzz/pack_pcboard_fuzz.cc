// The decoder of PCBoard, its @ codes among the modern reading's bytes, on arbitrary bytes (pack_fuzz.h).

#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pack_fuzz::Fuzz(PackFormat::kPcBoard, data, size);
}
