// The decoders of a pack's screen formats. Each reads its file once, front
// to back, through one buffered reader; the layouts' cells go onto the page
// through PlaceCell, the codes of PCBoard and Avatar become the modern
// reading's sequences and reach its player through a byte source.
//
// The formats as their public descriptions give them, and where a choice was
// left open:
// - BIN: pairs of character and attribute, row after row, 160 columns unless
//   the SAUCE record (data type 5: its file type byte is half the width) or
//   --columns says otherwise; an odd last byte is dropped.
// - XBin: "XBIN", EOF byte, width, height (16 bits, little-endian), font
//   height, flags (bit 0 palette, 1 font, 2 compressed, 3 non-blink, 4 512
//   glyphs, which needs the font); then 48 bytes of palette (6-bit levels),
//   the font (256 or 512 glyphs of font-height bytes), the cells: raw pairs,
//   or runs whose first byte holds the kind (bits 6 and 7) and the count - 1
//   (bits 0 to 5): 00 pairs, 01 one character and attributes, 10 one
//   attribute and characters, 11 one pair repeated. A run goes on into the
//   next row, as the formats' writers make them, and stops at the last cell.
// - Artworx: a version byte, 64 palette entries of three 6-bit levels, of
//   which the sixteen colours are entries 0 to 5, 20, 7 and 56 to 63, a font
//   of 256 x 16 bytes at offset 193, 80-column cells from offset 4289; iCE.
// - iCE Draw: 0x04 "1.4" (or "1.3"), x1, y1, x2, y2 (16 bits each); x2 + 1
//   columns; pairs from offset 12 up to the last 4,144 bytes, where 01 00, a
//   16-bit count and a pair repeat the pair; then a font of 256 x 16 bytes
//   and a palette of 48 bytes (6-bit levels); iCE. A file too short to hold
//   the font and palette is read as cells to its end, in the VGA look.
// - TundraDraw: 0x18 "TUNDRA24", then bytes: 1 and a position (row, then
//   column, 32 bits big-endian, from 0); 2, 4 or 6, a character, then the
//   foreground, the background or both as 4 bytes (one unused, R, G, B),
//   which draw the character in those colours; every other byte a
//   character; the page's columns (80 unless SAUCE or --columns). Before
//   the first colour code characters are grey on black, as every file.
// - PCBoard: @X and two hex digits (background with the blink bit, then
//   foreground with intensity) set the attribute, @CLS@ clears the page and
//   homes the cursor, @POS:N@ moves to column N; any other @ is text.
// - Avatar (level 0): ^V^A attr, ^V^B blink on, ^V^C up, ^V^D down, ^V^E
//   left, ^V^F right, ^V^G erase to the row's end, ^V^H row column; ^Y char
//   count; ^L clears the page, homes the cursor and sets 03h. A ^V before
//   any other byte is text, as the byte is.

#include "engine/pack_formats.h"

#include <algorithm>
#include <cstring>

#include "engine/attribute_page.h"
#include "engine/colours.h"
#include "engine/file_look.h"
#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

// --- Reading the file ---

constexpr int64_t kBlockSize = 1 << 16;
constexpr int64_t kMaxLookAhead = 16;  // the most bytes a code needs at once

// The file under way, read front to back in blocks.
struct Reader {
  ByteSource input;
  int64_t unread;  // bytes of the file not read into the block yet
  int64_t at;      // the next byte of the block
  int64_t end;     // past the block's last byte
  unsigned char block[kBlockSize + kMaxLookAhead];
};
Reader In;

// Starts reading `size` bytes of `input` from its start.
void StartReading(ByteSource input, int64_t size) {
  In.input = input;
  In.unread = std::max<int64_t>(size, 0);
  In.at = 0;
  In.end = 0;
}

