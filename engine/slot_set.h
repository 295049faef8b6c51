// A set of a page's slots, so that an erase or a clear visits the rows that
// hold something instead of every row in its range: a bitmap, one bit per
// slot, and above it one bit per word that may hold members. Adding a slot
// costs two words; taking the members of a range costs a word per 4,096
// slots of the range and a step per word with members and per member.
//
// rules.h includes this into the fast core's builds for wider instruction
// sets, so the functions have internal linkage and use builtins only (see
// core_loop.h).
#pragma once

#include <cstdint>

inline constexpr int kSlotSetCapacity = 10000;  // slots 0 to 9999: a page's rows at most

inline constexpr int kSlotWords = (kSlotSetCapacity + 63) / 64;
inline constexpr int kSlotGroups = (kSlotWords + 63) / 64;

struct SlotSet {
  uint64_t words[kSlotWords];             // bit s % 64 of word s / 64: slot s is a member
  uint64_t used[kSlotGroups];            // bit w % 64 of used[w / 64]: word w may be other than 0
};

namespace {

// Makes `slot` (0 to kSlotSetCapacity - 1) a member.
[[gnu::always_inline, maybe_unused]] inline void AddSlot(SlotSet& set, int slot) {
  set.words[slot >> 6] |= uint64_t{1} << (slot & 63);
  set.used[slot >> 12] |= uint64_t{1} << (slot >> 6 & 63);
}

[[maybe_unused]] inline bool HasSlot(const SlotSet& set, int slot) {
  return (set.words[slot >> 6] >> (slot & 63) & 1) != 0;
}

[[maybe_unused]] inline void RemoveSlot(SlotSet& set, int slot) {
  set.words[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
}

// The bits `low` to `high` (0 to 63) of a word.
[[maybe_unused]] inline uint64_t Bits(int low, int high) {
  return (high == 63 ? ~uint64_t{0} : (uint64_t{1} << (high + 1)) - 1) & ~((uint64_t{1} << low) - 1);
}

// Removes the members from `first` to `last` and calls `visit(slot)` for
// each, in order; `visit` may add slots outside that range.
template <typename Visit>
void TakeSlots(SlotSet& set, int first, int last, Visit visit) {
  if (first > last) return;
  const int firstWord = first >> 6, lastWord = last >> 6;
  for (int group = firstWord >> 6; group <= lastWord >> 6; group++) {
    int low = group == firstWord >> 6 ? firstWord & 63 : 0;
    int high = group == lastWord >> 6 ? lastWord & 63 : 63;
    for (uint64_t words = set.used[group] & Bits(low, high); words != 0; words &= words - 1) {
      int word = (group << 6) + __builtin_ctzll(words);
      uint64_t range = Bits(word == firstWord ? first & 63 : 0, word == lastWord ? last & 63 : 63);
      uint64_t taken = set.words[word] & range;
      set.words[word] &= ~range;
      if (set.words[word] == 0) set.used[group] &= ~(uint64_t{1} << (word & 63));
      for (; taken != 0; taken &= taken - 1) visit((word << 6) + __builtin_ctzll(taken));
    }
  }
}

// TakeSlots over the slots of a ring of `size` slots from `from` round to
// `to`: one range, or two where the ring wraps (from > to: `from` to the
// last slot, then 0 to `to`).
template <typename Visit>
void TakeRingSlots(SlotSet& set, int from, int to, int size, Visit visit) {
  if (from <= to) {
    TakeSlots(set, from, to, visit);
    return;
  }
  TakeSlots(set, from, size - 1, visit);
  TakeSlots(set, 0, to, visit);
}

// Removes every member, calling `visit(slot)` for each in order; `visit`
// adds none.
template <typename Visit>
void TakeAllSlots(SlotSet& set, Visit visit) {
  for (int group = 0; group < kSlotGroups; group++) {
    uint64_t words = set.used[group];
    if (words == 0) continue;
    set.used[group] = 0;
    for (; words != 0; words &= words - 1) {
      int word = (group << 6) + __builtin_ctzll(words);
      uint64_t taken = set.words[word];
      set.words[word] = 0;
      for (; taken != 0; taken &= taken - 1) visit((word << 6) + __builtin_ctzll(taken));
    }
  }
}

}  // namespace
