// The skip in two steps. Searches back from the end find the last clear and
// what crosses it: the last s before it, and the cursor's last anchor before
// that s (a clear, or an H, which puts the cursor wherever it stood before);
// when a u between them comes before any s, the saved position it restores
// needs the same again before the anchor. Then the file is read forward once: the stretches
// from each anchor to its s are played (only for the cursor and saved
// position they leave; the page is cleared after them), the other bytes up to
// the last clear are only read, and the rest is played.
//
// Under the modern reading the same plan is made with its own events: the
// clears are J in mode 2 or 3, the anchors those clears and H or f, the
// saves s and ESC 7, the restores u and ESC 8, each the final of an escape
// that acts, found by walking back from it (below). That walk cannot tell
// whether the escape's ESC lies inside a string (which can run arbitrarily
// far), or after a SUB that ended the file: when it finds no escape there is
// none, but one it finds may be no escape after all. So the forward read
// follows the strings up to the clear, with a quick look at every ESC not
// followed by "[" (few in art), and where one of the escapes the plan took
// lies inside a string, or a SUB outside strings comes before the clear,
// plays the file from its start after all.
//
// Following the cursor by playing rather than with a cursor-only tracker:
// the interpreter's fast core plays real art faster than a plain loop can
// follow the cursor through it, it is the code whose result counts, and the
// stretches from an anchor to an s are short.

#include "engine/clear_skip.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "engine/reading.h"
#include "engine/page.h"
#include "engine/rules.h"

namespace {

constexpr unsigned char kEscape = kEscapeByte;
constexpr unsigned char kSub = kSubByte;

// ESC and the terminators: where a walk back from a byte stops.
const std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (int byte = 0; byte < 256; byte++) stops[byte] = IsEscapeTerminator(static_cast<unsigned char>(byte));
  stops[kEscape] = true;
  return stops;
}();

// --- Reading back from the end ---

// The most escapes one plan takes: the clear, and for each of the most
// stretches (and the one more that stops the chain) a save, an anchor, a
// restore and a save before it.
constexpr int kMostStretches = 16;
constexpr int kMostTaken = 1 + 4 * (kMostStretches + 1);

