// Writes made-up screens for scripts/speed.sh.
//
//   make_screens art|plain|escapes SIZE [SEED]   one screen on standard output
//   make_screens batch DIRECTORY COUNT [MAX]     COUNT art screens of 1 KiB to
//                                                MAX bytes (16 KiB unless given)
//                                                named screen-NNNNN.ans
//   make_screens collection DIRECTORY SIZE [without-clears]
//       the files of DIRECTORY concatenated and repeated to SIZE bytes on
//       standard output, optionally with every full clear taken out

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/screens.h"

namespace {

bool WriteAll(std::FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

int Usage() {
  std::fputs("usage: make_screens art|plain|escapes SIZE [SEED] | make_screens batch DIRECTORY COUNT [MAX] |"
             " make_screens collection DIRECTORY SIZE [without-clears]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string_view kind = argv[1];
  if (kind == "batch") {
    if (argc != 4 && argc != 5) return Usage();
    int count = std::atoi(argv[3]);
    size_t largest = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 16 * 1024;
    if (largest <= 1024) return Usage();
    for (int i = 0; i < count; i++) {
      char name[64];
      std::snprintf(name, sizeof name, "/screen-%05d.ans", i);
      std::FILE* file = std::fopen((std::string(argv[2]) + name).c_str(), "wb");
      // Sizes spread from 1 KiB up, as in collections of real screens.
      size_t size = 1024 + static_cast<size_t>(i) * 7919 % (largest - 1024);
      bool wrote = file != nullptr && WriteAll(file, ArtScreen(size, static_cast<uint32_t>(i)));
      if (file == nullptr || std::fclose(file) != 0 || !wrote) return 1;
    }
    return 0;
  }
  if (kind == "collection") {
    if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "without-clears")) return Usage();
    std::string bytes = ConcatenatedCollection(argv[2]);
    if (bytes.empty()) return 1;
    if (argc == 5) bytes = WithoutFullClears(bytes);
    bytes = Repeated(bytes, std::strtoull(argv[3], nullptr, 10));
    return WriteAll(stdout, bytes) && std::fflush(stdout) == 0 ? 0 : 1;
  }
  size_t size = std::strtoull(argv[2], nullptr, 10);
  uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  std::string screen;
  if (kind == "art") {
    screen = ArtScreen(size, seed);
  } else if (kind == "plain") {
    screen = PlainScreen(size, seed);
  } else if (kind == "escapes") {
    screen = EscapeDenseScreen(size, seed);
  } else {
    return Usage();
  }
  return WriteAll(stdout, screen) && std::fflush(stdout) == 0 ? 0 : 1;
}
