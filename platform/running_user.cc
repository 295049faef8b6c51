#include "platform/running_user.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// --- Module state: the facts, once read ---
struct UserState {
  bool known = false;  // `facts` are set
  RunningUser facts;
};
UserState State;

}  // namespace

void ReadRunningUser() {
  RunningUser& facts = State.facts;
  facts.user = geteuid();
  facts.groups.assign(1, getegid());
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    count = getgroups(count, more.data());
    if (count > 0) facts.groups.insert(facts.groups.end(), more.begin(), more.begin() + count);
  }
  facts.umask = umask(0);
  umask(facts.umask);
  facts.procFds = faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0;
  State.known = true;
}

const RunningUser& TheRunningUser() {
  if (!State.known) ReadRunningUser();
  return State.facts;
}

const char* ProcPathOf(int fd, char (&path)[32]) {
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return path;
}
