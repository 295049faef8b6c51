// Faults provoked for real on the built program: entries that are not
// regular files, SIGTERM in the middle of a batch of large files, and a
// console that nobody reads. (A full disk, a directory or a dangling link in
// the way are in batch_test.cc.)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// An art-like screen of at least `size` bytes: colours, cursor-forward runs,
// block glyphs and CR LF rows, with no saved position and no erase-page, so
// that its page does not depend on the files played before it.
std::string ArtScreen(size_t size, int seed) {
  std::string text;
  for (int row = seed; text.size() < size; row++) {
    text += "\x1b[0;1;3" + std::to_string(row % 8) + ";4" + std::to_string(row % 7) + "m";
    text += "\x1b[" + std::to_string(1 + row % 9) + "C";
    text += std::string(20 + row % 40, '\xdb') + "\x1b[37m row " + std::to_string(row) + " \xb0\xb1\xb2\r\n";
  }
  return text;
}

// The program running on a terminal of its own (standard input and error),
// standard output thrown away.
struct TerminalRun {
  pid_t pid = -1;
  int master = -1;    // the side the test reads the screen from and types on
  int terminal = -1;  // the program's side, kept open to read its mode after the run
  termios original{};  // the terminal's mode before the program started
  std::string shown;  // everything the program wrote to the terminal so far
};

bool StartInTerminal(TerminalRun& run, const std::vector<std::string>& args, const std::string& directory) {
  if (openpty(&run.master, &run.terminal, nullptr, nullptr, nullptr) != 0) return false;
  if (tcgetattr(run.terminal, &run.original) != 0) return false;
  run.pid = fork();
  if (run.pid == 0) {
    setsid();
    ioctl(run.terminal, TIOCSCTTY, 0);
    int discard = open("/dev/null", O_WRONLY);
    dup2(run.terminal, 0);
    dup2(discard, 1);
    dup2(run.terminal, 2);
    close(run.master);
    close(run.terminal);
    close(discard);
    alarm(120);  // a stuck run ends instead of holding the test
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<std::string> copies = args;
    std::string program = ANSIPAGE_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return run.pid > 0;
}

// Reads what the program shows for up to `milliseconds`, answering its
// cursor-position query. False when nothing came in that time.
bool ReadScreen(TerminalRun& run, int milliseconds) {
  pollfd ready{run.master, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) <= 0) return false;
  char buffer[4096];
  ssize_t got = read(run.master, buffer, sizeof buffer);
  if (got <= 0) return false;
  size_t before = run.shown.size();
  run.shown.append(buffer, static_cast<size_t>(got));
  if (run.shown.find("\x1b[6n", before >= 3 ? before - 3 : 0) != std::string::npos) {
    ssize_t ignored = write(run.master, "\x1b[1;1R", 6);
    (void)ignored;
  }
  return true;
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) count++;
  return count;
}

// Keeps reading the screen until the program has ended; its exit code.
int FinishRun(TerminalRun& run) {
  int status = 0;
  while (waitpid(run.pid, &status, WNOHANG) == 0) ReadScreen(run, 50);
  while (ReadScreen(run, 0)) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// FIFOs, sockets and devices matched by the pattern are refused at once
// (opening a FIFO without a writer, or reading /dev/zero, would hold the
// batch forever), and an output name taken by a FIFO is replaced, not opened.
TEST(Faults, EntriesThatAreNotRegularFilesCannotBeRead) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.ans").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo.ans", (dir / "link.ans").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "device.ans").c_str()), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = dir / "socket.ans";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);
  WriteFile(dir / "regular.ans", "ok");
  ASSERT_EQ(mkfifo((dir / "REGULAR.ASC").c_str(), 0644), 0);

  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path, .timeLimit = 30});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{
                                     "Reading Error!> DEVICE.ANS",
                                     "Reading Error!> FIFO.ANS",
                                     "Reading Error!> LINK.ANS",
                                     kConverted + "REGULAR.ANS",
                                     "Reading Error!> SOCKET.ANS",
                                 }));
  EXPECT_EQ(ReadFile(dir / "REGULAR.ASC"), "ok\r\n");
  for (const char* output : {"DEVICE.ASC", "FIFO.ASC", "LINK.ASC", "SOCKET.ASC"}) {
    EXPECT_FALSE(FileExists(dir / output)) << output;
  }
}

