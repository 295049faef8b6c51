// Made-up screens for measuring speed: the same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

// Words in rows of about 70 columns, each ending in CR LF; no escapes.
std::string PlainScreen(size_t size, uint32_t seed);

// Rows of ANSI art: colour sequences, cursor-forward runs, runs of block
// glyphs and a little text, each row ending in CR LF or, now and then,
// filling all 80 columns and wrapping.
std::string ArtScreen(size_t size, uint32_t seed);

// Escape sequences back to back (colours, moves, save and restore, erase to
// the row's end) with a byte or two of text between them.
std::string EscapeDenseScreen(size_t size, uint32_t seed);
