#include "platform/file_startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.h"
#include "platform/run.h"
#include "platform/running_user.h"

void StartFileServices() {
  // Each closed one takes the lowest free descriptor: its own.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
  ReadRunningUser();
  AddExitHook(DiscardPendingOutput);
}
