// No work before a file's last full clear.
//
// Only the page as it stands at the end of a file is written, and a full
// clear (under the console reading FF, or a sequence ending in J; under the
// modern reading J in mode 2 or 3) blanks the page and homes the cursor.
// Of everything before the last one, only two things reach what follows: the
// saved position, set by the last s before it, and the erase-page flag, set
// by any J. So where the input can be read at any offset, the last clear is
// found from the end, only the stretch that leads the cursor to that last s
// is played (from a point that fixes the cursor whatever came before: a
// clear or an H), and play goes on after the clear.
//
// Whether a byte lies inside a sequence is decided locally: after any escape
// byte the bytes belong to a sequence up to the first terminator, whether
// that escape byte began the sequence or was itself collected. An FF clears
// when no escape byte comes before it, or a terminator lies between the last
// one and the FF; a J clears when it is that first terminator after an
// escape byte. Under the modern reading the saved position (s, ESC 7) alone
// reaches over the clear, and the walk back from a final is checked against
// the strings while the file is read forward (clear_skip.cc).
#pragma once

#include <cstdint>

#include "engine/host_io.h"
#include "engine/reading.h"

// Where the bytes played after the last clear go: the interpreter's own
// block player, continuing its play from one call to the next.
struct BlockPlayer {
  // Plays `count` bytes that lie in the block given to PlayFromLastClear,
  // whose slack after `capacity` keeps what follows them readable.
  void (*play)(void* context, const unsigned char* bytes, int64_t count);
  void* context;
  // For a page that keeps its colours (else null): takes the colours and
  // the iCE switch of `count` bytes before the last clear that are not
  // played, in the same state as `play`, so that the clear's blanks and
  // everything after it get the colours a play of every byte gives.
  void (*takeColours)(void* context, const unsigned char* bytes, int64_t count) = nullptr;
};

// Plays `size` bytes of `input` (fewer if it ends first), which must have
// readAt, and leaves the page, the cursor, the saved position and the
// erase-page flag as `player`, playing under `reading`, would have left them
// playing every byte from the start. The page must be blank and the cursor home, as at a file's
// start. `block` has room for `capacity` bytes and the slack the player
// reads past them. Every byte up to `size` is read at least once, so a
// failing read stops the run as it would without the skip. The last clear
// is looked for only among the last 16 x `capacity` bytes, or the last
// eighth of `size` if that is more: a file with no clear there is played
// from its start, every byte read once.
void PlayFromLastClear(ByteSource input, int64_t size, unsigned char* block, int64_t capacity,
                       BlockPlayer player, Reading reading);