// Whether `count` (at most kMaxLookAhead) bytes are there from the reader's
// place on, reading more when needed: false once the file ends first.
bool Have(int64_t count) {
  if (In.end - In.at >= count) return true;
  std::memmove(In.block, In.block + In.at, static_cast<size_t>(In.end - In.at));
  In.end -= In.at;
  In.at = 0;
  while (In.end < count && In.unread > 0) {
    int64_t got = In.input.read(In.input.context, In.block + In.end, std::min(In.unread, kBlockSize - In.end + kMaxLookAhead));
    if (got <= 0) {
      In.unread = 0;  // the file is shorter than its entry said
      break;
    }
    In.end += got;
    In.unread -= got;
  }
  return In.end >= count;
}

// How far the reader stands from the file's start, given its size.
int64_t Offset(int64_t size) { return size - In.unread - (In.end - In.at); }

// The next byte; call after Have(1).
unsigned char Take() { return In.block[In.at++]; }

// Copies the next `count` bytes into `bytes`; false when the file ends
// first (what it held is copied).
bool TakeBytes(unsigned char* bytes, int64_t count) {
  while (count > 0) {
    if (!Have(1)) return false;
    int64_t take = std::min(count, In.end - In.at);
    std::memcpy(bytes, In.block + In.at, static_cast<size_t>(take));
    In.at += take;
    bytes += take;
    count -= take;
  }
  return true;
}

// Passes over `count` bytes; false when the file ends first.
bool Skip(int64_t count) {
  while (count > 0) {
    if (!Have(1)) return false;
    int64_t take = std::min(count, In.end - In.at);
    In.at += take;
    count -= take;
  }
  return true;
}

// The 16-bit little-endian and 32-bit big-endian numbers at `bytes`.
unsigned Little16(const unsigned char* bytes) { return bytes[0] | bytes[1] << 8; }

uint32_t Big32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// --- Placing cells ---

// A layout of cells, `width` to a row, filled from its first cell on.
struct Grid {
  int64_t width;  // 1 or more
  int64_t cells;  // how many the layout holds (width x height), or -1 for no end
  int64_t next;   // the index of the next cell, row after row, from 0
};

// Whether the layout has no more room: its last cell, or a row below the page.
bool Full(const Grid& grid) {
  return (grid.cells >= 0 && grid.next >= grid.cells) || grid.next / grid.width >= PageHeight;
}

// A cell drawn in the attribute byte alone.
CellColours ByteColours(uint8_t attribute) { return {attribute, 0, kByteColour, kByteColour}; }

// Places `count` cells of `byte` in `colours` from the layout's next cell
// on, stopping at its end and at the page's bottom; the columns past the
// page's width are passed over without a cost per cell.
void PlaceRun(Grid& grid, unsigned char byte, const CellColours& colours, int64_t count) {
  if (grid.cells >= 0) count = std::min(count, grid.cells - grid.next);
  while (count > 0 && !Full(grid)) {
    int64_t row = grid.next / grid.width;
    int64_t column = grid.next % grid.width;
    int64_t span = std::min(count, grid.width - column);
    int64_t shown = std::clamp<int64_t>(PageColumns - column, 0, span);
    for (int64_t k = 0; k < shown; k++) {
      PutCell(static_cast<int>(row + 1), static_cast<int>(column + k + 1), byte, colours);
    }
    grid.next += span;
    count -= span;
  }
}

// Places one cell (PlaceRun of 1).
void PlaceCell(Grid& grid, unsigned char byte, const CellColours& colours) { PlaceRun(grid, byte, colours, 1); }

// --- The page and the look ---

// A blank page for the file, `columns` wide unless --columns says otherwise,
// as AnsiInterpreter starts one under the modern reading.
void StartPage(int64_t columns, const PackSettings& settings) {
  if (settings.columns > 0) {
    SetPageColumns(settings.columns);
  } else if (columns > 0) {
    SetPageColumns(static_cast<int>(std::min<int64_t>(columns, kMaxPageColumns)));
  }
  if (ColourPage) ResetAttributes();
  ClearPage();
  HomeCursor();
  SaveCursor(1, 1);
  PageBuffer.ClearSeen = false;
}

