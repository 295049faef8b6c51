// The page in colour: the text page and the attribute page written together,
// as text carrying SGR sequences (--colour) or as one HTML document (--html).
// Both show exactly the characters of the plain page.
#pragma once

#include <string_view>
#include <vector>

#include "engine/host_io.h"

// Trims every row and writes the page as WritePage does (a form feed when
// ClearSeen is set, rows 1 to the last non-empty one, each followed by CR
// LF), the row bytes and line ends to `text` and, to `sequences`, SGR
// sequences between them: each non-empty row starts with one that sets its
// first cell's colours from a terminal's default, has one wherever they
// change, and ends with ESC[0m. `ice` is whether the blink bit gives a
// bright background.
void WriteColourText(ByteSink text, ByteSink sequences, bool ice);

// Trims every row and writes the page to `output` as one self-contained
// HTML document in UTF-8 titled `title` (each byte shown as its code page
// 437 glyph): a <pre> as wide as the page, a span per run of equal colours,
// rows up to the last one that holds a character or a coloured background,
// and every cell up to the page's width in its colours. Its text is the
// page's in UTF-8, without the form feed.
void WriteHtmlPage(ByteSink output, std::string_view title, bool ice);

// The rows of the page in colour, which the HTML page and the picture show:
// trims every row and returns the last one that holds a character or a
// coloured background (0 for none), and in `cells[1]` to `cells[last]` how
// many cells each shows: its text and, up to the page's width, every cell
// with a coloured background. The work of each row is done after a call of
// `output`'s pause, so that a stop is acted on within a row.
int ShownPageRows(bool ice, std::vector<int>& cells, ByteSink output);

// The byte of the cell at `column` of `row` on the trimmed page: beyond the
// row's text, a blank.
unsigned char ColourPageByte(int row, int column);
