// Statuses of file operations, and the run-wide one that every stream
// operation sets.
//
// Failures are statuses, never exceptions. Each stream operation sets the
// run-wide status; the caller either takes it at once (TakeIoStatus, after
// opening, creating and closing) or leaves it to CheckIoStatus, which stops
// the run with a message and the status as exit code.
#pragma once

// The statuses, with the numbers the run reports and exits with.
enum class FileStatus : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kNoMoreEntries = 18,
  kDiskFull = 101,         // also a write that took fewer bytes than handed over
  kFileNotOpen = 103,
  kWriteProtected = 150,
  kDeviceFault = 162,
};

// What failed, for the fixed code the stop message names.
enum class FailedOperation { kRead, kWrite, kOther };

// The status for a failed system call's errno.
FileStatus IoStatusFromErrno(int error);

// Why a failure happened, for a run that shows it: the errno the file layer
// met, or kNotRegularFile for an entry refused for its kind (a FIFO, a
// device, a socket, a folder); 0 when nothing says.
inline constexpr int kNotRegularFile = -1;

// Records the failure of a stream operation and its reason.
void SetIoStatus(FileStatus status, FailedOperation operation, int reason = 0);

// The status of the last failed stream operation; resets it to kOk.
FileStatus TakeIoStatus();

// The reason of the failure that TakeIoStatus returned last (0 after kOk).
int TakenIoReason();

// Stops the run when a stream operation failed: "Runtime error NNN at
// SSSS:OOOO." and CR LF on standard output, the status as exit code.
void CheckIoStatus();

// Sends the stop message to standard error instead, for a run whose
// standard output carries pages.
void SetStopMessageToStandardError(bool on);
