// A build without FreeType or libpng: no font is read and no image is
// written; --png says so before anything is converted.

#include "picture/font_file.h"
#include "picture/png_stream.h"

struct PngStream {};

bool LoadFontFile(const std::string&, const char32_t (&)[256], BitmapFont&, std::string& failure) {
  failure = MissingPictureLibraries();
  return false;
}

PngStream* StartPng(const PngImage&, ByteSink, PngCompression) { return nullptr; }
void WritePngRow(PngStream*, const unsigned char*) {}
void FinishPng(PngStream*) {}

bool PicturesBuilt() { return false; }
const char* MissingPictureLibraries() {
  return "this build has no FreeType or no libpng (Debian: libfreetype-dev, libpng-dev): install them and build again";
}