// The file's bytes as the searches see them: the whole file in the block
// (a file of one block), or a window of it read with readAt.
struct BackReader {
  ByteSource input;
  unsigned char* block;
  int64_t capacity;
  Reading reading;
  // Modern reading: the ESC of each escape the searches took, to be checked
  // (see Plan::points).
  int64_t taken[kMostTaken] = {};
  int takenCount = 0;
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
// (`inside`) or outside one; under the modern reading, `byte` as the final
// of an escape that acts (ModernEvent).
struct Needle {
  unsigned char byte;
  bool inside;
};

constexpr int kMostNeedles = 3;  // the most bytes one search looks for
constexpr int64_t kNone = -1;     // no such byte
constexpr int64_t kUnknown = -2;  // the search cannot tell (see FindLast)

// Whether the byte at `at` lies inside a sequence under the console
// reading; kUnknown when the walk back from it is longer than a block.
//
// After any escape byte the bytes belong to a sequence up to the first
// terminator, whether that escape byte began the sequence or was itself
// collected. So a byte lies inside a sequence exactly when, walking back from
// it, an escape byte comes before any terminator (and before the file's
// start).
int64_t InSequence(BackReader& reader, int64_t at) {
  for (bool fresh = false;; fresh = true) {
    if (!Load(reader, at + 1, fresh)) return kUnknown;
    int64_t stop = at - 1;
    while (stop >= reader.start && !kStops[ByteAt(reader, stop)]) stop--;
    if (stop >= reader.start || reader.start == 0) return stop >= 0 && ByteAt(reader, stop) == kEscape;
    if (fresh) return kUnknown;
  }
}

// A control byte that acts inside an escape under the modern reading while
// the escape goes on: every one but ESC (which opens the next) and SUB.
bool GoesOn(unsigned char byte) { return IsControlByte(byte) && byte != kEscape && byte != kSub; }

// Whether `byte` can lie between ESC [ and the final under the modern
// reading: a parameter or intermediate byte, or a control that goes on.
bool InModernSequence(unsigned char byte) { return GoesOn(byte) || IsIntermediateByte(byte) || IsParameterByte(byte); }

// Where the escape whose final is the byte at `at` begins under the modern
// reading (its ESC), as long as no string is open and no SUB has come: for
// the finals 7 and 8 ESC directly, for the others ESC [, then parameter and
// intermediate bytes, each maybe after controls that go on. kNone when the
// byte ends no such escape, kUnknown when the walk back is longer than a
// block.
int64_t ModernEscapeStart(BackReader& reader, int64_t at) {
  for (bool fresh = false;; fresh = true) {
    if (!Load(reader, at + 1, fresh)) return kUnknown;
    unsigned char final = ByteAt(reader, at);
    int64_t back = at - 1;
    bool found = true;  // the walk found its byte in the window
    if (final != '7' && final != '8') {
      while (back >= reader.start && InModernSequence(ByteAt(reader, back))) back--;
      found = back >= reader.start;
      if (found && ByteAt(reader, back--) != '[') return kNone;
    }
    if (found) {
      while (back >= reader.start && GoesOn(ByteAt(reader, back))) back--;
      if (back >= reader.start) return ByteAt(reader, back) == kEscape ? back : kNone;
    }
    if (reader.start == 0) return kNone;
    if (fresh) return kUnknown;
  }
}

// Whether the escape from `escape` to its final at `at` (both in the window)
// acts as its final says under the modern reading: ESC 7 and ESC 8 always; a
// sequence unless it is inert, and J only when it clears the whole page.
bool ModernActs(const BackReader& reader, int64_t escape, int64_t at) {
  unsigned char final = ByteAt(reader, at);
  if (final == '7' || final == '8') return true;
  // The parameters as the players collect them: the bytes after "[" but the
  // controls, the first 254 kept.
  unsigned char text[ShortText::kCapacity + 4] = {};
  int length = 0;
  bool intermediate = false;
  int64_t from = escape + 1;
  while (ByteAt(reader, from) != '[') from++;
  for (int64_t i = from + 1; i < at; i++) {
    unsigned char byte = ByteAt(reader, i);
    if (IsControlByte(byte)) continue;
    intermediate |= IsIntermediateByte(byte);
    if (length < ShortText::kCapacity - 1) text[length++] = byte;
  }
  Parameters p{text, text + length, intermediate};
  if (IsInertSequence(p, Reading::kModern)) return false;
  return final != 'J' || IsWholePageMode(Count(p.text, Length(p)));
}

// Whether the byte at `at` is what `needle` looks for; kUnknown when that
// takes a walk back longer than a block.
int64_t Matches(BackReader& reader, int64_t at, const Needle& needle) {
  if (reader.reading == Reading::kConsole) {
    int64_t inside = InSequence(reader, at);
    return inside == kUnknown ? kUnknown : (inside == 1) == needle.inside;
  }
  int64_t escape = ModernEscapeStart(reader, at);
  if (escape < 0) return escape == kNone ? 0 : kUnknown;
  if (!ModernActs(reader, escape, at)) return 0;
  if (reader.takenCount == kMostTaken) return kUnknown;
  reader.taken[reader.takenCount++] = escape;
  return 1;
}

// The position of the last byte from `limit` up to before `end` that one of
// `needles` looks for, kNone, or kUnknown when the file is shorter than its
// size or a walk back is longer than a block.
int64_t FindLast(BackReader& reader, int64_t limit, int64_t end, const Needle* needles, int count) {
  // Each needle's last byte before `end` in the window, kept while the
  // window stays, so that a frequent needle does not search again for a
  // rare one.
  int64_t last[kMostNeedles] = {};
  int64_t windowStart = kNone, windowEnd = kNone;
  while (end > limit) {
    if (!Load(reader, end)) return kUnknown;
    int64_t low = std::max(limit, reader.start);
    bool sameWindow = reader.start == windowStart && reader.end == windowEnd;
    windowStart = reader.start;
    windowEnd = reader.end;
    int64_t hit = kNone;
    const Needle* needle = nullptr;
    for (int n = 0; n < count; n++) {
      if (!sameWindow || last[n] >= end) {
        const void* found = memrchr(reader.block + (low - reader.start), needles[n].byte, static_cast<size_t>(end - low));
        last[n] = found == nullptr ? kNone : static_cast<const unsigned char*>(found) - reader.block + reader.start;
      }
      if (last[n] > hit) {
        hit = last[n];
        needle = &needles[n];
      }
    }
    if (hit == kNone) {
      end = low;
      continue;
    }
    int64_t matches = Matches(reader, hit, *needle);
    if (matches == kUnknown) return kUnknown;
    if (matches == 1) return hit;
    end = hit;
  }
  return kNone;
}

// The position of the first byte from `from` up to before `end` that one of
// `needles` looks for, kNone, or kUnknown as for FindLast.
int64_t FindFirst(BackReader& reader, int64_t from, int64_t end, const Needle* needles, int count) {
  int64_t first[kMostNeedles] = {};  // as in FindLast: each needle's first byte from `from` in the window
  int64_t windowStart = kNone, windowEnd = kNone;
  while (from < end) {
    if (!LoadFrom(reader, from, end)) return kUnknown;
    int64_t high = std::min(end, reader.end);
    bool sameWindow = reader.start == windowStart && reader.end == windowEnd;
    windowStart = reader.start;
    windowEnd = reader.end;
    int64_t hit = high;
    const Needle* needle = nullptr;
    for (int n = 0; n < count; n++) {
      if (!sameWindow || first[n] < from) {
        const void* found = memchr(reader.block + (from - reader.start), needles[n].byte, static_cast<size_t>(high - from));
        first[n] = found == nullptr ? high : static_cast<const unsigned char*>(found) - reader.block + reader.start;
      }
      if (first[n] < hit) {
        hit = first[n];
        needle = &needles[n];
      }
    }
    if (needle == nullptr) {
      from = high;
      continue;
    }
    int64_t matches = Matches(reader, hit, *needle);
    if (matches == kUnknown) return kUnknown;
    if (matches == 1) return hit;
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

// What the searches look for under one reading.
struct Needles {
  Needle clears[2];
  int clearCount;
  Needle anchors[3];
  int anchorCount;
  Needle saves[2];
  int saveCount;
  Needle restores[2];
  int restoreCount;
};

constexpr Needles kConsoleNeedles = {{{'\f', false}, {'J', true}}, 2, {{'\f', false}, {'J', true}, {'H', true}}, 3,
                                     {{'s', true}}, 1, {{'u', true}}, 1};
constexpr Needles kModernNeedles = {{{'J', true}}, 1, {{'J', true}, {'H', true}, {'f', true}}, 3,
                                    {{'s', true}, {'7', true}}, 2, {{'u', true}, {'8', true}}, 2};
constexpr Needle kErase[] = {{'J', true}};

// The needles are the rules' own events: the clears are the finals that
// clear the page (the console's J and FF, the modern reading's J), the
// anchors the clears and the finals that set the cursor whatever it was, the
// saves and restores those of s and u (ESC 7 and ESC 8 under the modern
// reading, which ApplyOtherEscape carries out as s and u).
constexpr bool Names(const Needle* needles, int count, const char* bytes) {
  for (const char* b = bytes; *b != 0; b++) {
    bool found = false;
    for (int n = 0; n < count; n++) found |= needles[n].byte == static_cast<unsigned char>(*b);
    if (!found) return false;
  }
  int length = 0;
  while (bytes[length] != 0) length++;
  return length == count;
}
constexpr bool InList(const char* list, char byte) {
  for (; *list != 0; list++) {
    if (*list == byte) return true;
  }
  return false;
}
static_assert(Names(kConsoleNeedles.clears, kConsoleNeedles.clearCount, "\fJ") && IsEscapeTerminator('J'));
static_assert(Names(kConsoleNeedles.anchors, kConsoleNeedles.anchorCount, "\fJH") && IsEscapeTerminator('H'));
static_assert(Names(kConsoleNeedles.saves, kConsoleNeedles.saveCount, "s") && IsEscapeTerminator('s'));
static_assert(Names(kConsoleNeedles.restores, kConsoleNeedles.restoreCount, "u") && IsEscapeTerminator('u'));
static_assert(Names(kModernNeedles.clears, kModernNeedles.clearCount, "J") && InList(kModernActingFinals, 'J'));
static_assert(Names(kModernNeedles.anchors, kModernNeedles.anchorCount, "JHf") && InList(kModernActingFinals, 'H') &&
              InList(kModernActingFinals, 'f'));
static_assert(Names(kModernNeedles.saves, kModernNeedles.saveCount, "s7") && InList(kModernActingFinals, 's'));
static_assert(Names(kModernNeedles.restores, kModernNeedles.restoreCount, "u8") && InList(kModernActingFinals, 'u'));

// Where the sequence that ends at `final` begins under the console reading:
// the first escape byte after the last terminator before it. kUnknown when
// that lies beyond a block.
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

struct Plan {
  Stretch follow[kMostStretches];  // in file order
  int stretches = 0;
  int64_t playFrom = 0;  // play from here to the end
  bool erases = false;   // the flag is set when play begins
  // Modern reading: the ESC of every escape the plan took, in file order;
  // the plan holds when none lies inside a string and no SUB outside
  // strings comes before playFrom.
  int64_t points[kMostTaken];
  int pointCount = 0;
  bool checks = false;
};

// Where play starts and what leads to it; a plan that plays every byte when
// there is no clear from `reach` on, or when the searches cannot tell.
Plan MakePlan(BackReader& reader, int64_t reach, int64_t size) {
  Plan plan;
  const bool modern = reader.reading == Reading::kModern;
  const Needles& needles = modern ? kModernNeedles : kConsoleNeedles;
  int64_t clear = FindLast(reader, reach, size, needles.clears, needles.clearCount);
  if (clear < 0 || !Load(reader, clear + 1)) return {};
  plan.playFrom = clear + 1;
  plan.checks = modern;
  // The modern reading sets no erase-page flag.
  plan.erases = !modern && (PageBuffer.ClearSeen || ByteAt(reader, clear) == 'J');
  if (!modern && !plan.erases) {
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
    int64_t save = FindLast(reader, 0, point, needles.saves, needles.saveCount);
    if (save == kUnknown) return {};
    if (save == kNone) break;
    if (count == kMostStretches) {
      // Many u: follow everything up to the last s instead.
      found[0] = {0, found[0].to};
      count = 1;
      break;
    }
    int64_t anchor = FindLast(reader, 0, save, needles.anchors, needles.anchorCount);
    if (anchor == kUnknown) return {};
    if (anchor == kNone) {
      found[count++] = {0, save};
      break;
    }
    if (!Load(reader, anchor + 1)) return {};
    int64_t from = modern                          ? ModernEscapeStart(reader, anchor)
                   : ByteAt(reader, anchor) == '\f' ? anchor
                                                    : SequenceStart(reader, anchor);
    if (from < 0) return {};
    found[count++] = {from, save};
    // A u restores what the last s before it saved: from before the anchor
    // only when no s comes between the anchor and the first u.
    int64_t restore = FindFirst(reader, anchor + 1, save, needles.restores, needles.restoreCount);
    if (restore == kUnknown) return {};
    if (restore == kNone) break;
    int64_t saveBefore = FindFirst(reader, anchor + 1, restore, needles.saves, needles.saveCount);
    if (saveBefore == kUnknown) return {};
    if (saveBefore != kNone) break;
    point = from;
  }
  for (int i = 0; i < count; i++) plan.follow[i] = found[count - 1 - i];
  plan.stretches = count;
  std::copy_n(reader.taken, reader.takenCount, plan.points);
  std::sort(plan.points, plan.points + reader.takenCount);
  plan.pointCount = reader.takenCount;
  return plan;
}

// --- Reading forward: follow, skip, play ---

struct Forward {
  Plan plan;
  BlockPlayer player{};
  bool playing = false;  // play after the clear has begun
  // Following the strings before the clear (Plan::checks):
  bool afterEscape = false;   // the bytes so far end in ESC and controls that go on
  bool inString = false;      // a string is open
  bool stringEscape = false;  // in a string: the last byte was ESC
  int64_t stringFrom = 0;     // where the open string's bytes begin
  int nextPoint = 0;          // the first of the plan's points not yet passed
};

// Sixteen bytes at a time, for the check below.
typedef unsigned char Bytes16 __attribute__((vector_size(16), aligned(1)));

// Of the 16 bytes at `at`, those that need a closer look (all ones): in
// text a SUB, or an ESC not followed by "["; in a string BEL, or an ESC
// followed by a backslash. The 17 bytes from `at` are readable.
[[gnu::always_inline]] inline Bytes16 Marked(const unsigned char* at, bool inString) {
  Bytes16 here, next;
  memcpy(&here, at, 16);
  memcpy(&next, at + 1, 16);
  if (inString) return (here == kBellByte) | ((here == kEscape) & (next == '\\'));
  return (here == kSub) | ((here == kEscape) & (next != '['));
}

bool AnyMarked(Bytes16 marked) {
  uint64_t halves[2];
  memcpy(halves, &marked, 16);
  return (halves[0] | halves[1]) != 0;
}

// The first place from `at` that may need a closer look, skipping 64 and
// then 16 bytes at a time while the byte after them lies before `count`.
int64_t SkipQuiet(const unsigned char* bytes, int64_t at, int64_t count, bool inString) {
  while (at + 64 < count && !AnyMarked(Marked(bytes + at, inString) | Marked(bytes + at + 16, inString) |
                                       Marked(bytes + at + 32, inString) | Marked(bytes + at + 48, inString))) {
    at += 64;
  }
  while (at + 16 < count && !AnyMarked(Marked(bytes + at, inString))) at += 16;
  return at;
}

// Whether one of the plan's points lies from `from` to `to`, the bytes of a
// string; the points before `from` are passed.
bool PointIn(Forward& forward, int64_t from, int64_t to) {
  const Plan& plan = forward.plan;
  while (forward.nextPoint < plan.pointCount && plan.points[forward.nextPoint] < from) forward.nextPoint++;
  return forward.nextPoint < plan.pointCount && plan.points[forward.nextPoint] <= to;
}

// Follows the strings through the `count` bytes read from `offset` and returns false when the plan is found wrong: one
// of its points lies inside a string, or a SUB outside strings comes. Outside
// strings only a SUB, and an ESC not followed by "[", are looked at closely:
// a string opens at ESC, controls that go on, then a byte that opens it.
bool FollowStrings(Forward& forward, const unsigned char* bytes, int64_t offset, int64_t count) {
  int64_t at = 0;
  while (at < count) {
    if (forward.inString) {
      // The string ends at BEL, or at the backslash of ESC backslash.
      bool ends = forward.stringEscape && bytes[at] == '\\';
      forward.stringEscape = false;
      while (!ends && at < count) {
        at = SkipQuiet(bytes, at, count, true);
        if (bytes[at] == kBellByte) {
          ends = true;
        } else if (bytes[at] == kEscape && at + 1 < count) {
          ends = bytes[++at] == '\\';
          continue;
        } else if (bytes[at] == kEscape) {
          forward.stringEscape = true;
        }
        if (!ends) at++;
      }
      if (!ends) return true;
      if (PointIn(forward, forward.stringFrom, offset + at)) return false;
      forward.inString = false;
      at++;
      continue;
    }
    if (forward.afterEscape) {
      while (at < count && GoesOn(bytes[at])) at++;
      if (at == count) return true;
      forward.afterEscape = false;
      if (OpensString(bytes[at])) {
        forward.inString = true;
        forward.stringEscape = false;
        forward.stringFrom = offset + ++at;
        continue;
      }
    }
    at = SkipQuiet(bytes, at, count, false);
    int64_t end = std::min(count, at + 16);
    for (; at < end && bytes[at] != kSub && !(bytes[at] == kEscape && (at + 1 == count || bytes[at + 1] != '[')); at++) {
    }
    if (at == end) continue;
    if (bytes[at] == kSub) return false;
    forward.afterEscape = true;
    at++;
  }
  return true;
}

// The page as the last clear leaves it, for the bytes after it.
void BeginPlay(Forward& forward) {
  if (forward.playing) return;
  forward.playing = true;
  if (forward.plan.playFrom == 0) return;
  // The clear: the page blank again after the stretches, and its cells in
  // the colours taken up to it.
  if (forward.plan.stretches > 0 || forward.player.takeColours != nullptr) ClearPage();
  HomeCursor();
  ResetLineEnds();  // counted from the last clear on, as the clear itself does
  if (forward.plan.erases) PageBuffer.ClearSeen = true;
}

// Gives the bytes of `from`..`to` (exclusive) that lie in the `count` bytes
// read from `offset` to `take` (the player's play or takeColours).
void PlayPart(void (*take)(void*, const unsigned char*, int64_t), void* context, const unsigned char* bytes,
              int64_t offset, int64_t count, int64_t from, int64_t to) {
  from = std::max(offset, from);
  to = std::min(offset + count, to);
  if (from < to) take(context, bytes + (from - offset), to - from);
}

// Takes `count` bytes read from `offset` of the file. Returns false, having played none of them,
// when the plan is found wrong (see Plan::checks).
bool Take(Forward& forward, const unsigned char* bytes, int64_t offset, int64_t count) {
  const Plan& plan = forward.plan;
  if (plan.checks && offset < plan.playFrom) {
    int64_t before = std::min(count, plan.playFrom - offset);
    if (!FollowStrings(forward, bytes, offset, before)) return false;
    // A string open at the clear holds every point from its start on.
    if (offset + before == plan.playFrom && forward.inString && PointIn(forward, forward.stringFrom, plan.playFrom)) {
      return false;
    }
  }
  // In file order: the colours of the bytes before each stretch, the
  // stretch, and the colours of those after the last one up to the clear.
  const BlockPlayer& player = forward.player;
  int64_t notPlayed = 0;  // where the bytes only read begin
  for (int i = 0; i < plan.stretches; i++) {
    if (player.takeColours != nullptr) {
      PlayPart(player.takeColours, player.context, bytes, offset, count, notPlayed, plan.follow[i].from);
    }
    PlayPart(player.play, player.context, bytes, offset, count, plan.follow[i].from, plan.follow[i].to + 1);
    notPlayed = plan.follow[i].to + 1;
  }
  if (player.takeColours != nullptr) {
    PlayPart(player.takeColours, player.context, bytes, offset, count, notPlayed, plan.playFrom);
  }
  if (offset + count > plan.playFrom) {
    BeginPlay(forward);
    PlayPart(player.play, player.context, bytes, offset, count, plan.playFrom, offset + count);
  }
  return true;
}

// Gives up the plan: the page, the cursor, the saved position and the
// erase-page flag as they were when the file began, and every byte to play.
void Restart(Forward& forward, CursorPlace saved, bool flag) {
  ClearPage();
  HomeCursor();
  PageBuffer.SavedCursor = saved;
  PageBuffer.ClearSeen = flag;
  if (forward.player.takeColours != nullptr) ResetAttributes();
  forward.plan = {};
}

// Plays the file's bytes from its start up to `end` with readAt.
void PlayAgain(Forward& forward, ByteSource input, unsigned char* block, int64_t capacity, int64_t end) {
  for (int64_t at = 0; at < end;) {
    int64_t got = input.readAt(input.context, at, block, std::min(capacity, end - at));
    if (got <= 0) break;
    Take(forward, block, at, got);
    at += got;
  }
}

}  // namespace

void PlayFromLastClear(ByteSource input, int64_t size, unsigned char* block, int64_t capacity,
                       BlockPlayer player, Reading reading) {
  if (size <= 0) return;
  BackReader reader{input, block, capacity, reading};
  Forward forward;
  forward.player = player;
  const CursorPlace startSaved = PageBuffer.SavedCursor;
  const bool startFlag = PageBuffer.ClearSeen;

  if (size <= capacity) {
    // One block holds the file: one read, as without the skip, and the
    // searches in memory.
    int64_t got = Fill(input, block, size);
    reader.whole = true;
    reader.end = got;
    forward.plan = MakePlan(reader, 0, got);
    if (!Take(forward, block, 0, got)) {
      Restart(forward, startSaved, startFlag);
      Take(forward, block, 0, got);
    }
    BeginPlay(forward);
    return;
  }

  // A file shorter than its size said is played as it is, from its start.
  forward.plan = MakePlan(reader, std::max<int64_t>(0, size - SearchReach(size, capacity)), size);
  int64_t offset = 0;
  while (offset < size) {
    int64_t got = input.read(input.context, block, std::min(capacity, size - offset));
    if (got <= 0) break;
    if (!Take(forward, block, offset, got)) {
      // A string or a SUB before the clear: every byte so far played again.
      Restart(forward, startSaved, startFlag);
      PlayAgain(forward, input, block, capacity, offset + got);
    }
    offset += got;
  }
  if (offset < size && !forward.playing && forward.plan.playFrom > 0) {
    // The file shrank under the searches, before its clear: play what it
    // holds now, from its start. (Had it shrunk inside a stretch, what the
    // stretch left unfinished goes on; a file cut while it is read has no
    // better answer.)
    Restart(forward, startSaved, startFlag);
    PlayAgain(forward, input, block, capacity, offset);
    return;
  }
  BeginPlay(forward);
}