// Reads a font of `glyphs` x `height` bytes into the look; false when the
// file ends first. The memory is taken only once the file holds it all, and
// a height other than 1 to 32 (which VGA cannot show) keeps the default font.
bool ReadFont(int glyphs, int height, int64_t size) {
  int64_t bytes = static_cast<int64_t>(glyphs) * height;
  if (size - Offset(size) < bytes) return false;
  if (height < 1 || height > 32) return Skip(bytes);
  CurrentLook.font.resize(static_cast<size_t>(bytes));
  if (!TakeBytes(CurrentLook.font.data(), bytes)) return false;
  CurrentLook.fontGlyphs = glyphs;
  CurrentLook.fontHeight = height;
  return true;
}

constexpr PackOutcome kRead{true, nullptr};

// The outcome of a file of which nothing could be read, and why.
PackOutcome Unread(const char* problem) { return {false, problem}; }

// --- The layouts ---

// Cells as pairs of character and attribute until the layout or the file ends.
void PlacePairs(Grid& grid) {
  while (!Full(grid) && Have(2)) {
    unsigned char byte = Take();
    PlaceCell(grid, byte, ByteColours(Take()));
  }
}

// Each format's decoder, from the file's first byte: the page, the look and
// the outcome (PlayPackFile).
PackOutcome PlayBinaryText(const PackSettings& settings) {
  int64_t width = settings.columns > 0 ? settings.columns : settings.binaryColumns > 0 ? settings.binaryColumns : 160;
  StartPage(width, settings);
  Grid grid{width, -1, 0};
  PlacePairs(grid);
  return kRead;
}

// XBin's flags.
constexpr uint8_t kXBinPalette = 1, kXBinFont = 2, kXBinCompressed = 4, kXBinNonBlink = 8, kXBin512 = 16;
constexpr int kXBinHeaderSize = 11;

// XBin's run-length cells until the layout or the file ends.
void PlaceXBinRuns(Grid& grid) {
  while (!Full(grid) && Have(1)) {
    unsigned char run = Take();
    int count = (run & 0x3F) + 1;
    switch (run >> 6) {
      case 0:  // pairs
        for (int k = 0; k < count && Have(2); k++) {
          unsigned char byte = Take();
          PlaceCell(grid, byte, ByteColours(Take()));
        }
        break;
      case 1: {  // one character, an attribute for each cell
        if (!Have(1)) return;
        unsigned char byte = Take();
        for (int k = 0; k < count && Have(1); k++) PlaceCell(grid, byte, ByteColours(Take()));
        break;
      }
      case 2: {  // one attribute, a character for each cell
        if (!Have(1)) return;
        CellColours colours = ByteColours(Take());
        for (int k = 0; k < count && Have(1); k++) PlaceCell(grid, Take(), colours);
        break;
      }
      default: {  // one pair, repeated
        if (!Have(2)) return;
        unsigned char byte = Take();
        PlaceRun(grid, byte, ByteColours(Take()), count);
        break;
      }
    }
  }
}

PackOutcome PlayXBin(int64_t size, const PackSettings& settings) {
  unsigned char header[kXBinHeaderSize];
  if (!TakeBytes(header, kXBinHeaderSize)) return Unread("file ends inside its XBin header");
  if (std::memcmp(header, "XBIN", 4) != 0) return Unread("not an XBin file (no XBIN at its start)");
  int64_t width = Little16(header + 5);
  int64_t height = Little16(header + 7);
  int fontHeight = header[9];
  uint8_t flags = header[10];
  bool font = (flags & kXBinFont) != 0;
  int glyphs = font && (flags & kXBin512) != 0 ? 512 : 256;
  // The cells must come from the file, at the densest 64 to a run of 3
  // bytes, or fit on the page, which never takes more than its rows.
  int64_t data = size - kXBinHeaderSize - ((flags & kXBinPalette) ? 48 : 0) - (font ? int64_t{glyphs} * fontHeight : 0);
  int64_t held = (flags & kXBinCompressed) ? std::max<int64_t>(data, 0) / 3 * 64 : std::max<int64_t>(data, 0) / 2;
  if (height > PageHeight && width * height > held) return Unread(kClaimsTooMuch);
  StartPage(width, settings);
  CurrentLook.ice = (flags & kXBinNonBlink) != 0;
  if (flags & kXBinPalette) {
    unsigned char levels[48];
    if (!TakeBytes(levels, sizeof levels)) return Unread("file ends inside its XBin palette");
    SetFilePalette(levels);
  }
  if (font) {
    if (!ReadFont(glyphs, fontHeight, size)) return Unread("file ends inside its XBin font");
    CurrentLook.secondFont = glyphs == 512;
  }
  if (width == 0 || height == 0) return kRead;  // a palette or font alone
  if (!Have(1)) return Unread("file ends before its cells");
  Grid grid{width, width * height, 0};
  if (flags & kXBinCompressed) {
    PlaceXBinRuns(grid);
  } else {
    PlacePairs(grid);
  }
  return kRead;
}