// SIGTERM at different moments of a batch of large files, on a terminal: the
// run ends with 143, every output is either the earlier file or complete,
// no temporary file is left, and the terminal gets its own mode back.
TEST(Faults, SigtermDuringABatchLosesNothing) {
  ScopedTempDir dir;
  constexpr int kFiles = 16;
  // Large enough that the batch is still under way whenever the signal comes.
  const std::string screen = ArtScreen(8 << 20, 0);
  const std::string complete = PlayFiles({screen}, 1 << 16).front();
  const std::string earlier = "earlier\r\n";
  auto name = [&dir](int i, const char* extension) { return dir / "A" + std::to_string(10 + i) + extension; };
  WriteFile(name(0, ".ANS"), screen);
  for (int i = 1; i < kFiles; i++) ASSERT_EQ(link(name(0, ".ANS").c_str(), name(i, ".ANS").c_str()), 0);

  struct Moment {
    const char* name;
    size_t convertedBefore;  // status lines shown before the signal is sent
  };
  for (const Moment& moment : {Moment{"while the first file plays", 0}, Moment{"after one file", 1},
                               Moment{"after five files", 5}}) {
    SCOPED_TRACE(moment.name);
    for (int i = 0; i < kFiles; i++) WriteFile(name(i, ".ASC"), earlier);
    TerminalRun run;
    ASSERT_TRUE(StartInTerminal(run, {"*.ANS"}, dir.path));
    while (CountOf(run.shown, "  Converting  > ") == 0 || CountOf(run.shown, "  Converted  ") < moment.convertedBefore) {
      ASSERT_TRUE(ReadScreen(run, 30000)) << run.shown;
    }
    kill(run.pid, SIGTERM);
    EXPECT_EQ(FinishRun(run), 143);

    termios after{};
    ASSERT_EQ(tcgetattr(run.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, run.original.c_lflag);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    close(run.master);
    close(run.terminal);

    int completed = 0;
    for (int i = 0; i < kFiles; i++) {
      std::string output = ReadFile(name(i, ".ASC"));
      EXPECT_TRUE(output == earlier || output == complete) << "file " << i << ": " << output.size() << " bytes";
      if (output == complete) completed++;
    }
    EXPECT_GE(completed, static_cast<int>(moment.convertedBefore));
    EXPECT_LT(completed, kFiles);
    EXPECT_FALSE(HasTemporaryFile(dir.path));
  }
}

// Standard error a pipe whose reader has gone: every console write fails,
// and the batch still converts every file.
TEST(Faults, AClosedConsoleStillConvertsEveryFile) {
  ScopedTempDir dir;
  std::vector<std::string> screens;
  for (int i = 0; i < 40; i++) {
    screens.push_back(ArtScreen(i == 7 ? 1 << 20 : 3000, i));
    WriteFile(dir / "S" + std::to_string(100 + i) + ".ANS", screens.back());
  }
  RunResult run = RunAnsipage({"*.ANS"}, {.directory = dir.path, .closeStderrPipe = true, .timeLimit = 60});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  std::vector<std::string> pages = PlayFiles(screens);
  for (int i = 0; i < 40; i++) EXPECT_TRUE(ReadFile(dir / "S" + std::to_string(100 + i) + ".ASC") == pages[i]) << i;
  EXPECT_FALSE(HasTemporaryFile(dir.path));
}

namespace {

// How far the process `pid` has read the file named `name` (the offset of
// its descriptor, from /proc/PID/fdinfo), or -1 while it has none open.
long long PlaceIn(pid_t pid, const std::string& name) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(process + "/fd", error)) {
    if (std::filesystem::read_symlink(fd.path(), error).filename() != name) continue;
    // The descriptor may close while it is read: read once, and take a
    // failed read as no place.
    const int info = open((process + "/fdinfo/" + fd.path().filename().string()).c_str(), O_RDONLY);
    if (info < 0) continue;
    char text[256] = {};
    const ssize_t length = read(info, text, sizeof text - 1);
    close(info);
    long long place = -1;
    if (length > 0 && sscanf(text, "pos: %lld", &place) == 1) return place;
  }
  return -1;
}

// Whether `pid` ended within `seconds`, waiting without collecting it.
bool EndsWithin(pid_t pid, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds)) return false;
    usleep(1000);
  }
}

}  // namespace

// Ctrl-Break and SIGTERM in the middle of a large page, while its input is
// read and while its HTML is written: the run ends at once (the bound is
// generous; it takes milliseconds), with 255 or 143; the earlier file's page
// stays as it was written, the interrupted file's old output as it was, and
// no temporary file is left.
TEST(Faults, AStopInTheMiddleOfAPageEndsTheRunAtOnce) {
  ScopedTempDir dir;
  const std::string page = DistinctColourPage(10000);
  WriteFile(dir / "a.ans", "first page");
  WriteFile(dir / "b.ans", page);
  struct Case {
    const char* name;
    int signal;
    int exitCode;
    double readBefore;  // of b.ans, before the signal is sent
  };
  const Case cases[] = {
      {"SIGTERM while the page plays", SIGTERM, 143, 0.3},
      {"SIGTERM while the page is written", SIGTERM, 143, 1},
      {"Ctrl-Break while the page plays", SIGINT, 255, 0.3},
      {"Ctrl-Break while the page is written", SIGINT, 255, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "a.htm", "earlier");
    WriteFile(dir / "b.htm", "earlier");
    RunningAnsipage run = StartAnsipage({"-m", "--html", "a.ans", "b.ans"}, {.directory = dir.path, .timeLimit = 120});
    ASSERT_GT(run.pid, 0);
    // b.ans plays while the run holds it open; its page is written once it
    // has been read to its end (and closed).
    const long long target = static_cast<long long>(c.readBefore * static_cast<double>(page.size()));
    bool seen = false;
    for (long long place = -1; !(place >= target || (seen && place < 0)); place = PlaceIn(run.pid, "b.ans")) {
      seen |= place >= 0;
      ASSERT_FALSE(EndsWithin(run.pid, 0)) << "the run ended before the signal";
      usleep(100);
    }
    const auto sent = std::chrono::steady_clock::now();
    kill(run.pid, c.signal);
    const bool ended = EndsWithin(run.pid, 1.0);
    const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    if (!ended) kill(run.pid, SIGKILL);
    RunResult result = FinishAnsipage(run);
    EXPECT_TRUE(ended) << "still running a second after the signal";
    std::cout << c.name << ": ended " << latency * 1000 << " ms after the signal\n";
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (c.signal == SIGINT) {
      EXPECT_NE(result.err.find("^C"), std::string::npos) << result.err;
    }
    EXPECT_NE(ReadFile(dir / "a.htm").find("first page</span>"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "b.htm"), "earlier");
    EXPECT_FALSE(HasTemporaryFile(dir.path));
  }
}
