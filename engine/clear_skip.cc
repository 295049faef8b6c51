// The skip in two steps. Searches back from the end find the last clear and
// what crosses it: the last s before it, and the cursor's last anchor before
// that s (a clear, or an H, which puts the cursor wherever it stood before);
// when a u between them comes before any s, the saved position it restores
// needs the same again before the anchor. Then the file is read forward once: the stretches
// from each anchor to its s are played (only for the cursor and saved
// position they leave; the page is cleared after them), the other bytes up to
// the last clear are only read, and the rest is played.
//
// Following the cursor by playing rather than with a cursor-only tracker:
// the interpreter's fast core plays real art faster than a plain loop can
// follow the cursor through it, it is the code whose result counts, and the
// stretches from an anchor to an s are short.

#include "engine/clear_skip.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

constexpr unsigned char kEscape = 0x1b;

// ESC and the terminators: where a walk back from a byte stops.
const std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (int byte = 0; byte < 256; byte++) stops[byte] = IsEscapeTerminator(static_cast<unsigned char>(byte));
  stops[kEscape] = true;
  return stops;
}();

// --- Reading back from the end ---

// The file's bytes as the searches see them: the whole file in the block
// (a file of one block), or a window of it read with readAt.
struct BackReader {
  ByteSource input;
  unsigned char* block;
  int64_t capacity;
  int64_t start = 0;  // the block holds the file's bytes start..end
  int64_t end = 0;
  bool whole = false;  // the block holds the whole file
};

// Makes the block hold the file's bytes start..end (at most a block).
// Returns false when the file holds fewer bytes than asked for.
bool LoadWindow(BackReader& reader, int64_t start, int64_t end) {
  if (reader.input.readAt(reader.input.context, start, reader.block, end - start) != end - start) return false;
  reader.start = start;
  reader.end = end;
  return true;
}

// Makes the block hold bytes just before `end`: the window it holds if that
// reaches `end`, else (and always when `fresh`) as many as fit before it.
bool Load(BackReader& reader, int64_t end, bool fresh = false) {
  if (reader.whole || (!fresh && reader.start < end && end <= reader.end)) return true;
  return LoadWindow(reader, std::max<int64_t>(0, end - reader.capacity), end);
}

// Makes the block hold the byte at `from`, and as many after it (before
// `limit`) as fit with some before it.
bool LoadFrom(BackReader& reader, int64_t from, int64_t limit) {
  if (reader.whole || (reader.start <= from && from < reader.end)) return true;
  int64_t start = std::max<int64_t>(0, from - reader.capacity / 2);
  return LoadWindow(reader, start, std::min(limit, start + reader.capacity));
}

// The byte at `at` (which Load made readable).
unsigned char ByteAt(const BackReader& reader, int64_t at) { return reader.block[at - reader.start]; }

// What a search looks for: bytes equal to `byte` that lie inside a sequence
// (`inside`) or outside one.
struct Needle {
  unsigned char byte;
  bool inside;
};

constexpr int64_t kNone = -1;     // no such byte
constexpr int64_t kUnknown = -2;  // the search cannot tell (see FindLast)

// The position of the last byte from `limit` up to before `end` that one of
// `needles` looks for, kNone, or kUnknown when the file is shorter than its
// size or a walk back is longer than a block.
//
// After any escape byte the bytes belong to a sequence up to the first
// terminator, whether that escape byte began the sequence or was itself
// collected. So a byte lies inside a sequence exactly when, walking back from
// it, an escape byte comes before any terminator (and before the file's
// start).
int64_t FindLast(BackReader& reader, int64_t limit, int64_t end, const Needle* needles, int count) {
  bool fresh = false;
  while (end > limit) {
    if (!Load(reader, end, fresh)) return kUnknown;
    fresh = false;
    int64_t low = std::max(limit, reader.start);
    int64_t hit = kNone;
    const Needle* needle = nullptr;
    for (int n = 0; n < count; n++) {
      const void* found = memrchr(reader.block + (low - reader.start), needles[n].byte, static_cast<size_t>(end - low));
      int64_t at = found == nullptr ? kNone : static_cast<const unsigned char*>(found) - reader.block + reader.start;
      if (at > hit) {
        hit = at;
        needle = &needles[n];
      }
    }
    if (hit == kNone) {
      end = low;
      continue;
    }
    int64_t stop = hit - 1;
    while (stop >= reader.start && !kStops[ByteAt(reader, stop)]) stop--;
    if (stop < reader.start && reader.start > 0) {
      // The walk needs earlier bytes: the window that ends after the hit.
      if (reader.start <= hit + 1 - reader.capacity) return kUnknown;
      end = hit + 1;
      fresh = true;
      continue;
    }
    bool inside = stop >= 0 && ByteAt(reader, stop) == kEscape;
    if (inside == needle->inside) return hit;
    end = hit;
  }
  return kNone;
}

