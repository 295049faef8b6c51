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

// The files of `directory` (the real screens of a collection) concatenated in
// byte order of their names; empty when the directory cannot be read or
// holds nothing.
std::string ConcatenatedCollection(const std::string& directory);

// `screen` with every full clear taken out: each sequence that ends in J
// (from its escape byte to the J) and each form feed outside a sequence.
std::string WithoutFullClears(const std::string& screen);

// `bytes` repeated up to `size` bytes (empty stays empty).
std::string Repeated(const std::string& bytes, size_t size);
