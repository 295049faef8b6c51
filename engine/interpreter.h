// The interpreter: plays the bytes of one input file onto the page.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/host_io.h"
#include "engine/short_text.h"

// Run settings, chosen once before the first file.
extern bool UnixLines;  // a line feed also returns the cursor to column 1

// Sets UnixLines: for files written on Unix, whose lines end in LF alone.
// Off unless set.
void SetUnixLines(bool on);

// How the bytes of a file are read: as the PC console read them (the
// default), or as today's art editors and terminals read them.
enum class Reading { kConsole, kModern };
extern Reading FileReading;

// Sets FileReading, before the first file. Console unless set.
void SetReading(Reading reading);

// Clears the page, homes the cursor and plays `size` bytes of `input` (fewer
// if the input ends first) onto the page. The saved position and the
// erase-page flag keep what earlier files left in them. An input with readAt
// is played from its last full clear on (clear_skip.h), with the same result.
void AnsiInterpreter(ByteSource input, int64_t size);

// Carries out one escape sequence: `final` is its terminating letter,
// `collected` every byte between the escape byte and that letter.
void ApplyEscape(unsigned char final, const ShortText& collected);

// The count named by an escape parameter text: blanks skipped, one sign, then
// decimal digits modulo 65536; no digits give 0, and so does a negative
// number (text starting with "-") other than 0.
uint16_t ParseCount(std::string_view text);

// Whether `byte` ends an escape sequence.
bool IsEscapeTerminator(unsigned char byte);
