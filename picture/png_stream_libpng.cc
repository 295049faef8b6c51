// The PNG stream through libpng and zlib. libpng reports its own failures
// by a jump back to the call that met them; every call here sets that
// point, and holds nothing that a jump would leave unreleased.

#include <png.h>
#include <csetjmp>
#include <new>

#include "picture/png_stream.h"

struct PngStream {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSink output{};
  bool failed = false;  // the library met an error: the rest is dropped
};

namespace {

void WriteToSink(png_structp png, png_bytep bytes, png_size_t count) {
  PngStream* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  stream->output.write(stream->output.context, bytes, static_cast<int64_t>(count));
}

void FlushNothing(png_structp) {}

}  // namespace

PngStream* StartPng(const PngImage& image, ByteSink output, PngCompression compression) {
  PngStream* stream = new (std::nothrow) PngStream;
  if (stream == nullptr) return nullptr;
  stream->output = output;
  stream->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (stream->png != nullptr) stream->info = png_create_info_struct(stream->png);
  if (stream->info == nullptr || setjmp(png_jmpbuf(stream->png))) {
    png_destroy_write_struct(&stream->png, &stream->info);
    delete stream;
    return nullptr;
  }
  png_set_write_fn(stream->png, stream, WriteToSink, FlushNothing);
  png_set_IHDR(stream->png, stream->info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.bitDepth, image.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.palette) {
    png_color colours[256];
    for (int i = 0; i < image.colours; i++) {
      colours[i] = {static_cast<png_byte>(image.rgb[i] >> 16), static_cast<png_byte>(image.rgb[i] >> 8),
                    static_cast<png_byte>(image.rgb[i])};
    }
    png_set_PLTE(stream->png, stream->info, colours, image.colours);
  }
  // Rows of art repeat along themselves far more than from one to the next:
  // no filter, and deflate as fast as it goes.
  png_set_filter(stream->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(stream->png, compression.level);
  png_set_compression_buffer_size(stream->png, 1 << 16);
  // The rows' indexes are the palette's by construction.
  png_set_check_for_invalid_index(stream->png, 0);
  png_write_info(stream->png, stream->info);
  return stream;
}

void WritePngRow(PngStream* stream, const unsigned char* row) {
  if (stream->failed) return;
  if (setjmp(png_jmpbuf(stream->png))) {
    stream->failed = true;
    return;
  }
  png_write_row(stream->png, row);
}

void FinishPng(PngStream* stream) {
  if (!stream->failed && !setjmp(png_jmpbuf(stream->png))) png_write_end(stream->png, nullptr);
  png_destroy_write_struct(&stream->png, &stream->info);
  delete stream;
}

bool PicturesBuilt() { return true; }
const char* MissingPictureLibraries() { return ""; }
