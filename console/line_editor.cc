// The line editor acts on PC key codes only: the console decodes the
// terminal's keys, and DrawField is the one place that draws a field of a
// width. Every key, including one that changes nothing, is followed by a
// redraw of the whole field, which goes out as one terminal write.
//
// In plain mode the pattern prompt's field holds the whole line, with the
// same keys: it has no last column (typing never stops, insert mode loses
// nothing), and it is written once, when the edit ends, as plain mode logs
// each row once.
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

#include <limits>
#include <string>
#include <string_view>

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
// The width of a field that holds the whole line: it has no last column.
constexpr int kWholeLine = std::numeric_limits<int>::max();
constexpr std::string_view kPrompt = "Enter filename (Wildcards are OK) : ";

// One edit. A field of a width holds exactly `width` characters; a whole-line
// field holds the characters typed so far, every column after them a blank.
// Position runs from 1 to width + 1, the column just after the field.
struct Edit {
  std::string initialCopy;  // the initial text, blank-filled to the width
  std::string field;        // the text being edited
  int width;                // kWholeLine: the whole line
  int position;
  bool insert;              // insert mode, else overwrite
  uint8_t endLine;          // of the cursor shape at the call; Ins builds on it
  int originColumn;         // where position 1 is drawn
  int originRow;
};

// `text` cut to `width` characters and blank-filled to `width`; a whole-line
// field keeps every character.
std::string FitToWidth(std::string text, int width) {
  if (width != kWholeLine) text.resize(static_cast<size_t>(width), kBlank);
  return text;
}

// `text` without its trailing blanks.
std::string TrimmedRight(std::string text) {
  size_t last = text.find_last_not_of(static_cast<char>(kBlank));
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// The character at `position`; every column after the text (the one after a
// field of a width among them) counts as a blank.
unsigned char CharAt(const Edit& edit, int position) {
  size_t at = static_cast<size_t>(position - 1);
  return at < edit.field.size() ? static_cast<unsigned char>(edit.field[at]) : kBlank;
}

// 1 + the place of the last non-blank character, or 1 in an all-blank field.
int EndPosition(const Edit& edit) { return static_cast<int>(TrimmedRight(edit.field).size()) + 1; }

// Removes `count` characters from `position` and refills the field's end
// with blanks.
void RemoveCharacters(Edit& edit, int position, int count) {
  size_t at = static_cast<size_t>(position - 1);
  if (count > 0 && at < edit.field.size()) edit.field.erase(at, static_cast<size_t>(count));
  edit.field = FitToWidth(edit.field, edit.width);
}

void TypeCharacter(Edit& edit, unsigned char key) {
  if (edit.position > edit.width) return;
  size_t at = static_cast<size_t>(edit.position - 1);
  if (edit.field.size() <= at) edit.field.resize(at + 1, kBlank);  // a whole-line field grows
  if (edit.insert) {
    edit.field.insert(at, 1, static_cast<char>(key));
    edit.field = FitToWidth(edit.field, edit.width);  // a field of a width loses its last character
  } else {
    edit.field[at] = static_cast<char>(key);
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
    case kScanCtrlEnd: {  // blanks from the cursor to the end; the cursor stays
      size_t at = static_cast<size_t>(edit.position - 1);
      if (at < edit.field.size()) edit.field.replace(at, std::string::npos, edit.field.size() - at, kBlank);
      break;
    }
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
  ConsoleWrite({}, edit.field);
  MoveCursor(edit.originColumn + edit.position - 1, edit.originRow);
}

// LineEditor on a field of `width` columns, or of the whole line. A
// whole-line field is drawn once, as it stands when the edit ends: drawn after
// every key, a field longer than the row would wrap and scroll the window.
std::string EditField(std::string_view initial, int width) {
  Edit edit;
  CursorShape shape = GetCursorShape();
  edit.insert = shape.end - shape.start > 3;
  edit.endLine = shape.end;
  edit.width = width;
  edit.initialCopy = FitToWidth(std::string(initial), edit.width);
  edit.field = edit.initialCopy;
  edit.originColumn = CursorColumn();
  edit.originRow = CursorRow();
  edit.position = 1;
  unsigned char key;
  while (true) {
    if (edit.width != kWholeLine) DrawField(edit);
    key = ReadKeyByte();
    if (key == kEnter || key == kEsc) break;
    if (key == 0) {
      ActOnExtendedKey(edit, ReadKeyByte());
    } else {
      ActOnCharacterKey(edit, key);
    }
  }
  if (edit.width == kWholeLine) ConsoleWrite({}, TrimmedRight(edit.field));
  if (key == kEsc) edit.field = edit.initialCopy;  // not drawn again
  LastKey = key;
  return TrimmedRight(edit.field);
}

}  // namespace

void ResetLastKey() { LastKey = 255; }

ShortText LineEditor(const ShortText& initial, int16_t width) {
  return MakeShortText(EditField(View(initial), width > kMaxWidth ? kMaxWidth : width < 0 ? 0 : width));
}

std::string PatternPrompt() {
  ConsoleNewLine();
  ConsoleWrite(kPrompt);
  // In plain mode a line of standard input is the pattern, and a pattern cut
  // to the field's 40 columns would name other files.
  std::string pattern = EditField({}, IsPlainConsole() ? kWholeLine : kPatternWidth);
  ConsoleNewLine();
  return pattern;
}
