#include "engine/reading.h"

bool UnixLines = false;

void SetUnixLines(bool on) { UnixLines = on; }

Reading FileReading = Reading::kConsole;

void SetReading(Reading reading) { FileReading = reading; }

WrapChoice WrapSetting = WrapChoice::kPerFile;

void SetWrapChoice(WrapChoice choice) { WrapSetting = choice; }

bool TerminalWrap = false;

uint16_t ParseCount(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') at++;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) at++;
  uint16_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++) {
    value = static_cast<uint16_t>(value * 10 + (text[at] - '0'));
  }
  return negative ? 0 : value;
}

uint16_t ParseCountOf(const unsigned char* text, int64_t length) {
  return ParseCount(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}
