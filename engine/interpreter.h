// The interpreter: plays the bytes of one input file onto the page.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/host_io.h"
#include "engine/reading.h"

// Clears the page, homes the cursor and plays `size` bytes of `input` (fewer
// if the input ends first) onto the page. Under the console reading the
// saved position and the erase-page flag keep what earlier files left in
// them. Under the modern reading every file starts afresh (saved position
// 1,1, no erase-page flag) and a SUB byte ends it. Under both, an input with
// readAt is played from its last full clear on (clear_skip.h), with the same
// result, unless a colour page is kept under the modern reading.
void AnsiInterpreter(ByteSource input, int64_t size);
