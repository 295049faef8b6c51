// A set of a page's slots, so that an erase or a clear visits the rows that
// hold something instead of every row in its range: a bitmap, one bit per
// slot. Adding a slot costs one word; taking the members of a range costs a
// word per 64 slots of the range and one step per member.
//
// rules.h includes this into the fast core's builds for wider instruction
// sets, so the functions have internal linkage and use builtins only (see
// core_loop.h).
#pragma once

#include <cstdint>

inline constexpr int kSlotSetCapacity = 10000;  // slots 0 to 9999: a page's rows at most

struct SlotSet {
  uint64_t words[(kSlotSetCapacity + 63) / 64];  // bit s % 64 of word s / 64: slot s is a member
  int end;                                       // every member lies below this slot
};

namespace {

// Makes `slot` (0 to kSlotSetCapacity - 1) a member.
[[gnu::always_inline, maybe_unused]] inline void AddSlot(SlotSet& set, int slot) {
  set.words[slot >> 6] |= uint64_t{1} << (slot & 63);
  if (slot >= set.end) set.end = slot + 1;
}

[[maybe_unused]] inline bool HasSlot(const SlotSet& set, int slot) {
  return (set.words[slot >> 6] >> (slot & 63) & 1) != 0;
}

[[maybe_unused]] inline void RemoveSlot(SlotSet& set, int slot) {
  set.words[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
}

// Removes the members from `first` to `last` and calls `visit(slot)` for
// each, in order; `visit` may add slots outside that range.
template <typename Visit>
void TakeSlots(SlotSet& set, int first, int last, Visit visit) {
  if (last >= set.end) last = set.end - 1;
  for (int word = first >> 6; first <= last; word++) {
    int high = (word << 6) + 63 < last ? 63 : last - (word << 6);
    int low = first - (word << 6);
    uint64_t range = (high == 63 ? ~uint64_t{0} : (uint64_t{1} << (high + 1)) - 1) & ~((uint64_t{1} << low) - 1);
    uint64_t taken = set.words[word] & range;
    set.words[word] &= ~range;
    for (; taken != 0; taken &= taken - 1) visit((word << 6) + __builtin_ctzll(taken));
    first = (word + 1) << 6;
  }
}

// Removes every member, calling `visit(slot)` for each in order; `visit`
// adds none.
template <typename Visit>
void TakeAllSlots(SlotSet& set, Visit visit) {
  TakeSlots(set, 0, set.end - 1, visit);
  set.end = 0;
}

}  // namespace
