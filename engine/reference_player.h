// The reference player: the interpreter's rules read literally, one byte at a
// time, one page operation each. It is the contract the interpreter's fast
// paths answer to: for every input and every run setting, AnsiInterpreter
// leaves the page, the cursor, the saved position and the erase-page flag
// exactly as ReferencePlayer does. It is kept for the tests and the fuzzer;
// the program plays with AnsiInterpreter.
#pragma once

#include <cstdint>

#include "engine/host_io.h"

// AnsiInterpreter's contract, played byte by byte: clears the page, homes the
// cursor and plays `size` bytes of `input` (fewer if the input ends first),
// under the modern reading with the wrap chosen as AnsiInterpreter chooses it.
void ReferencePlayer(ByteSource input, int64_t size);
