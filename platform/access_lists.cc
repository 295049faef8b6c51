#include "platform/access_lists.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/running_user.h"

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The attribute's layout: a 4-byte version, then 8-byte entries of a 2-byte
// tag, 2-byte permissions and a 4-byte id, all little-endian.
constexpr size_t kHeaderSize = 4;
constexpr size_t kEntrySize = 8;
constexpr uint16_t kNamedUser = 0x02;
constexpr uint16_t kNamedGroup = 0x08;
constexpr uint16_t kMask = 0x10;

// Whether the attribute's bytes hold more than the owner, group and other
// entries that the mode already says.
bool IsExtended(const unsigned char* bytes, size_t size) {
  if (size < kHeaderSize || (size - kHeaderSize) % kEntrySize != 0) return true;
  const size_t entries = (size - kHeaderSize) / kEntrySize;
  if (entries > 3) return true;
  for (size_t i = 0; i < entries; i++) {
    const unsigned char* entry = bytes + kHeaderSize + i * kEntrySize;
    const uint16_t tag = static_cast<uint16_t>(entry[0] | entry[1] << 8);
    if (tag == kNamedUser || tag == kNamedGroup || tag == kMask) return true;
  }
  return false;
}

}  // namespace

bool HasExtendedAccessList(int fd) {
  unsigned char bytes[kHeaderSize + 3 * kEntrySize + 1];
  ssize_t size = fgetxattr(fd, kAccessList, bytes, sizeof bytes);
  if (size < 0 && errno == EBADF && TheRunningUser().procFds) {
    char path[32];
    size = getxattr(ProcPathOf(fd, path), kAccessList, bytes, sizeof bytes);
  }
  if (size >= 0) return IsExtended(bytes, static_cast<size_t>(size));
  // Too long for the three base entries, or unreadable: more than the mode.
  return errno != ENODATA && errno != ENOTSUP;
}

bool RemoveAccessList(int fd) { return fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP; }
