// The line editor acts on PC key codes only: the console decodes the
// terminal's keys, and DrawField is the one place that draws. Every key,
// including one that changes nothing, is followed by a redraw of the whole
// field, which goes out as one terminal write.
//
// Choices where the key table leaves room:
// - An initial text longer than the width is cut to the width when the call
//   begins, so the field always holds exactly width characters; Esc and F3
//   give that cut text back, and the result is the same as if it were kept.
// - Ctrl-Left in the column after the field sees a blank there, as the
//   screen after the field is no part of it: the cursor goes to the last
//   column of the field.
// - With an end line of 0, the overwrite shape is lines 0 to 0, as a start
//   line cannot go below 0.

#include "console/line_editor.h"

#include "engine/short_text.h"
#include "platform/console.h"
#include "platform/keys.h"

// --- Module state ---

uint8_t LastKey = 255;  // 13 or 27 after an edit; 255 before the run's first

namespace {

constexpr unsigned char kEnter = 13;
constexpr unsigned char kEsc = 27;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kBlank = ' ';
constexpr int kMaxWidth = 78;
constexpr int kPatternWidth = 40;
constexpr std::string_view kPrompt = "Enter filename (Wildcards are OK) : ";

// One LineEditor call. The field holds exactly `width` characters; position
// runs from 1 to width + 1, the column just after the field.
struct Edit {
  ShortText initialCopy;  // the initial text, blank-filled to the width
  ShortText field;        // the text being edited
  int width;
  int position;
  bool insert;            // insert mode, else overwrite
  uint8_t endLine;        // of the cursor shape at the call; Ins builds on it
  int originColumn;       // where position 1 is drawn
  int originRow;
};

// The first `width` characters of `text`, blank-filled to `width`.
ShortText FitToWidth(const ShortText& text, int width) {
  ShortText fitted = Piece(text, 1, width);
  Join(fitted, View(Blanks(width - fitted.length)));
  return fitted;
}

// The character at `position`; the column after the field counts as a blank.
unsigned char CharAt(const Edit& edit, int position) {
  return position <= edit.width ? edit.field.bytes[position - 1] : kBlank;
}

// 1 + the place of the last non-blank character, or 1 in an all-blank field.
int EndPosition(const Edit& edit) {
  int last = edit.width;
  while (last > 0 && edit.field.bytes[last - 1] == kBlank) last--;
  return last + 1;
}

// Removes `count` characters from `position` and refills the field's end
// with blanks.
void RemoveCharacters(Edit& edit, int position, int count) {
  Delete(edit.field, position, count);
  edit.field = FitToWidth(edit.field, edit.width);
}

void TypeCharacter(Edit& edit, unsigned char key) {
  if (edit.position > edit.width) return;
  if (edit.insert) {
    Insert(edit.field, std::string_view(reinterpret_cast<const char*>(&key), 1), edit.position);
    edit.field = FitToWidth(edit.field, edit.width);  // the last column's character is lost
  } else {
    edit.field.bytes[edit.position - 1] = key;
  }
  edit.position++;
}

void SwitchMode(Edit& edit) {
  edit.insert = !edit.insert;
  if (edit.insert) {
    SetCursorShape(1, edit.endLine);
  } else {
    SetCursorShape(edit.endLine == 0 ? 0 : edit.endLine - 1, edit.endLine);
  }
}

void WordLeft(Edit& edit) {
  while (edit.position > 2 && CharAt(edit, edit.position) != kBlank) edit.position--;
  if (edit.position > 1) edit.position--;
}

void WordRight(Edit& edit) {
  while (edit.position < edit.width - 1 && CharAt(edit, edit.position) != kBlank) edit.position++;
  if (edit.position < edit.width) edit.position++;
}

// A key byte other than 0, Enter and Esc.
void ActOnCharacterKey(Edit& edit, unsigned char key) {
  if (key == kBackspace) {
    if (edit.position > 1) {
      edit.position--;
      RemoveCharacters(edit, edit.position, 1);
    }
    return;
  }
  TypeCharacter(edit, key);  // control bytes too
}

// An extended key, by its scan code.
void ActOnExtendedKey(Edit& edit, unsigned char scan) {
  switch (scan) {
    case kScanF3:  // the initial text back; the edit goes on
      edit.field = edit.initialCopy;
      edit.position = 1;
      break;
    case kScanHome:
      edit.position = 1;
      break;
    case kScanLeft:
      if (edit.position > 1) edit.position--;
      break;
    case kScanRight:  // can reach the column after the field
      if (edit.position <= edit.width) edit.position++;
      break;
    case kScanEnd:
      edit.position = EndPosition(edit);
      break;
    case kScanIns:
      SwitchMode(edit);
      break;
    case kScanDel:
      if (edit.position <= edit.width) RemoveCharacters(edit, edit.position, 1);
      break;
    case kScanCtrlLeft:
      WordLeft(edit);
      break;
    case kScanCtrlRight:  // stops at the last column at most
      WordRight(edit);
      break;
    case kScanCtrlEnd:  // blanks from the cursor to the end; the cursor stays
      for (int p = edit.position; p <= edit.width; p++) edit.field.bytes[p - 1] = kBlank;
      break;
    case kScanCtrlHome:  // removes everything before the cursor
      RemoveCharacters(edit, 1, edit.position - 1);
      edit.position = 1;
      break;
    default:  // any other extended key: nothing
      break;
  }
}

// The whole field at the origin, every byte as its glyph, then the cursor at
// the position (where the window ends, MoveCursor leaves it as the drawing
// did); one terminal write, sent when the next key is read.
void DrawField(const Edit& edit) {
  HoldConsoleOutput();
  MoveCursor(edit.originColumn, edit.originRow);
  ConsoleWrite({}, View(edit.field));
  MoveCursor(edit.originColumn + edit.position - 1, edit.originRow);
}

}  // namespace

void ResetLastKey() { LastKey = 255; }

ShortText LineEditor(const ShortText& initial, int16_t width) {
  Edit edit;
  CursorShape shape = GetCursorShape();
  edit.insert = shape.end - shape.start > 3;
  edit.endLine = shape.end;
  edit.width = width > kMaxWidth ? kMaxWidth : width < 0 ? 0 : width;
  edit.initialCopy = FitToWidth(initial, edit.width);
  edit.field = edit.initialCopy;
  edit.originColumn = CursorColumn();
  edit.originRow = CursorRow();
  edit.position = 1;
  unsigned char key;
  while (true) {
    DrawField(edit);
    key = ReadKeyByte();
    if (key == kEnter || key == kEsc) break;
    if (key == 0) {
      ActOnExtendedKey(edit, ReadKeyByte());
    } else {
      ActOnCharacterKey(edit, key);
    }
  }
  if (key == kEsc) edit.field = edit.initialCopy;  // not drawn again
  LastKey = key;
  TrimRight(edit.field);
  return edit.field;
}

ShortText PatternPrompt() {
  ConsoleNewLine();
  ConsoleWrite(kPrompt);
  ShortText pattern = LineEditor(ShortText{}, kPatternWidth);
  ConsoleNewLine();
  return pattern;
}
