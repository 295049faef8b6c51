// The side rows come from a pool that grows to at most one per row of the
// page and is kept from file to file, so drawing never allocates once a page
// of them exists and memory stays bounded by the page, not the input.
//
// The rows not drawn on show the fill of their line: a row's line is its
// place counted from the top of the last erased page, so that a scroll moves
// no fill. The fills are runs of lines, each in the colours of the erase that
// made it; every erase of rows makes one run, so the runs that lie on the
// page are at most one per row of it, and those scrolled off are dropped.
// They are kept in order in one array whose front is dropped by moving its
// start, so that a scroll, which adds a run at the end and drops one at the
// front, allocates nothing once the array has grown to the page.

#include "engine/attribute_page.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/reading.h"

// Constant-initialized, as the text page is: the rows past the page's height
// sit in zero pages the program never touches.
constinit AttributePage AttributeBuffer{};

namespace {

// The colours of a cell that its byte cannot say.
struct SideCell {
  uint32_t foreground;
  uint32_t background;
  uint8_t flags;
};

struct SideRow {
  SideCell cells[kAttributeColumns];  // a cell whose byte says it all is {0, 0, 0}
};

// --- The pool of side rows ---
std::vector<SideRow> SideRows;  // every side row made so far
std::vector<uint16_t> FreeSide; // indexes of those no row holds
int SideInUse = 0;              // rows that hold one

// --- The fills of the rows not drawn on ---
// Each key is a line where a run starts, in the colours it maps to; a run
// lasts up to the next key. Lines before the first key are `blank`. The keys
// are Fills[FillsStart] on, in increasing lines; those before are dropped.
struct FillKey {
  int64_t line;
  CellColours colours;
};
std::vector<FillKey> Fills;
size_t FillsStart = 0;

// The index of the first key whose line is after `line` (FillsStart to
// Fills.size()); with `orAt`, the first whose line is `line` or after.
size_t KeyAfter(int64_t line, bool orAt) {
  // A scroll asks about the bottom line, after every key but the last two:
  // the last few keys are looked at one by one first.
  size_t last = Fills.size();
  for (int step = 0; step < 4 && last > FillsStart; step++, last--) {
    if (orAt ? Fills[last - 1].line < line : Fills[last - 1].line <= line) return last;
  }
  if (last == FillsStart) return last;
  auto first = Fills.begin() + static_cast<std::ptrdiff_t>(FillsStart);
  auto end = Fills.begin() + static_cast<std::ptrdiff_t>(last);
  auto at = orAt ? std::lower_bound(first, end, line, [](const FillKey& k, int64_t l) { return k.line < l; })
                 : std::upper_bound(first, end, line, [](int64_t l, const FillKey& k) { return l < k.line; });
  return static_cast<size_t>(at - Fills.begin());
}

// The slot of row `row` (1 to PageHeight) in the ring.
int SlotOf(int row) {
  int slot = AttributeBuffer.top + row - 1;
  return slot < PageHeight ? slot : slot - PageHeight;
}

// Gives `row`'s side row, if it holds one, back to the pool.
void ReleaseSide(AttributeRow& row) {
  if (row.side == 0) return;
  FreeSide.push_back(static_cast<uint16_t>(row.side - 1));
  row.side = 0;
  SideInUse--;
}

// The side row of `row`, made blank (every cell's byte saying it all) when
// the row gets one.
SideRow& SideOf(AttributeRow& row) {
  if (row.side == 0) {
    if (FreeSide.empty()) {
      FreeSide.push_back(static_cast<uint16_t>(SideRows.size()));
      SideRows.emplace_back();
    }
    row.side = static_cast<uint16_t>(FreeSide.back() + 1);
    FreeSide.pop_back();
    SideInUse++;
    std::memset(SideRows[row.side - 1].cells, 0, sizeof(SideRow::cells));
  }
  return SideRows[row.side - 1];
}

// Cells `first` to `last` (within the row's places) get the current
// attribute; a side row is taken only for colours the byte cannot say.
void PaintRow(AttributeRow& row, int first, int last, const CellColours& colours) {
  std::memset(row.cells + first - 1, colours.attribute, static_cast<size_t>(last - first + 1));
  if (ByteOnly(colours) && row.side == 0) return;
  SideCell side{colours.foreground, colours.background, colours.flags};
  SideCell* cells = SideOf(row).cells;
  std::fill(cells + first - 1, cells + last, side);
}

// The line of row `row`.
int64_t LineOfRow(int row) { return AttributeBuffer.scrolled + row; }

// The colours of the blanks on line `line` when its row is not drawn on.
CellColours FillOf(int64_t line) {
  size_t after = KeyAfter(line, false);
  return after == FillsStart ? AttributeBuffer.blank : Fills[after - 1].colours;
}

// Lines `first` to `last` are blanks in `colours`. Keys that change nothing
// are left out, so that runs in the same colours stay one run.
void Fill(int64_t first, int64_t last, const CellColours& colours) {
  CellColours next = FillOf(last + 1);
  size_t from = KeyAfter(first, true);
  size_t to = KeyAfter(last + 1, false);
  FillKey keys[2];
  int count = 0;
  // FillOf(first - 1) is the same before and after the erase below.
  if (!(FillOf(first - 1) == colours)) keys[count++] = {first, colours};
  if (!(next == colours)) keys[count++] = {last + 1, next};
  auto at = Fills.erase(Fills.begin() + static_cast<std::ptrdiff_t>(from), Fills.begin() + static_cast<std::ptrdiff_t>(to));
  Fills.insert(at, keys, keys + count);
}

// The keys before the run that holds line `line` are dropped.
void DropFillsBefore(int64_t line) {
  while (Fills.size() - FillsStart >= 2 && Fills[FillsStart + 1].line <= line) FillsStart++;
  // The dropped front is given back once it is most of the array.
  if (FillsStart >= 64 && FillsStart * 2 >= Fills.size()) {
    Fills.erase(Fills.begin(), Fills.begin() + static_cast<std::ptrdiff_t>(FillsStart));
    FillsStart = 0;
  }
}

// Row `row`, its cells made its fill first when it was not drawn on.
AttributeRow& DrawnRow(int row) {
  int slot = SlotOf(row);
  AttributeRow& cells = AttributeBuffer.rows[slot];
  if (!HasSlot(AttributeBuffer.drawn, slot)) {
    RowsTouched++;
    PaintRow(cells, 1, kAttributeColumns, FillOf(LineOfRow(row)));
    AddSlot(AttributeBuffer.drawn, slot);
  }
  AttributeBuffer.rowsReached = std::max(AttributeBuffer.rowsReached, row);
  return cells;
}

// Slot `slot` is no longer drawn on: it shows its line's fill.
void Undraw(int slot) {
  RowsTouched++;
  ReleaseSide(AttributeBuffer.rows[slot]);
}

}  // namespace