// Whether the byte at `at` lies inside a sequence; kUnknown when the walk
// back from it is longer than a block.
int64_t InSequence(BackReader& reader, int64_t at) {
  for (bool fresh = false;; fresh = true) {
    if (!Load(reader, at + 1, fresh)) return kUnknown;
    int64_t stop = at - 1;
    while (stop >= reader.start && !kStops[ByteAt(reader, stop)]) stop--;
    if (stop >= reader.start || reader.start == 0) return stop >= 0 && ByteAt(reader, stop) == kEscape;
    if (fresh) return kUnknown;
  }
}

// The position of the first byte from `from` up to before `end` that one of
// `needles` looks for, kNone, or kUnknown as for FindLast.
int64_t FindFirst(BackReader& reader, int64_t from, int64_t end, const Needle* needles, int count) {
  while (from < end) {
    if (!LoadFrom(reader, from, end)) return kUnknown;
    int64_t high = std::min(end, reader.end);
    int64_t hit = high;
    const Needle* needle = nullptr;
    for (int n = 0; n < count; n++) {
      const void* found = memchr(reader.block + (from - reader.start), needles[n].byte, static_cast<size_t>(high - from));
      int64_t at = found == nullptr ? high : static_cast<const unsigned char*>(found) - reader.block + reader.start;
      if (at < hit) {
        hit = at;
        needle = &needles[n];
      }
    }
    if (needle == nullptr) {
      from = high;
      continue;
    }
    int64_t inside = InSequence(reader, hit);
    if (inside == kUnknown) return kUnknown;
    if ((inside == 1) == needle->inside) return hit;
    from = hit + 1;
  }
  return kNone;
}

// How far back from the end of a file of `size` bytes, read in blocks of
// `capacity`, the last clear is looked for: 16 blocks, or an eighth of the
// file if that is more. A file whose last clear lies further back (or that
// has none) is played from its start, so that it is read once and not once
// back and once forward: a search that finds nothing costs at most an eighth
// more reading on a large file. The last clear of long streams of real art
// (the collection concatenated to 64 MiB: 1.4 MiB from its end) stays within
// reach.
int64_t SearchReach(int64_t size, int64_t capacity) { return std::max(16 * capacity, size / 8); }

constexpr Needle kClears[] = {{'\f', false}, {'J', true}};
constexpr Needle kAnchors[] = {{'\f', false}, {'J', true}, {'H', true}};
constexpr Needle kErase[] = {{'J', true}};
constexpr Needle kSave[] = {{'s', true}};
constexpr Needle kRestore[] = {{'u', true}};

// Where the sequence that ends at `final` begins: the first escape byte after
// the last terminator before it. kUnknown when that lies beyond a block.
int64_t SequenceStart(BackReader& reader, int64_t final) {
  if (!Load(reader, final + 1, true)) return kUnknown;
  int64_t start = kUnknown;
  int64_t at = final - 1;
  for (; at >= reader.start && !IsEscapeTerminator(ByteAt(reader, at)); at--) {
    if (ByteAt(reader, at) == kEscape) start = at;
  }
  return at < reader.start && reader.start > 0 ? kUnknown : start;
}

// --- The plan ---

// A stretch played for the cursor and saved position it leaves.
struct Stretch {
  int64_t from, to;  // to inclusive
};

constexpr int kMostStretches = 16;

struct Plan {
  Stretch follow[kMostStretches];  // in file order
  int stretches = 0;
  int64_t playFrom = 0;  // play from here to the end
  bool erases = false;   // the flag is set when play begins
};

// Where play starts and what leads to it; a plan that plays every byte when
// there is no clear from `reach` on, or when the searches cannot tell.
Plan MakePlan(BackReader& reader, int64_t reach, int64_t size) {
  Plan plan;
  int64_t clear = FindLast(reader, reach, size, kClears, 2);
  if (clear < 0 || !Load(reader, clear + 1)) return {};
  plan.playFrom = clear + 1;
  plan.erases = PageBuffer.ClearSeen || ByteAt(reader, clear) == 'J';
  if (!plan.erases) {
    int64_t erase = FindLast(reader, 0, clear, kErase, 1);
    if (erase == kUnknown) return {};
    plan.erases = erase >= 0;
  }
  // Stretches back from the clear, each from an anchor to the last s before
  // the next stretch (or the clear); one more before it while a u lies
  // between an anchor and its s.
  Stretch found[kMostStretches];
  int count = 0;
  for (int64_t point = clear;;) {
    int64_t save = FindLast(reader, 0, point, kSave, 1);
    if (save == kUnknown) return {};
    if (save == kNone) break;
    if (count == kMostStretches) {
      // Many u: follow everything up to the last s instead.
      found[0] = {0, found[0].to};
      count = 1;
      break;
    }
    int64_t anchor = FindLast(reader, 0, save, kAnchors, 3);
    if (anchor == kUnknown) return {};
    if (anchor == kNone) {
      found[count++] = {0, save};
      break;
    }
    if (!Load(reader, anchor + 1)) return {};
    int64_t from = ByteAt(reader, anchor) == '\f' ? anchor : SequenceStart(reader, anchor);
    if (from == kUnknown) return {};
    found[count++] = {from, save};
    // A u restores what the last s before it saved: from before the anchor
    // only when no s comes between the anchor and the first u.
    int64_t restore = FindFirst(reader, anchor + 1, save, kRestore, 1);
    if (restore == kUnknown) return {};
    if (restore == kNone) break;
    int64_t saveBefore = FindFirst(reader, anchor + 1, restore, kSave, 1);
    if (saveBefore == kUnknown) return {};
    if (saveBefore != kNone) break;
    point = from;
  }
  for (int i = 0; i < count; i++) plan.follow[i] = found[count - 1 - i];
  plan.stretches = count;
  return plan;
}

