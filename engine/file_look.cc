#include "engine/file_look.h"

FileLook CurrentLook{};

void ResetFileLook() {
  CurrentLook.ownPalette = false;
  CurrentLook.ice = false;
  CurrentLook.secondFont = false;
  CurrentLook.fontHeight = 0;
  CurrentLook.fontGlyphs = 0;
  CurrentLook.font.clear();
}

uint8_t EightBitLevel(uint8_t value) {
  value &= 63;
  return static_cast<uint8_t>(value << 2 | value >> 4);
}

void SetFilePalette(const unsigned char* levels) {
  CurrentLook.ownPalette = true;
  for (int k = 0; k < 16; k++) {
    const unsigned char* entry = levels + 3 * k;
    CurrentLook.palette[k] = static_cast<uint32_t>(EightBitLevel(entry[0])) << 16 |
                             static_cast<uint32_t>(EightBitLevel(entry[1])) << 8 | EightBitLevel(entry[2]);
  }
}