bool ColourPage = false;

void SetColourPage(bool on) { ColourPage = on; }

static_assert(kMaxPageRows < 65535, "a side row's index fits in 16 bits");

void ResetAttributes() {
  AttributeBuffer.current = kStartColours;
  AttributeBuffer.iceSwitch = false;
  ClearAttributes();
}

void TakeOtherColourSequence(unsigned char final, const unsigned char* text, int length) {
  // Only m and t change colours and only h and l the iCE switch; every
  // other final, most sequences that move the cursor, is let go at once.
  bool colours = final == 'm' || final == 't';
  if (!colours && final != 'h' && final != 'l') return;
  std::string_view parameters(reinterpret_cast<const char*>(text), static_cast<size_t>(std::max(length, 0)));
  if (colours) {
    AttributeBuffer.current = NextColours(AttributeBuffer.current, final, parameters, FileReading);
  } else if (int ice = IceSwitchOf(final, parameters); ice >= 0) {
    AttributeBuffer.iceSwitch = ice == 1;
  }
}

void PaintCells(int row, int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, kAttributeColumns);
  if (first > last) return;
  PaintRow(DrawnRow(row), first, last, AttributeBuffer.current);
}

uint8_t* DrawnCells(int row) { return DrawnRow(row).cells; }

void PaintCell(int row, int column, const CellColours& colours) {
  if (column < 1 || column > kAttributeColumns) return;
  PaintRow(DrawnRow(row), column, column, colours);
}

void PaintRows(int first, int last) {
  if (first > last) return;
  // The rows drawn on in the range give their cells up; the range becomes
  // one run of the current colours.
  TakeRingSlots(AttributeBuffer.drawn, SlotOf(first), SlotOf(last), PageHeight, Undraw);
  Fill(LineOfRow(first), LineOfRow(last), AttributeBuffer.current);
  if (!(AttributeBuffer.current == AttributeBuffer.blank)) {
    AttributeBuffer.rowsReached = std::max(AttributeBuffer.rowsReached, last);
  }
}

void ClearAttributes() {
  TakeAllSlots(AttributeBuffer.drawn, Undraw);
  Fills.clear();
  FillsStart = 0;
  AttributeBuffer.top = 0;
  AttributeBuffer.scrolled = 0;
  AttributeBuffer.rowsReached = 0;
  AttributeBuffer.blank = AttributeBuffer.current;
}

void ScrollAttributes() {
  // Row 1's slot becomes the bottom row, a new line in the current colours.
  int slot = AttributeBuffer.top;
  if (HasSlot(AttributeBuffer.drawn, slot)) {
    RemoveSlot(AttributeBuffer.drawn, slot);
    Undraw(slot);
  }
  AttributeBuffer.top = AttributeBuffer.top + 1 < PageHeight ? AttributeBuffer.top + 1 : 0;
  AttributeBuffer.scrolled++;
  // The lines past the bottom row are looked at only once a scroll brings
  // them in, and then filled: the new line's run needs no key after it.
  int64_t line = LineOfRow(PageHeight);
  Fills.erase(Fills.begin() + static_cast<std::ptrdiff_t>(KeyAfter(line, true)), Fills.end());
  if (!(FillOf(line - 1) == AttributeBuffer.current)) Fills.push_back({line, AttributeBuffer.current});
  // The runs that ended above row 1 are gone with their rows.
  DropFillsBefore(LineOfRow(1));
  AttributeBuffer.rowsReached = PageHeight;
}

CellColours CellAt(int row, int column) {
  int slot = SlotOf(row);
  if (!HasSlot(AttributeBuffer.drawn, slot)) return FillOf(LineOfRow(row));
  const AttributeRow& cells = AttributeBuffer.rows[slot];
  CellColours colours{cells.cells[column - 1], 0, kByteColour, kByteColour};
  if (cells.side != 0) {
    const SideCell& side = SideRows[cells.side - 1].cells[column - 1];
    colours.flags = side.flags;
    colours.foreground = side.foreground;
    colours.background = side.background;
  }
  return colours;
}

int AttributeRowsInUse() { return AttributeBuffer.rowsReached; }

int SideRowsInUse() { return SideInUse; }
