/*
 * Builds byte streams in memory for speed measurements, either from a seeded random engine or from
 * the files of a directory. The generators share one scheme: append whole rows or sequences until
 * the target is reached, then cut to exactly that size, so the last row or escape sequence may
 * stop in the middle. The file helpers work as a chain: concatenate, optionally drop the clears,
 * then repeat to the wanted length.
 */
#include "bench/screens.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include <string_view>

namespace {

// The first byte fills three of the nine places, so an even pick yields it a third of the time.
const std::string_view kGlyphs = "\xdb\xdb\xdb\xdc\xdf\xb0\xb1\xb2\xfe";

std::string Number(uint32_t value) { return std::to_string(value); }

// A colour change as art editors write them: attributes, foreground,
// background, in full or in part.
std::string Colour(std::mt19937& random) {
  switch (random() % 3) {
    case 0: return "\x1b[0;1;3" + Number(random() % 8) + ";4" + Number(random() % 8) + "m";
    case 1: return "\x1b[3" + Number(random() % 8) + "m";
    default: return "\x1b[1;4" + Number(random() % 8) + "m";
  }
}

}  // namespace

std::string PlainScreen(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the", "page", "of", "sixty", "one", "rows", "is", "written",
                                       "out", "as", "text", "with", "trailing", "blanks", "removed"};
  std::mt19937 random(seed);
  std::string text;
  // The last row starts below size and adds at most 64 + 9 + 2 = 75 bytes, so the text never has
  // to reallocate.
  text.reserve(size + 100);
  while (text.size() < size) {
    size_t rowStart = text.size();
    while (text.size() - rowStart < 65) {
      text += kWords[random() % std::size(kWords)];
      text += ' ';
    }
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

std::string ArtScreen(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size + 200);
  while (text.size() < size) {
    bool wrapping = random() % 8 == 0;  // a full 80-column row and no line end
    int column = 0;
    while (column < 80) {
      int left = 80 - column;
      int width = 1 + static_cast<int>(random() % 12);
      // At column 75 a width of 12 becomes 5, so column can reach 80 but not pass it.
      if (width > left) width = left;
      switch (random() % 4) {
        case 0:
          // Takes bytes but no columns, so a row's length in bytes has no fixed limit.
          text += Colour(random);
          break;
        case 1:
          // Printed blanks carry the cursor over the right edge; a cursor-forward would stop there
          // and the row would not wrap.
          if (wrapping) {
            text.append(width, ' ');
          } else {
            text += "\x1b[" + Number(width) + "C";
          }
          column += width;
          break;
        case 2:
          for (int i = 0; i < width; i++) text += kGlyphs[random() % kGlyphs.size()];
          column += width;
          break;
        default:
          for (int i = 0; i < width; i++) text += static_cast<char>('a' + random() % 26);
          column += width;
          break;
      }
      // From column 70 on, each step has a one in three chance of ending the row, which leaves the
      // right margins ragged.
      if (!wrapping && column >= 70 && random() % 3 == 0) break;
    }
    if (!wrapping) text += "\x1b[0m\r\n";
  }
  text.resize(size);
  return text;
}

std::string EscapeDenseScreen(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size + 100);
  while (text.size() < size) {
    switch (random() % 7) {
      case 0: text += Colour(random); break;
      case 1: text += "\x1b[" + Number(1 + random() % 9) + "C"; break;
      case 2: text += "\x1b[" + Number(1 + random() % 3) + "D"; break;
      case 3: text += "\x1b[" + Number(1 + random() % 61) + ";" + Number(1 + random() % 80) + "H"; break;
      case 4: text += random() % 2 ? "\x1b[s" : "\x1b[u"; break;
      case 5: text += "\x1b[K"; break;
      default: text += random() % 2 ? "\x1b[A" : "\x1b[B"; break;
    }
    text += static_cast<char>('a' + random() % 26);
  }
  text.resize(size);
  return text;
}

std::string ConcatenatedCollection(const std::string& directory) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting keeps the stream the same from run to run.
  std::sort(files.begin(), files.end());
  std::string bytes;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened adds nothing here and raises no error.
    bytes.append(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

std::string WithoutFullClears(const std::string& screen) {
  static const std::string_view kTerminators = "ABCDFHJKhlmnsu";
  std::string kept;
  kept.reserve(screen.size());
  for (size_t at = 0; at < screen.size();) {
    if (screen[at] == '\f') {
      at++;
    } else if (screen[at] == '\x1b') {
      size_t final = screen.find_first_of(kTerminators, at + 1);
      size_t end = final == std::string::npos ? screen.size() : final + 1;
      // An unfinished sequence is kept up to the end of the input. "a", ESC [2J, "b" becomes "ab",
      // while ESC [K stays.
      if (final == std::string::npos || screen[final] != 'J') kept.append(screen, at, end - at);
      at = end;
    } else {
      kept += screen[at++];
    }
  }
  return kept;
}

std::string Repeated(const std::string& bytes, size_t size) {
  std::string repeated;
  // Without this return the loop below would append nothing forever. Three bytes repeated to 8 are
  // copied as 3 + 3 + 2.
  if (bytes.empty()) return repeated;
  repeated.reserve(size);
  while (repeated.size() < size) repeated.append(bytes, 0, std::min(bytes.size(), size - repeated.size()));
  return repeated;
}
