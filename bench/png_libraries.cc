// How fast each PNG library Debian has compresses the same pictures: every
// PNG named on the command line (the program's own --png output) is
// decoded (libspng) to its rows, which are then encoded again, timed, by
// libpng with zlib (several settings), libspng (zlib underneath), and
// libdeflate (one buffer, the whole image: it cannot stream). Prints, per
// encoder, the cpu time of the encoding alone and the bytes written. A
// figure, never a pass or fail.
//
//   png_libraries FILE.png...

#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Image {
  uint32_t width, height;
  int bitDepth, colourType;
  std::vector<unsigned char> palette;  // 3 bytes an entry
  size_t stride;
  std::vector<unsigned char> rows;     // height x stride, packed
};

bool Decode(const std::string& path, Image& image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_file(ctx, file);
  spng_ihdr ihdr;
  bool ok = spng_get_ihdr(ctx, &ihdr) == 0;
  if (ok) {
    image.width = ihdr.width;
    image.height = ihdr.height;
    image.bitDepth = ihdr.bit_depth;
    image.colourType = ihdr.color_type;
    spng_plte plte;
    image.palette.clear();
    if (spng_get_plte(ctx, &plte) == 0) {
      for (uint32_t i = 0; i < plte.n_entries; i++) {
        image.palette.insert(image.palette.end(), {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
      }
    }
    size_t size = 0;
    ok = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0;
    image.rows.resize(size);
    image.stride = size / image.height;
    ok = ok && spng_decode_image(ctx, image.rows.data(), size, SPNG_FMT_PNG, 0) == 0;
  }
  spng_ctx_free(ctx);
  std::fclose(file);
  return ok;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// --- libpng + zlib ---
void Count(png_structp png, png_bytep, png_size_t count) { *static_cast<size_t*>(png_get_io_ptr(png)) += count; }
void NoFlush(png_structp) {}

size_t EncodeLibpng(const Image& image, int level, int strategy) {
  size_t bytes = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &bytes, Count, NoFlush);
  png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty()) {
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(image.palette.data()),
                 static_cast<int>(image.palette.size() / 3));
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, level);
  png_set_compression_strategy(png, strategy);
  png_set_check_for_invalid_index(png, 0);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height; y++) png_write_row(png, image.rows.data() + y * image.stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}


// --- libspng, progressive ---
int CountSpng(spng_ctx*, void* user, void*, size_t length) {
  *static_cast<size_t*>(user) += length;
  return 0;
}

size_t EncodeSpng(const Image& image, int level, int strategy) {
  size_t bytes = 0;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_stream(ctx, CountSpng, &bytes);
  spng_ihdr ihdr{image.width, image.height, static_cast<uint8_t>(image.bitDepth),
                 static_cast<uint8_t>(image.colourType), 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  if (!image.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<uint32_t>(image.palette.size() / 3);
    for (uint32_t i = 0; i < plte.n_entries; i++) {
      plte.entries[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2], 0};
    }
    spng_set_plte(ctx, &plte);
  }
  spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, strategy);
  spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  for (uint32_t y = 0; y < image.height; y++) {
    int status = spng_encode_row(ctx, image.rows.data() + y * image.stride, image.stride);
    if (status != 0 && status != SPNG_EOI) break;
  }
  spng_ctx_free(ctx);
  return bytes;
}

// --- libdeflate: the filtered image in one buffer, then the chunks ---
size_t EncodeLibdeflate(const Image& image, int level) {
  std::vector<unsigned char> filtered;
  filtered.reserve(image.height * (image.stride + 1));
  for (uint32_t y = 0; y < image.height; y++) {
    filtered.push_back(0);
    filtered.insert(filtered.end(), image.rows.begin() + y * image.stride, image.rows.begin() + (y + 1) * image.stride);
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  std::vector<unsigned char> out(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  size_t bytes = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out.data(), out.size());
  // The chunks' CRCs, as a writer computes them.
  volatile uint32_t crc = libdeflate_crc32(0, out.data(), bytes);
  (void)crc;
  libdeflate_free_compressor(compressor);
  return bytes + 8 + 25 + image.palette.size() + 12 + 12 + 12;
}

struct Encoder {
  const char* name;
  size_t (*encode)(const Image&, int, int);
  int level, strategy;
  double seconds = 0;
  size_t bytes = 0;
};

size_t Libdeflate(const Image& image, int level, int) { return EncodeLibdeflate(image, level); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<Encoder> encoders = {
      {"libpng+zlib level 1, Z_RLE", EncodeLibpng, 1, Z_RLE},
      {"libpng+zlib level 1", EncodeLibpng, 1, Z_DEFAULT_STRATEGY},
      {"libpng+zlib level 3", EncodeLibpng, 3, Z_DEFAULT_STRATEGY},
      {"libpng+zlib level 6 (zlib's default)", EncodeLibpng, 6, Z_DEFAULT_STRATEGY},
      {"libspng level 1, Z_RLE", EncodeSpng, 1, Z_RLE},
      {"libspng level 1", EncodeSpng, 1, Z_DEFAULT_STRATEGY},
      {"libdeflate level 1 (whole image)", Libdeflate, 1, 0},
      {"libdeflate level 3 (whole image)", Libdeflate, 3, 0},
      {"libdeflate level 6 (whole image)", Libdeflate, 6, 0},
  };
  size_t pixels = 0, raw = 0, repeats = 0;
  int images = 0;
  for (int i = 1; i < argc; i++) {
    Image image;
    if (!Decode(argv[i], image)) {
      std::fprintf(stderr, "png_libraries: cannot decode %s\n", argv[i]);
      continue;
    }
    images++;
    pixels += static_cast<size_t>(image.width) * image.height;
    raw += image.rows.size();
    for (uint32_t y = 1; y < image.height; y++) {
      repeats += std::memcmp(&image.rows[y * image.stride], &image.rows[(y - 1) * image.stride], image.stride) == 0;
    }
    for (Encoder& e : encoders) {
      double start = CpuSeconds();
      e.bytes += e.encode(image, e.level, e.strategy);
      e.seconds += CpuSeconds() - start;
    }
  }
  std::printf("%d pictures, %.1f M pixels, %.1f MB of packed rows, %zu rows equal to the one above\n", images,
              pixels / 1e6, raw / 1e6, repeats);
  for (const Encoder& e : encoders) {
    std::printf("  %-40s %7.3f s cpu  %6.1f MB/s  %6.2f MB written\n", e.name, e.seconds, raw / 1e6 / e.seconds,
                e.bytes / 1e6);
  }
  return 0;
}
