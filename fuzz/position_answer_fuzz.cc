// SplitPositionReply on typed keys with the terminal's cursor position
// answer among them, arriving in reads of arbitrary sizes, taken as the
// start-up query takes them: after each read the bytes so far are split, and
// once the answer is found the reads that follow are keys. Whatever the keys
// (an R, digits, ESC and cut sequences among them), the keys come out in
// order and whole, the first complete answer in the stream is the one taken,
// with its numbers, and nothing else is taken.
//
// The input: two numbers of the answer (a byte each, the first of a pair
// chooses how many digits), where it goes among the keys, the sizes of the
// reads, then the keys.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/answers.h"

namespace {

// The reference: a plain reading of ESC [ digits ; digits R, numbers capped
// at 99999, checked at every place in turn.
struct Found {
  size_t at = std::string::npos, length = 0;
  int row = 0, column = 0;
};

Found FirstAnswer(const std::string& s) {
  for (size_t at = 0; at + 1 < s.size(); at++) {
    if (s[at] != '\x1b' || s[at + 1] != '[') continue;
    size_t i = at + 2;
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int n = 0; n < 2 && ok; n++) {
      size_t digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        numbers[n] = numbers[n] * 10 + (s[i] - '0');
        if (numbers[n] > 99999) numbers[n] = 99999;
        i++;
        digits++;
      }
      char expected = n == 0 ? ';' : 'R';
      ok = digits > 0 && i < s.size() && s[i] == expected;
      i++;
    }
    if (ok) return {at, i - at, numbers[0], numbers[1]};
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  std::string answer = "\x1b[" + std::to_string(data[0] & 1 ? data[1] * 1000003u : data[1]) + ";" +
                       std::to_string(data[2]) + "R";
  size_t readSeed = data[4];
  std::string keys(reinterpret_cast<const char*>(data) + 5, size - 5);
  size_t place = keys.empty() ? 0 : data[3] % (keys.size() + 1);
  std::string stream = keys.substr(0, place) + answer + keys.substr(place);

  // The reads, as the start-up query does them.
  std::string got;
  size_t at = 0;
  PositionReply reply{false, 0, 0, {}};
  for (int read = 0; at < stream.size() && !reply.answered; read++) {
    size_t length = 1 + (readSeed * (read + 7) + read) % 17;
    got += stream.substr(at, length);
    at += length < stream.size() - at ? length : stream.size() - at;
    reply = SplitPositionReply(got);
  }
  if (!reply.answered) std::abort();  // the answer is in the stream
  std::string taken = reply.keys + stream.substr(at);

  Found first = FirstAnswer(stream);
  if (first.length == 0) std::abort();
  std::string expected = stream.substr(0, first.at) + stream.substr(first.at + first.length);
  if (taken != expected || reply.row != first.row || reply.column != first.column) std::abort();

  // Without the answer, nothing is taken unless the keys hold one.
  PositionReply plain = SplitPositionReply(keys);
  Found inKeys = FirstAnswer(keys);
  if (plain.answered != (inKeys.length != 0)) std::abort();
  if (!plain.answered && plain.keys != keys) std::abort();
  return 0;
}