// --- Reading forward: follow, skip, play ---

struct Forward {
  Plan plan;
  BlockPlayer player{};
  bool playing = false;  // play after the clear has begun
};

// The page as the last clear leaves it, for the bytes after it.
void BeginPlay(Forward& forward) {
  if (forward.playing) return;
  forward.playing = true;
  if (forward.plan.playFrom == 0) return;
  if (forward.plan.stretches > 0) ClearPage();
  HomeCursor();
  if (forward.plan.erases) PageBuffer.ClearSeen = true;
}

// Plays the bytes of `from`..`to` (exclusive) that lie in the `count` bytes
// read from `offset`.
void PlayPart(const BlockPlayer& player, const unsigned char* bytes, int64_t offset, int64_t count, int64_t from,
              int64_t to) {
  from = std::max(offset, from);
  to = std::min(offset + count, to);
  if (from < to) player.play(player.context, bytes + (from - offset), to - from);
}

// Takes `count` bytes read from `offset` of the file.
void Take(Forward& forward, const unsigned char* bytes, int64_t offset, int64_t count) {
  const Plan& plan = forward.plan;
  for (int i = 0; i < plan.stretches; i++) {
    PlayPart(forward.player, bytes, offset, count, plan.follow[i].from, plan.follow[i].to + 1);
  }
  if (offset + count > plan.playFrom) {
    BeginPlay(forward);
    PlayPart(forward.player, bytes, offset, count, plan.playFrom, offset + count);
  }
}

// Fills `buffer` with up to `count` bytes of `read`; fewer only at the end.
int64_t Fill(ByteSource input, unsigned char* buffer, int64_t count) {
  int64_t filled = 0;
  while (filled < count) {
    int64_t got = input.read(input.context, buffer + filled, count - filled);
    if (got <= 0) break;
    filled += got;
  }
  return filled;
}

}  // namespace

void PlayFromLastClear(ByteSource input, int64_t size, unsigned char* block, int64_t capacity,
                       BlockPlayer player) {
  if (size <= 0) return;
  BackReader reader{input, block, capacity};
  Forward forward;
  forward.player = player;

  if (size <= capacity) {
    // One block holds the file: one read, as without the skip, and the
    // searches in memory.
    int64_t got = Fill(input, block, size);
    reader.whole = true;
    reader.end = got;
    forward.plan = MakePlan(reader, 0, got);
    Take(forward, block, 0, got);
    BeginPlay(forward);
    return;
  }

  // A file shorter than its size said is played as it is, from its start.
  forward.plan = MakePlan(reader, std::max<int64_t>(0, size - SearchReach(size, capacity)), size);
  const CursorPlace startSaved = PageBuffer.SavedCursor;
  const bool startFlag = PageBuffer.ClearSeen;
  int64_t offset = 0;
  while (offset < size) {
    int64_t got = input.read(input.context, block, std::min(capacity, size - offset));
    if (got <= 0) break;
    Take(forward, block, offset, got);
    offset += got;
  }
  if (offset < size && !forward.playing && forward.plan.playFrom > 0) {
    // The file shrank under the searches, before its clear: play what it
    // holds now, from its start. (Had it shrunk inside a stretch, what the
    // stretch left unfinished goes on; a file cut while it is read has no
    // better answer.)
    ClearPage();
    HomeCursor();
    PageBuffer.SavedCursor = startSaved;
    PageBuffer.ClearSeen = startFlag;
    forward.plan = {};
    for (int64_t at = 0; at < offset;) {
      int64_t got = input.readAt(input.context, at, block, std::min(capacity, offset - at));
      if (got <= 0) break;
      Take(forward, block, at, got);
      at += got;
    }
    return;
  }
  BeginPlay(forward);
}