constexpr int64_t kArtworxCells = 4289;  // 1 + 192 + 4096

PackOutcome PlayArtworx(int64_t size, const PackSettings& settings) {
  unsigned char head[193];
  if (!TakeBytes(head, sizeof head)) return Unread("file ends before its cells");
  // The sixteen colours among the EGA palette's 64 entries.
  static constexpr int kEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  unsigned char levels[48];
  for (int k = 0; k < 16; k++) std::memcpy(levels + 3 * k, head + 1 + 3 * kEntries[k], 3);
  StartPage(80, settings);
  if (!ReadFont(256, 16, size) || size <= kArtworxCells) return Unread("file ends before its cells");
  SetFilePalette(levels);
  CurrentLook.ice = true;
  Grid grid{80, -1, 0};
  PlacePairs(grid);
  return kRead;
}

constexpr int64_t kIceDrawHeaderSize = 12;
constexpr int64_t kIceDrawTail = 4096 + 48;

PackOutcome PlayIceDraw(int64_t size, const PackSettings& settings) {
  unsigned char header[kIceDrawHeaderSize];
  if (!TakeBytes(header, kIceDrawHeaderSize)) return Unread("file ends inside its iCE Draw header");
  if (std::memcmp(header, "\x04" "1.4", 4) != 0 && std::memcmp(header, "\x04" "1.3", 4) != 0) {
    return Unread("not an iCE Draw file (no 1.4 at its start)");
  }
  int64_t width = Little16(header + 8) + 1;
  StartPage(width, settings);
  CurrentLook.ice = true;
  bool tail = size >= kIceDrawHeaderSize + kIceDrawTail;
  int64_t cellsEnd = tail ? size - kIceDrawTail : size;
  Grid grid{width, -1, 0};
  while (!Full(grid) && Offset(size) + 2 <= cellsEnd && Have(2)) {
    unsigned char byte = Take();
    unsigned char attribute = Take();
    if (byte == 1 && attribute == 0) {  // a run: its count and its pair
      if (Offset(size) + 4 > cellsEnd || !Have(4)) break;
      unsigned char run[4];
      TakeBytes(run, 4);
      PlaceRun(grid, run[2], ByteColours(run[3]), Little16(run));
      continue;
    }
    PlaceCell(grid, byte, ByteColours(attribute));
  }
  if (!tail) return kRead;
  // The font and the palette, at the end of the file.
  if (!Skip(cellsEnd - Offset(size)) || !ReadFont(256, 16, size)) return kRead;
  unsigned char levels[48];
  if (TakeBytes(levels, sizeof levels)) SetFilePalette(levels);
  return kRead;
}

