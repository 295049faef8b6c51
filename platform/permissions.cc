#include "platform/permissions.h"

#include <algorithm>

namespace {

// The read bits of the input that its folders let through.
mode_t InputReadBits(const ReaderFacts& facts) {
  mode_t bits = facts.inputAccessList ? 0 : facts.inputMode & (S_IRGRP | S_IROTH);
  if (!facts.throughLink && facts.beside) return bits;
  if (!facts.foldersKnown) return 0;
  for (const FolderFacts& folder : facts.folders) {
    if (folder.accessList) return 0;
    if ((folder.mode & 0111) != 0111) bits &= ~S_IROTH;
    if ((folder.mode & 0110) != 0110 || (folder.group != facts.inputGroup && !(folder.mode & S_IXOTH))) {
      bits &= ~S_IRGRP;
    }
  }
  return bits;
}

}  // namespace

mode_t OutputReadBits(const ReaderFacts& facts, gid_t outputGroup) {
  const mode_t input = InputReadBits(facts);
  const bool sameGroup = outputGroup == facts.inputGroup;
  const bool groupReads = (input & S_IRGRP) != 0;
  const bool othersRead = (input & S_IROTH) != 0;
  mode_t bits = 0;
  if (othersRead && (sameGroup || groupReads)) bits |= S_IROTH;
  if (groupReads && (sameGroup || othersRead)) bits |= S_IRGRP;
  return bits;
}

bool AccessListMayMatter(mode_t mode) { return (mode & (S_IRGRP | S_IROTH)) != 0; }

bool FolderAccessListMayMatter(mode_t mode) { return (mode & (S_IXGRP | S_IXOTH)) != 0; }

bool OutputGroupMatters(const ReaderFacts& facts) { return InputReadBits(facts) != (S_IRGRP | S_IROTH); }

mode_t MirrorFolderMode(const ReaderFacts& folder, gid_t mirrorGroup, mode_t umask) {
  const mode_t readers = OutputReadBits(folder, mirrorGroup);
  mode_t mode = 0777 & ~umask;
  if (!(readers & S_IRGRP)) mode &= ~(S_IRGRP | S_IXGRP);
  if (!(readers & S_IROTH)) mode &= ~(S_IROTH | S_IXOTH);
  return mode;
}

bool MayWrite(const struct stat& file, const RunningUser& user) {
  if (user.user == 0) return (file.st_mode & 0222) != 0;
  if (file.st_uid == user.user) return (file.st_mode & S_IWUSR) != 0;
  if (std::find(user.groups.begin(), user.groups.end(), file.st_gid) != user.groups.end()) {
    return (file.st_mode & S_IWGRP) != 0;
  }
  return (file.st_mode & S_IWOTH) != 0;
}

bool StickyAllowsReplacing(const struct stat& existing, const RunningUser& user, const ReaderFacts& input) {
  if (existing.st_uid == user.user) return true;
  return existing.st_uid == input.entryOwner && existing.st_uid == input.inputOwner;
}

mode_t OutputModeOver(const struct stat* existing, const RunningUser& user) {
  if (existing != nullptr && S_ISREG(existing->st_mode) && existing->st_uid == user.user && existing->st_nlink == 1) {
    return existing->st_mode & 0666;
  }
  return 0666 & ~user.umask;
}
