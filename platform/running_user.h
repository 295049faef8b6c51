// Who runs the program, as far as the file layer asks: the effective user
// and groups, the file creation mask, and whether /proc lets an open file be
// reopened and named. Read once, at first use or at start-up.
#pragma once

#include <sys/types.h>

#include <vector>

struct RunningUser {
  uid_t user = 0;             // the effective user
  std::vector<gid_t> groups;  // the effective group and the supplementary ones
  mode_t umask = 022;         // the file creation mask
  bool procFds = false;       // /proc/self/fd reopens and names open files
};

// The facts, read at the first call (or again after ReadRunningUser).
const RunningUser& TheRunningUser();

// Reads the facts again, as at start-up.
void ReadRunningUser();

// "/proc/self/fd/N": the path that reopens or names the open file `fd`.
const char* ProcPathOf(int fd, char (&path)[32]);
