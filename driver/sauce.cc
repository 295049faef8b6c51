#include "driver/sauce.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kSub = 26;
// Offsets in the record.
constexpr int kDataTypeAt = 94;
constexpr int kFileTypeAt = 95;
constexpr int kTInfo1At = 96;  // 16 bits, little-endian
constexpr int kCommentCountAt = 104;
constexpr int kTFlagsAt = 105;
constexpr int kTInfoSAt = 106;  // 22 bytes, the font's name
constexpr int kTInfoSSize = 22;
constexpr unsigned char kCharacterData = 1;
constexpr unsigned char kBinaryTextData = 5;
constexpr int kMaxRecordColumns = 255;
constexpr int64_t kCommentLine = 64;
constexpr int64_t kCommentIdSize = 5;  // "COMNT"

// The record in the last 128 of `length` bytes, or nullptr.
const unsigned char* RecordOf(const unsigned char* tail, int64_t length) {
  if (length < kSauceRecordSize) return nullptr;
  const unsigned char* record = tail + length - kSauceRecordSize;
  return std::memcmp(record, "SAUCE00", 7) == 0 ? record : nullptr;
}

}  // namespace

SauceFacts ReadSauceFacts(const unsigned char* tail, int64_t length) {
  const unsigned char* record = RecordOf(tail, length);
  SauceFacts facts{};
  if (record == nullptr) return facts;
  int width = record[kTInfo1At] | record[kTInfo1At + 1] << 8;
  bool character = record[kDataTypeAt] == kCharacterData;
  facts.columns = character && width >= 1 && width <= kMaxRecordColumns ? width : 0;
  facts.binaryColumns = record[kDataTypeAt] == kBinaryTextData ? 2 * record[kFileTypeAt] : 0;
  facts.ice = (record[kTFlagsAt] & 1) != 0;
  if (character || record[kDataTypeAt] == kBinaryTextData) {
    facts.letterSpacing = record[kTFlagsAt] >> 1 & 3;
    facts.aspect = record[kTFlagsAt] >> 3 & 3;
    std::memcpy(facts.fontName, record + kTInfoSAt, kTInfoSSize);
  }
  return facts;
}

int64_t SauceStart(const unsigned char* tail, int64_t length) {
  const unsigned char* record = RecordOf(tail, length);
  if (record == nullptr) return length;
  int64_t start = length - kSauceRecordSize;
  int64_t block = kCommentIdSize + kCommentLine * record[kCommentCountAt];
  if (record[kCommentCountAt] > 0 && start >= block && std::memcmp(tail + start - block, "COMNT", 5) == 0) {
    start -= block;
  }
  if (start > 0 && tail[start - 1] == kSub) start--;
  return start;
}

void StartSauceHold(SauceHold& hold, ByteSource input) {
  hold.input = input;
  hold.held = 0;
  hold.playable = 0;
  hold.ended = false;
}

int64_t ReadHeld(void* context, unsigned char* buffer, int64_t capacity) {
  SauceHold& hold = *static_cast<SauceHold*>(context);
  for (;;) {
    // What may go: everything but the last kSauceReach bytes, or at the end
    // what stands before the record.
    int64_t free = hold.ended ? hold.playable : hold.held - kSauceReach;
    if (free > 0) {
      int64_t take = std::min(free, capacity);
      std::memcpy(buffer, hold.bytes, static_cast<size_t>(take));
      std::memmove(hold.bytes, hold.bytes + take, static_cast<size_t>(hold.held - take));
      hold.held -= take;
      if (hold.ended) hold.playable -= take;
      return take;
    }
    if (hold.ended) return 0;
    int64_t room = static_cast<int64_t>(sizeof hold.bytes) - hold.held;
    int64_t got = hold.input.read(hold.input.context, hold.bytes + hold.held, room);
    if (got <= 0) {
      hold.ended = true;
      hold.playable = SauceStart(hold.bytes, hold.held);
    } else {
      hold.held += got;
    }
  }
}