PackOutcome PlayTundra(const PackSettings& settings) {
  unsigned char header[9];
  if (!TakeBytes(header, sizeof header)) return Unread("file ends inside its TundraDraw header");
  if (std::memcmp(header, "\x18TUNDRA24", 9) != 0) return Unread("not a TundraDraw file (no TUNDRA24 at its start)");
  StartPage(0, settings);
  // The page's width is the layout's; positions place the next cell, which
  // may lie anywhere, so the layout has no end.
  int64_t width = PageColumns;
  int64_t row = 0, column = 0;
  CellColours colours = kStartColours;
  while (Have(1)) {
    unsigned char code = Take();
    if (code == 1) {  // a position: row, then column
      unsigned char place[8];
      if (!TakeBytes(place, 8)) break;
      row = Big32(place);
      column = Big32(place + 4);
      continue;
    }
    unsigned char byte = code;
    if (code == 2 || code == 4 || code == 6) {  // a character in new colours
      int64_t need = code == 6 ? 9 : 5;
      if (!Have(need)) break;
      byte = Take();
      unsigned char rgb[8];
      TakeBytes(rgb, need - 1);
      const unsigned char* next = rgb;
      if (code != 4) {
        colours.foreground = kRgbColour | (Big32(next) & 0xFFFFFF);
        next += 4;
      }
      if (code != 2) colours.background = kRgbColour | (Big32(next) & 0xFFFFFF);
    }
    if (column >= width) {
      column = 0;
      row++;
    }
    if (row < PageHeight && column < PageColumns) {
      PutCell(static_cast<int>(row + 1), static_cast<int>(column + 1), byte, colours);
    }
    column++;
  }
  return kRead;
}

// --- Codes that become sequences ---
// The codes of PCBoard and Avatar are written out as the modern reading's
// sequences, which its player then plays with the rest of the file's bytes:
// an attribute byte as `ESC[0;...m`, a clear as `ESC[2J`, moves as A to D,
// G and H, an erase as K.

// The sequences and bytes made from the file, waiting to be played.
struct Translation {
  PackFormat format;
  unsigned char bytes[kBlockSize + 1024];
  int64_t at, end;  // what waits: bytes[at] to bytes[end - 1]
};
Translation Out;

// Appends bytes to what waits to be played.
void Emit(const char* text, size_t length) {
  std::memcpy(Out.bytes + Out.end, text, length);
  Out.end += static_cast<int64_t>(length);
}

void Emit(const char* text) { Emit(text, std::strlen(text)); }

void EmitByte(unsigned char byte) { Out.bytes[Out.end++] = byte; }

// Appends `value` in decimal digits.
void EmitNumber(unsigned value) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (length > 0) EmitByte(static_cast<unsigned char>(digits[--length]));
}

// The SGR sequence that makes the current attribute exactly `attribute`:
// every colour rule of the modern reading reads it back to that byte.
void EmitAttribute(uint8_t attribute) {
  static constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};  // PC order to ANSI
  Emit("\x1b[0");
  if (attribute & kIntensityBit) Emit(";1");
  if (attribute & kBlinkBit) Emit(";5");
  char colours[] = {';', '3', kAnsiDigit[attribute & 7], ';', '4', kAnsiDigit[attribute >> 4 & 7], 'm'};
  Emit(colours, sizeof colours);
}

