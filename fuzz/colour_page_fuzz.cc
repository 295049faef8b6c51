// The colour rules, the attribute page and both colour writers on arbitrary
// scripts: each step of the input sets colours from a parameter text, paints
// cells, erases, scrolls or writes a byte, under either reading. Then the text
// the SGR writer gives must be the plain page's, byte for byte, and the HTML
// writer must get through the page.
//
// A script: its first byte picks the reading, the page's height and width
// and iCE; then each step is an operation byte followed by its operands.
// When the first byte's top bit is set, the rest is instead a file played
// by the interpreter twice, without colours and with them, and both give
// the same text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/colour_writers.h"
#include "engine/attribute_page.h"
#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

void Append(void* text, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(text)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

void Discard(void*, const unsigned char*, int64_t) {}

struct Bytes {
  const uint8_t* at;
  size_t left;
};

int64_t ReadBytes(void* context, unsigned char* buffer, int64_t capacity) {
  auto* bytes = static_cast<Bytes*>(context);
  size_t take = std::min(bytes->left, static_cast<size_t>(std::min<int64_t>(capacity, 7)));
  std::copy(bytes->at, bytes->at + take, buffer);
  bytes->at += take;
  bytes->left -= take;
  return static_cast<int64_t>(take);
}

// The file `data` played without and with colours: the same text.
void PlayBoth(const uint8_t* data, size_t size, bool ice) {
  std::string plain;
  std::string text;
  for (bool colours : {false, true}) {
    SetColourPage(colours);
    ResetPageBuffer();
    Bytes bytes{data, size};
    AnsiInterpreter({ReadBytes, &bytes}, static_cast<int64_t>(size));
    if (colours) {
      WriteColourText({Append, &text}, {Discard, nullptr}, ice);
      WriteHtmlPage({Discard, nullptr}, "FUZZ.ANS", ice);
    } else {
      WritePage({Append, &plain});
    }
  }
  SetColourPage(false);
  if (text != plain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* end = data + size;
  uint8_t setup = *data++;
  SetReading(setup & 1 ? Reading::kModern : Reading::kConsole);
  SetPageRows(1 + (setup >> 1 & 7));
  SetPageColumns(setup & 0x10 ? 255 : 80);
  bool ice = setup & 0x20;
  if (setup & 0x80) {
    PlayBoth(data, static_cast<size_t>(end - data), ice);
    return 0;
  }
  ResetPageBuffer();
  ResetAttributes();
  PageBuffer.ClearSeen = setup & 0x40;
  auto next = [&]() -> int { return data < end ? *data++ : 0; };
  while (data < end) {
    int operation = next() % 5;
    int row = 1 + next() % PageHeight;
    switch (operation) {
      case 0: {  // a sequence: final, then a parameter text of up to 31 bytes
        unsigned char final = "mthl"[next() % 4];
        size_t length = std::min<size_t>(static_cast<size_t>(next() % 32), static_cast<size_t>(end - data));
        TakeColourSequence(final, data, static_cast<int>(length));
        data += length;
        break;
      }
      case 1: {  // a run of cells painted, as placed bytes or an erase
        int first = next();
        PaintCells(row, first, first + next() % 8);
        break;
      }
      case 2:
        ClearAttributes();
        ClearPage();
        break;
      case 3:
        ScrollAttributes();
        ScrollUp();
        break;
      default: {  // a byte on the text page and its cell
        int column = 1 + next() % 255;
        ShortText& line = PageRow(row);
        if (column <= line.length) line.bytes[column - 1] = static_cast<unsigned char>(next());
        PaintCells(row, column, column);
        break;
      }
    }
  }
  std::string text;
  WriteColourText({Append, &text}, {Discard, nullptr}, ice);
  std::string plain;
  WritePage({Append, &plain});
  if (text != plain) std::abort();
  WriteHtmlPage({Discard, nullptr}, "FUZZ.ANS", ice);
  return 0;
}
