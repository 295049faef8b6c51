// The other screen formats of an art pack, each read by its own decoder onto
// the same page as an ANSI file, so that every output reads them alike.
//
// The binary formats lay out cells themselves and place each one (PutCell):
// BIN (character and attribute pairs, row after row), XBin (a header, an
// optional palette and font, raw or run-length cells), Artworx (a palette and
// font at fixed offsets, then 80-column cells), iCE Draw (a header, run-length
// cells, then a font and a palette at the end) and TundraDraw (characters,
// positions and 24-bit colour codes). PCBoard (@X colour codes, @CLS@,
// @POS:N@) and Avatar (^V commands, ^Y repeats, ^L) are text with codes of
// their own: their codes become the sequences of the modern reading, whose
// player plays the file (everything else is read as it reads it).
//
// Every count a file gives is checked against what the file holds before it
// is used: a layout's rows past the page's height are never placed (the
// page keeps the top of the picture), a run stops at the picture's last cell
// and at the file's end, and a file cut anywhere plays what it holds.
#pragma once

#include <cstdint>

#include "engine/host_io.h"

enum class PackFormat {
  kBinaryText,  // .BIN
  kXBin,        // .XB
  kArtworx,     // .ADF
  kIceDraw,     // .IDF
  kTundra,      // .TND
  kPcBoard,     // .PCB
  kAvatar,      // .AVT
};

// What a decoder takes from the command line and the file's SAUCE record.
struct PackSettings {
  int columns = 0;        // --columns: the page's width (0: the format's own; a BIN's grid too)
  int binaryColumns = 0;  // a BIN's width from its SAUCE record (data type 5), 0 for none: 160
};

// How a file's decoding ended.
struct PackOutcome {
  bool read;            // the page holds what the file holds; false: nothing of it could be read
  const char* problem;  // when not read, why (one line), else nullptr
};

// The reason given when a header's cells could not all come from the file
// and would not all fit on the page either.
inline constexpr const char kClaimsTooMuch[] = "header claims more cells than the file holds";

// Plays `size` bytes of `input` (fewer if it ends first) as a file of
// `format`, from a blank page in colours 07h, as AnsiInterpreter plays an
// ANSI file under the modern reading. Sets the page's width for the layouts
// that carry one (BIN, XB, IDF, ADF; --columns wins) and the file's look
// (file_look.h: its palette, font and iCE), which it resets first.
PackOutcome PlayPackFile(PackFormat format, ByteSource input, int64_t size, const PackSettings& settings);
