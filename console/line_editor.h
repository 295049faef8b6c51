// The one-line input field and the pattern prompt that uses it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/short_text.h"

// The key that ended the last edit: 13 (Enter) or 27 (Esc); 255 until the
// first edit of the run has ended.
extern uint8_t LastKey;

// LastKey back to 255, as at program start.
void ResetLastKey();

// Lets the user edit `initial` in a field of `width` columns (above 78: 78;
// 0 or less: nothing can be typed) that begins at the cursor, until Enter or
// Esc. Returns the field's text without trailing blanks, or after Esc the
// initial text cut to the width, without trailing blanks. Insert or overwrite
// mode comes from the cursor's shape at the call; Ins switches it by setting
// the shape, which stays as set. The field stays on the screen as last drawn
// and the cursor where it was put for the last key.
ShortText LineEditor(const ShortText& initial, int16_t width);

// A line end, "Enter filename (Wildcards are OK) : ", an empty 40-column
// field, a line end; returns what LineEditor returned. On a plain console the
// field holds the whole line, however long, and is shown once the edit ends.
std::string PatternPrompt();