// The value of a hex digit (either case), or -1.
int HexDigit(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

// One code of PCBoard at the reader's place (an @), or the @ as text.
void TranslatePcBoard() {
  Take();  // the @
  const unsigned char* next = In.block + In.at;
  int64_t ahead = In.end - In.at;
  if (ahead >= 3 && next[0] == 'X' && HexDigit(next[1]) >= 0 && HexDigit(next[2]) >= 0) {
    EmitAttribute(static_cast<uint8_t>(HexDigit(next[1]) << 4 | HexDigit(next[2])));
    In.at += 3;
    return;
  }
  if (ahead >= 4 && std::memcmp(next, "CLS@", 4) == 0) {
    Emit("\x1b[2J");
    In.at += 4;
    return;
  }
  if (ahead >= 6 && std::memcmp(next, "POS:", 4) == 0) {
    int64_t end = 4;
    unsigned column = 0;
    while (end < ahead && end < 7 && next[end] >= '0' && next[end] <= '9') column = column * 10 + (next[end++] - '0');
    if (end > 4 && end < ahead && next[end] == '@') {
      Emit("\x1b[");
      EmitNumber(column);
      EmitByte('G');
      In.at += end + 1;
      return;
    }
  }
  EmitByte('@');
}

// One byte of Avatar at the reader's place and the command it opens.
void TranslateAvatar() {
  unsigned char byte = Take();
  if (byte == 0x0C) {  // ^L: clear, home, attribute 03h
    Emit("\x1b[2J");
    EmitAttribute(0x03);
    return;
  }
  if (byte == 0x19) {  // ^Y char count: the character count times
    if (In.end - In.at < 2) return;  // cut: nothing to repeat
    unsigned char repeated = Take();
    int count = Take();
    for (int k = 0; k < count; k++) EmitByte(repeated);
    return;
  }
  if (byte != 0x16 || In.at == In.end) {
    EmitByte(byte);
    return;
  }
  unsigned char command = In.block[In.at];
  static constexpr const char* kMoves[] = {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[K"};
  switch (command) {
    case 1:  // ^V^A attr: set the attribute
      if (In.end - In.at < 2) return;
      In.at++;
      EmitAttribute(Take());
      return;
    case 2:  // ^V^B: blink on
      In.at++;
      Emit("\x1b[5m");
      return;
    case 3: case 4: case 5: case 6: case 7:  // ^V^C up, ^D down, ^E left, ^F right, ^G erase to the row's end
      In.at++;
      Emit(kMoves[command - 3]);
      return;
    case 8:  // ^V^H row column
      if (In.end - In.at < 3) return;
      In.at++;
      Emit("\x1b[");
      EmitNumber(Take());
      EmitByte(';');
      EmitNumber(Take());
      EmitByte('H');
      return;
    default:  // not a command: text
      EmitByte(byte);
      return;
  }
}

// The byte source the modern reading's player reads: the file's bytes with
// its codes written out as sequences.
// Whether `byte` starts a code of the file's format: PCBoard's `@`, or
// Avatar's form feed, ^Y (repeat) and ^V (the commands).
bool StartsCode(unsigned char byte) {
  return Out.format == PackFormat::kPcBoard ? byte == '@' : byte == 0x0C || byte == 0x19 || byte == 0x16;
}

int64_t ReadTranslated(void*, unsigned char* buffer, int64_t capacity) {
  // Each code makes at most 3 + 255 bytes; the room after kBlockSize holds them.
  while (Out.end - Out.at < capacity && Out.end < kBlockSize && Have(1)) {
    if (Out.at > 0 && Out.at == Out.end) Out.at = Out.end = 0;
    Have(kMaxLookAhead);
    unsigned char byte = In.block[In.at];
    if (StartsCode(byte)) {
      if (Out.format == PackFormat::kPcBoard) {
        TranslatePcBoard();
      } else {
        TranslateAvatar();
      }
    } else {
      // A run of plain bytes at once.
      int64_t end = In.at + 1;
      int64_t room = kBlockSize - Out.end;
      while (end < In.end && end - In.at < room && !StartsCode(In.block[end])) end++;
      std::memcpy(Out.bytes + Out.end, In.block + In.at, static_cast<size_t>(end - In.at));
      Out.end += end - In.at;
      In.at = end;
    }
  }
  int64_t take = std::min(capacity, Out.end - Out.at);
  std::memcpy(buffer, Out.bytes + Out.at, static_cast<size_t>(take));
  Out.at += take;
  if (Out.at == Out.end) Out.at = Out.end = 0;
  return take;
}

// A file of codes, played by the modern reading's player (AnsiInterpreter).
PackOutcome PlayCodes(PackFormat format) {
  Out.format = format;
  Out.at = Out.end = 0;
  Reading reading = FileReading;
  SetReading(Reading::kModern);
  AnsiInterpreter({ReadTranslated, nullptr}, INT64_MAX);
  SetReading(reading);
  return kRead;
}

}  // namespace

PackOutcome PlayPackFile(PackFormat format, ByteSource input, int64_t size, const PackSettings& settings) {
  ResetFileLook();
  StartReading(input, size);
  switch (format) {
    case PackFormat::kBinaryText: return PlayBinaryText(settings);
    case PackFormat::kXBin: return PlayXBin(size, settings);
    case PackFormat::kArtworx: return PlayArtworx(size, settings);
    case PackFormat::kIceDraw: return PlayIceDraw(size, settings);
    case PackFormat::kTundra: return PlayTundra(settings);
    case PackFormat::kPcBoard:
    case PackFormat::kAvatar: return PlayCodes(format);
  }
  return kRead;
}
