#include "platform/file_status.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/run.h"

namespace {

// --- Module state: the run-wide status ---
struct StatusState {
  FileStatus status = FileStatus::kOk;  // of the last failed stream operation
  const char* location = "";            // fixed code of the operation that failed
  int reason = 0;                       // why it failed, as SetIoStatus was told
  int takenReason = 0;                  // the reason of the status TakeIoStatus returned
  int stopMessageFd = STDOUT_FILENO;    // where CheckIoStatus reports
};
StatusState State;

const char* LocationOf(FailedOperation operation) {
  switch (operation) {
    case FailedOperation::kRead: return "0001:01A4";
    case FailedOperation::kWrite: return "0001:02C8";
    case FailedOperation::kOther: return "0001:0000";
  }
  return "0001:0000";
}

}  // namespace

FileStatus IoStatusFromErrno(int error) {
  switch (error) {
    case 0: return FileStatus::kOk;
    case ENOENT: return FileStatus::kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return FileStatus::kPathNotFound;
    case EMFILE: case ENFILE: return FileStatus::kTooManyOpenFiles;
    case EROFS: return FileStatus::kWriteProtected;
    case ENOSPC: case EDQUOT: case EFBIG: return FileStatus::kDiskFull;
    case EIO: return FileStatus::kDeviceFault;
    default: return FileStatus::kAccessDenied;  // EACCES, EPERM, EISDIR, ETXTBSY and the rest
  }
}

void SetIoStatus(FileStatus status, FailedOperation operation, int reason) {
  State.status = status;
  State.location = LocationOf(operation);
  State.reason = reason;
}

FileStatus TakeIoStatus() {
  FileStatus status = State.status;
  State.takenReason = status == FileStatus::kOk ? 0 : State.reason;
  State.status = FileStatus::kOk;
  State.reason = 0;
  return status;
}

int TakenIoReason() { return State.takenReason; }

void CheckIoStatus() {
  if (State.status == FileStatus::kOk) return;
  const int code = static_cast<int>(State.status);
  char message[64];
  int length = std::snprintf(message, sizeof message, "Runtime error %03d at %s.\r\n", code, State.location);
  ssize_t ignored = write(State.stopMessageFd, message, length);
  (void)ignored;
  EndRun(code);
}

void SetStopMessageToStandardError(bool on) { State.stopMessageFd = on ? STDERR_FILENO : STDOUT_FILENO; }
