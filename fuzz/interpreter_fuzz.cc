// The interpreter on arbitrary bytes. The input is cut into files at each
// kFileBreak and the files are played in one run, so the saved position and
// the form-feed flag carry from file to file. Each run is played by the
// reference player (the plain reading of the rules, the oracle), and through
// AnsiInterpreter in whole blocks and in small ones, on inputs that cannot
// seek and on inputs that can (played from their last clear), with every
// build of the fast core the processor runs. All of them must leave the same
// text, cursor, saved position and flag, and the page must stay within its
// bounds. The input's size picks the run settings, so that short pages,
// tall pages, unix lines, both readings and widths of 1 to 255 columns are
// fuzzed too (the modern reading from its last clear among them: strings,
// SUB, ESC 7 and ESC 8, the wrap chosen for each file or forced, UTF-8
// art); and one input in
// sixteen has its first file padded past the reach of the search for the last
// clear (16 input blocks), so that the edge of that reach falls somewhere in
// the fuzzed bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fast_core.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "engine/reference_player.h"
#include "engine/short_text.h"

namespace {

constexpr std::string_view kFileBreak = "\x01\xff" "FILE\xff\x01";

struct Outcome {
  std::string text;  // what WritePage wrote
  CursorPlace cursor;
  CursorPlace saved;
  bool clearSeen;
};

bool operator==(const CursorPlace& a, const CursorPlace& b) { return a.column == b.column && a.row == b.row; }

bool operator==(const Outcome& a, const Outcome& b) {
  return a.text == b.text && a.cursor == b.cursor && a.saved == b.saved && a.clearSeen == b.clearSeen;
}

struct MemoryInput {
  std::string_view bytes;
  size_t at;          // where read goes on
  size_t blockLimit;  // at most this many bytes per read
};

int64_t ReadMemory(void* context, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t take = std::min({static_cast<size_t>(capacity), input->bytes.size() - input->at, input->blockLimit});
  std::copy_n(input->bytes.data() + input->at, take, buffer);
  input->at += take;
  return static_cast<int64_t>(take);
}

int64_t ReadMemoryAt(void* context, int64_t offset, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t from = std::min(static_cast<size_t>(offset), input->bytes.size());
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes.size() - from);
  std::copy_n(input->bytes.data() + from, take, buffer);
  return static_cast<int64_t>(take);
}

void AppendText(void* context, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

void CheckBounds() {
  if (PageBuffer.Cursor.row < 1 || PageBuffer.Cursor.row > PageHeight || PageBuffer.Cursor.column < 1) std::abort();
  if (FileReading == Reading::kModern && PageBuffer.Cursor.column > PageColumns) std::abort();
  if (PageBuffer.SavedCursor.row < 1 || PageBuffer.SavedCursor.row > PageHeight) std::abort();
}

Outcome Finish() {
  CheckBounds();
  Outcome outcome;
  WritePage({AppendText, &outcome.text});
  outcome.cursor = PageBuffer.Cursor;
  outcome.saved = PageBuffer.SavedCursor;
  outcome.clearSeen = PageBuffer.ClearSeen;
  // At most a page of lines, each ending in CR LF, none ending in a blank.
  std::string_view text = outcome.text;
  if (!text.empty() && text[0] == '\f') text.remove_prefix(1);
  int lines = 0;
  for (size_t end; (end = text.find("\r\n")) != std::string_view::npos; text.remove_prefix(end + 2)) {
    if (end > 0 && text[end - 1] == ' ') std::abort();
    lines++;
  }
  if (!text.empty() || lines > PageHeight) std::abort();
  return outcome;
}

using Player = void (*)(ByteSource, int64_t);

// Plays every file in one run; `seekable` gives the input readAt, so that
// the interpreter plays from the last clear.
std::vector<Outcome> PlayRun(Player player, const std::vector<std::string_view>& files, size_t blockLimit,
                             bool seekable) {
  ResetPageBuffer();
  std::vector<Outcome> outcomes;
  for (std::string_view file : files) {
    MemoryInput input{file, 0, blockLimit};
    player({ReadMemory, &input, seekable ? ReadMemoryAt : nullptr}, static_cast<int64_t>(file.size()));
    outcomes.push_back(Finish());
  }
  return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  for (size_t at; (at = input.find(kFileBreak)) != std::string_view::npos; input.remove_prefix(at + kFileBreak.size())) {
    files.push_back(input.substr(0, at));
  }
  files.push_back(input);

  // The search for the last clear reaches back 16 input blocks from the end
  // of a file (an eighth of a longer file). Colour sequences after the first
  // file put that edge at a point of its bytes chosen by the input's size.
  std::string padded;
  if (size % 16 == 15) {
    constexpr size_t kReach = 16 * static_cast<size_t>(kInputBlockSize);
    constexpr std::string_view kColour = "\x1b[m";
    size_t edge = size * 7919 % (files[0].size() + 1);  // bytes of the file after the edge
    padded = files[0];
    for (size_t pad = 0; pad + edge < kReach; pad += kColour.size()) padded += kColour;
    files[0] = padded;
  }

  // Most runs on the usual page; some on one, three or 200 rows, and half
  // of them with unix lines; a third under the modern reading; most 80
  // columns wide, some from 1 to 255.
  static const int kHeights[] = {61, 61, 61, 1, 3, 200};
  static const int kWidths[] = {80, 80, 80, 1, 40, 132, 160, 255};
  SetPageRows(kHeights[size % 6]);
  SetUnixLines(size / 6 % 2 == 1);
  SetReading(size / 12 % 3 == 2 ? Reading::kModern : Reading::kConsole);
  SetPageColumns(kWidths[size / 36 % 8]);
  // The modern reading's wrap: chosen for each file as a rule, or one for
  // every file.
  static const WrapChoice kWraps[] = {WrapChoice::kPerFile, WrapChoice::kPerFile, WrapChoice::kPc,
                                      WrapChoice::kTerminal};
  SetWrapChoice(kWraps[size / 288 % 4]);

  std::vector<Outcome> reference = PlayRun(ReferencePlayer, files, 1 << 20, false);
  for (CoreKind core : kCoreKinds) {
    if (!SelectCore(core)) continue;
    for (bool seekable : {false, true}) {
      // A padded run only where the reach counts, so that it stays quick.
      if (!padded.empty() && !seekable) continue;
      if (!(PlayRun(AnsiInterpreter, files, 1 << 20, seekable) == reference)) std::abort();
      if (padded.empty() && !(PlayRun(AnsiInterpreter, files, 1 + size % 17, seekable) == reference)) std::abort();
    }
  }
  return 0;
}
