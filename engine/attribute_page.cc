// The side rows come from a pool that grows to at most one per row of the
// page and is kept from file to file, so drawing never allocates once a page
// of them exists and memory stays bounded by the page, not the input.

#include "engine/attribute_page.h"

#include <algorithm>
#include <cstring>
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

// Slot `slot`, its cells made the erase's blanks first when it was not in
// use.
AttributeRow& UsedSlot(int slot) {
  while (AttributeBuffer.slotsInUse <= slot) {
    PaintRow(AttributeBuffer.rows[AttributeBuffer.slotsInUse++], 1, kAttributeColumns, AttributeBuffer.blank);
  }
  return AttributeBuffer.rows[slot];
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

void TakeColourSequence(unsigned char final, const unsigned char* text, int length) {
  // Only m and t change colours and only h and l the iCE switch; every
  // other final, most sequences that move the cursor, is let go at once.
  bool colours = final == 'm' || final == 't';
  if (!colours && final != 'h' && final != 'l') return;
  std::string_view parameters(reinterpret_cast<const char*>(text), static_cast<size_t>(std::max(length, 0)));
  if (final == 'm' && FileReading == Reading::kConsole) {  // the common case: the byte alone
    AttributeBuffer.current.attribute = NextConsoleAttribute(AttributeBuffer.current.attribute, parameters);
  } else if (colours) {
    AttributeBuffer.current = NextColours(AttributeBuffer.current, final, parameters, FileReading);
  } else if (int ice = IceSwitchOf(final, parameters); ice >= 0) {
    AttributeBuffer.iceSwitch = ice == 1;
  }
}

void PaintCells(int row, int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, kAttributeColumns);
  if (first > last) return;
  PaintRow(UsedSlot(SlotOf(row)), first, last, AttributeBuffer.current);
}

void PaintCell(int row, int column, const CellColours& colours) {
  if (column < 1 || column > kAttributeColumns) return;
  PaintRow(UsedSlot(SlotOf(row)), column, column, colours);
}

void PaintRows(int first, int last) {
  // Rows past those in use hold the last erase's blanks already when the
  // current attribute is that erase's.
  if (AttributeBuffer.current == AttributeBuffer.blank) last = std::min(last, AttributeRowsInUse());
  for (int r = first; r <= last; r++) PaintCells(r, 1, kAttributeColumns);
}

void ClearAttributes() {
  for (int slot = 0; slot < AttributeBuffer.slotsInUse; slot++) ReleaseSide(AttributeBuffer.rows[slot]);
  AttributeBuffer.top = 0;
  AttributeBuffer.slotsInUse = 0;
  AttributeBuffer.blank = AttributeBuffer.current;
}

void ScrollAttributes() {
  UsedSlot(PageHeight - 1);
  AttributeBuffer.top = AttributeBuffer.top + 1 < PageHeight ? AttributeBuffer.top + 1 : 0;
  AttributeRow& bottom = AttributeBuffer.rows[SlotOf(PageHeight)];
  ReleaseSide(bottom);
  PaintRow(bottom, 1, kAttributeColumns, AttributeBuffer.current);
}

CellColours CellAt(int row, int column) {
  int slot = SlotOf(row);
  if (slot >= AttributeBuffer.slotsInUse) return AttributeBuffer.blank;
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

int AttributeRowsInUse() {
  // Only a scroll moves top from slot 0, and it takes every slot into use.
  return AttributeBuffer.top == 0 ? AttributeBuffer.slotsInUse : PageHeight;
}

int SideRowsInUse() { return SideInUse; }

int ColourPageRows() { return FileReading == Reading::kModern ? RowsReached() : PageHeight; }
