// The skip in three steps: a scan back from the end finds the last clear and
// what crosses it; a cursor-only tracker follows the bytes that lead to the
// last s before it; then play starts after the clear. Every byte is still
// read forward once, and only those after the clear are played.

#include "engine/clear_skip.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/interpreter.h"
#include "engine/page.h"
#include "engine/short_text.h"

namespace {

constexpr unsigned char kFormFeed = '\f';
constexpr unsigned char kEscape = 0x1b;

// What the scan and the tracker need to know of a byte.
enum : uint8_t {
  kControlBit = 1,     // LF, FF, CR or ESC: ends a printed run
  kTerminatorBit = 2,  // ends a sequence
  kScanBit = 4,        // ESC, FF or a terminator: what the scan back looks at
};

const std::array<uint8_t, 256> kKinds = [] {
  std::array<uint8_t, 256> kinds{};
  for (int byte = 0; byte < 256; byte++) {
    if (byte == '\n' || byte == '\f' || byte == '\r' || byte == kEscape) kinds[byte] |= kControlBit;
    if (IsEscapeTerminator(static_cast<unsigned char>(byte))) kinds[byte] |= kTerminatorBit | kScanBit;
    if (byte == '\f' || byte == kEscape) kinds[byte] |= kScanBit;
  }
  return kinds;
}();

// --- The scan back from the end ---
// The bytes from one escape byte to the next form a segment. Its first
// terminator ends a sequence (the one its escape byte began or belongs to);
// an FF after that terminator is a clear and one before it is collected. The
// bytes before the first escape byte of the file are text: each FF there is
// a clear. So a segment gives at most one sequence end and one clear that
// matter (its last FF), and going back segment by segment meets the events
// of the file from the last to the first.

struct BackScan {
  bool flagSet = false;        // the erase-page flag was already set
  // Found so far; -1 where not (yet).
  int64_t lastClear = -1;      // the last clear: an FF or the J of a sequence
  bool lastClearErases = false;  // it is a J
  int64_t lastSave = -1;       // the s that ends the last sequence s before it
  int64_t clearBeforeSave = -1;  // the last clear before lastSave
  bool restoreBetween = false;   // a u between clearBeforeSave and lastSave
  bool eraseBefore = false;      // a J before lastClear
  // The segment under way, of which only the bytes after its escape byte
  // have been met.
  int64_t segmentFormFeed = -1;  // its last FF
  int64_t segmentFinal = -1;     // its first terminator so far
  unsigned char segmentFinalByte = 0;
};

void OnClear(BackScan& scan, int64_t at, bool erases) {
  if (scan.lastClear < 0) {
    scan.lastClear = at;
    scan.lastClearErases = erases;
    return;
  }
  if (erases) scan.eraseBefore = true;
  if (scan.lastSave >= 0 && scan.clearBeforeSave < 0 && !scan.restoreBetween) scan.clearBeforeSave = at;
}

void OnSequenceEnd(BackScan& scan, int64_t at, unsigned char final) {
  if (final == 'J') {
    OnClear(scan, at, true);
  } else if (scan.lastClear < 0) {
    // After the last clear: played anyway.
  } else if (final == 's' && scan.lastSave < 0) {
    scan.lastSave = at;
  } else if (final == 'u' && scan.lastSave >= 0 && scan.clearBeforeSave < 0) {
    scan.restoreBetween = true;
  }
}

// Ends the segment under way: `afterEscape` when its escape byte was met,
// otherwise it is the text at the file's start.
void CloseSegment(BackScan& scan, bool afterEscape) {
  if (!afterEscape) {
    if (scan.segmentFormFeed >= 0) OnClear(scan, scan.segmentFormFeed, false);
  } else if (scan.segmentFinal >= 0) {
    if (scan.segmentFormFeed > scan.segmentFinal) OnClear(scan, scan.segmentFormFeed, false);
    OnSequenceEnd(scan, scan.segmentFinal, scan.segmentFinalByte);
  }
  scan.segmentFormFeed = -1;
  scan.segmentFinal = -1;
}

// Whether everything that crosses the last clear is known: the flag, and the
// last s before the clear with a point the cursor can be followed from.
bool ScanDone(const BackScan& scan) {
  return scan.lastClear >= 0 && (scan.flagSet || scan.lastClearErases || scan.eraseBefore) && scan.lastSave >= 0 &&
         (scan.clearBeforeSave >= 0 || scan.restoreBetween);
}

// Scans `count` bytes that stand at `offset` in the file, from the last back,
// after the bytes beyond them. Returns whether the scan is done.
bool ScanBack(BackScan& scan, const unsigned char* bytes, int64_t offset, int64_t count) {
  for (int64_t i = count - 1; i >= 0; i--) {
    unsigned char byte = bytes[i];
    if (!(kKinds[byte] & kScanBit)) continue;
    if (byte == kEscape) {
      CloseSegment(scan, true);
      if (ScanDone(scan)) return true;
    } else if (byte == kFormFeed) {
      if (scan.segmentFormFeed < 0) scan.segmentFormFeed = offset + i;
    } else if (kKinds[byte] & kTerminatorBit) {
      scan.segmentFinal = offset + i;
      scan.segmentFinalByte = byte;
    }
  }
  if (offset == 0) CloseSegment(scan, false);
  return ScanDone(scan);
}

// --- The cursor-only tracker ---
// The cursor's path depends on the bytes alone, never on what the page holds,
// so the tracker moves PageBuffer's cursor and saved position as playing
// would and never touches the rows or the flag. Sequences other than J, K and the ignored
// ones go through ApplyEscape, which for them moves only the cursor.

struct Tracker {
  bool inSequence = false;  // an escape byte was met and no terminator yet
  ShortText collected;      // the sequence's bytes so far
};

// Moves the cursor as `count` printed bytes would (PutChar's advance).
void AdvanceOver(int64_t count) {
  int64_t column = PageBuffer.Cursor.column;
  int row = PageBuffer.Cursor.row;
  while (count > 0) {
    if (column < kPageColumns) {
      int64_t step = std::min<int64_t>(count, kPageColumns - column);
      column += step;
      count -= step;
    } else {
      column = 1;
      row = std::min(row + 1, PageHeight);
      count--;
    }
  }
  PageBuffer.Cursor.column = static_cast<uint16_t>(column);
  PageBuffer.Cursor.row = static_cast<uint16_t>(row);
}

std::string_view Span(const unsigned char* from, const unsigned char* to) {
  return std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

void Track(Tracker& tracker, const unsigned char* bytes, int64_t count) {
  const unsigned char* at = bytes;
  const unsigned char* end = bytes + count;
  while (at < end) {
    if (tracker.inSequence) {
      const unsigned char* final = at;
      while (final < end && !(kKinds[*final] & kTerminatorBit)) final++;
      if (final == end) {
        Join(tracker.collected, Span(at, end));
        return;
      }
      switch (*final) {
        case 'J':  // ED: home (the rows are not the tracker's, the flag is the scan's)
          HomeCursor();
          break;
        case 'K': case 'h': case 'l': case 'm': case 'n':  // nothing for the cursor
          break;
        default:  // A, B, C, D, F, H, s, u
          Join(tracker.collected, Span(at, final));
          ApplyEscape(*final, tracker.collected);
          break;
      }
      tracker.inSequence = false;
      at = final + 1;
      continue;
    }
    if (!(kKinds[*at] & kControlBit)) {
      const unsigned char* stop = at;
      while (stop < end && !(kKinds[*stop] & kControlBit)) stop++;
      AdvanceOver(stop - at);
      at = stop;
      continue;
    }
    switch (*at++) {
      case '\n':  // LF
        PageBuffer.Cursor.row = static_cast<uint16_t>(std::min<int>(PageBuffer.Cursor.row + 1, PageHeight));
        if (UnixLines) PageBuffer.Cursor.column = 1;
        break;
      case '\f':  // FF
        HomeCursor();
        break;
      case '\r':  // CR
        PageBuffer.Cursor.column = 1;
        break;
      default:  // ESC
        tracker.inSequence = true;
        tracker.collected.length = 0;
        break;
    }
  }
}

// --- Reading forward: follow, skip, play ---

struct Plan {
  int64_t trackFrom = 0;   // follow the cursor over trackFrom..trackTo
  int64_t trackTo = -1;    // inclusive; -1 when there is nothing to follow
  int64_t playFrom = 0;    // play from here to the end
  bool erases = false;     // the flag is set when play begins
};

Plan MakePlan(const BackScan& scan) {
  Plan plan;
  if (scan.lastClear < 0) return plan;
  plan.playFrom = scan.lastClear + 1;
  plan.erases = scan.lastClearErases || scan.eraseBefore;
  if (scan.lastSave >= 0) {
    plan.trackTo = scan.lastSave;
    // A clear homes the cursor; without one, or with a u that needs an
    // earlier saved position (then clearBeforeSave stays -1), the cursor is
    // followed from the file's start.
    if (scan.clearBeforeSave >= 0) plan.trackFrom = scan.clearBeforeSave + 1;
  }
  return plan;
}

struct Forward {
  Plan plan;
  BlockPlayer player{};
  Tracker tracker;
  bool playing = false;  // play has begun
};

// The page as the last clear leaves it, for the bytes after it.
void BeginPlay(Forward& forward) {
  if (forward.playing) return;
  forward.playing = true;
  if (forward.plan.playFrom == 0) return;
  HomeCursor();
  if (forward.plan.erases) PageBuffer.ClearSeen = true;
}

// Takes `count` bytes read from `offset` of the file.
void Take(Forward& forward, const unsigned char* bytes, int64_t offset, int64_t count) {
  const Plan& plan = forward.plan;
  int64_t end = offset + count;
  int64_t from = std::max(offset, plan.trackFrom);
  int64_t to = std::min(end, plan.trackTo + 1);
  if (from < to) Track(forward.tracker, bytes + (from - offset), to - from);
  if (end > plan.playFrom) {
    from = std::max(offset, plan.playFrom);
    BeginPlay(forward);
    forward.player.play(forward.player.context, bytes + (from - offset), end - from);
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
  BackScan scan;
  scan.flagSet = PageBuffer.ClearSeen;
  Forward forward;
  forward.player = player;

  if (size <= capacity) {
    // One block holds the file: one read, as without the skip, and the scan
    // in memory.
    int64_t got = Fill(input, block, size);
    ScanBack(scan, block, 0, got);
    forward.plan = MakePlan(scan);
    Take(forward, block, 0, got);
    BeginPlay(forward);
    return;
  }

  const CursorPlace startSaved = PageBuffer.SavedCursor;
  const bool startFlag = PageBuffer.ClearSeen;
  bool whole = true;  // the file held `size` bytes when scanned
  for (int64_t end = size; end > 0;) {
    int64_t start = std::max<int64_t>(0, end - capacity);
    if (input.readAt(input.context, start, block, end - start) != end - start) {
      whole = false;
      break;
    }
    if (ScanBack(scan, block, start, end - start)) break;
    end = start;
  }
  // A file shorter than its size said is played as it is, from its start.
  if (whole) forward.plan = MakePlan(scan);

  int64_t offset = 0;
  while (offset < size) {
    int64_t got = input.read(input.context, block, std::min(capacity, size - offset));
    if (got <= 0) break;
    Take(forward, block, offset, got);
    offset += got;
  }
  if (offset < size && !forward.playing && forward.plan.playFrom > 0) {
    // The file shrank under the scan, before its clear: play what it holds
    // now, from its start, as if nothing had been skipped.
    PageBuffer.SavedCursor = startSaved;
    PageBuffer.ClearSeen = startFlag;
    HomeCursor();
    for (int64_t at = 0; at < offset;) {
      int64_t got = input.readAt(input.context, at, block, std::min(capacity, offset - at));
      if (got <= 0) break;
      player.play(player.context, block, got);
      at += got;
    }
    return;
  }
  BeginPlay(forward);
}
