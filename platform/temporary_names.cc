#include "platform/temporary_names.h"

#include <unistd.h>

#include <cstdint>
#include <ctime>

namespace {

// --- Module state ---
struct NameState {
  uint64_t seed = 0;  // the last name's bits; 0 until first used
};
NameState State;

constexpr std::string_view kPrefix = ".ansipage-";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLetterCount = 6;
// The largest process id the system may give (PID_MAX_LIMIT).
constexpr pid_t kLargestProcess = 4194304;

}  // namespace

std::string TemporaryName() {
  const pid_t process = getpid();
  if (State.seed == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    State.seed = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                 (static_cast<uint64_t>(process) << 40) ^ 0x9E3779B97F4A7C15u;
  }
  uint64_t x = State.seed;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  State.seed = x;
  std::string name(kPrefix);
  name += std::to_string(process);
  name += '-';
  for (size_t i = 0; i < kLetterCount; i++, x /= kLetters.size()) name += kLetters[x % kLetters.size()];
  return name;
}

pid_t TemporaryNameProcess(std::string_view name) {
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name[0] == '0' || name.size() - dash - 1 != kLetterCount) return 0;
  int64_t process = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    process = process * 10 + (c - '0');
    if (process > kLargestProcess) return 0;
  }
  for (char c : name.substr(dash + 1)) {
    if (kLetters.find(c) == std::string_view::npos) return 0;
  }
  return static_cast<pid_t>(process);
}
