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
// if the input ends first) onto the page. Under the console reading the
// saved position and the erase-page flag keep what earlier files left in
// them. Under the modern reading every file starts afresh (saved position
// 1,1, no erase-page flag) and a SUB byte ends it. Under both, an input with
// readAt is played from its last full clear on (clear_skip.h), with the same
// result, unless a colour page is kept under the modern reading.
void AnsiInterpreter(ByteSource input, int64_t size);

// The count named by an escape parameter text: blanks skipped, one sign, then
// decimal digits modulo 65536; no digits give 0, and so does a negative
// number (text starting with "-") other than 0.
uint16_t ParseCount(std::string_view text);

// ParseCount of the `length` bytes at `text`, with plain arguments for the
// builds of the fast core (core_loop.h).
uint16_t ParseCountOf(const unsigned char* text, int64_t length);

// Whether `byte` ends an escape sequence under the console reading.
bool IsEscapeTerminator(unsigned char byte);

// Whether `byte`, right after ESC, opens a string under the modern reading
// (ESC ] P X ^ _), which runs up to BEL or ESC backslash.
bool OpensString(unsigned char byte);
