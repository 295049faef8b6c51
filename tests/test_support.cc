#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/colours.h"
#include "engine/fast_core.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "engine/reference_player.h"

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ansipage-test-XXXXXX";
  path = mkdtemp(pattern.data());
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

std::vector<std::string> ListDirectory(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool LetNobodyRead(const std::string& path, bool inherited) {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  };
  constexpr uint32_t kAnyone = 0xFFFFFFFF;
  // Version 2, then the entries in the order of their tags: owner, named
  // user, owning group, mask, others. A file's list keeps its mode (the mask
  // is its group bits), so nobody reads it only when its group may.
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  const mode_t mode = inherited ? 0757 : info.st_mode;
  auto bits = [mode](int shift) { return static_cast<uint16_t>((mode >> shift) & 7); };
  const Entry entries[] = {{0x01, bits(6), kAnyone}, {0x02, 4, NobodyUid()}, {0x04, bits(3), kAnyone},
                           {0x10, static_cast<uint16_t>(inherited ? 7 : bits(3)), kAnyone}, {0x20, bits(0), kAnyone}};
  std::string list(4, '\0');
  list[0] = 2;
  for (const Entry& entry : entries) list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  const char* name = inherited ? "system.posix_acl_default" : "system.posix_acl_access";
  return setxattr(path.c_str(), name, list.data(), list.size(), 0) == 0;
}

bool HasTemporaryFile(const std::string& directory) {
  for (const std::string& name : ListDirectory(directory)) {
    if (name.rfind(".ansipage-", 0) == 0) return true;
  }
  return false;
}

namespace {

// The built program as nobody can run it: copied, mode 0755, into a 0755
// folder of its own beside the test directories, since the checkout may lie
// in a folder that nobody cannot reach (a 0700 home, a mktemp -d). Made once
// per test process, removed at its end; "" when the copy fails.
const std::string& BinaryForNobody() {
  static ScopedTempDir folder;
  static const std::string copy = [] {
    std::string path = folder / "ansipage";
    std::error_code error;
    if (chmod(folder.path.c_str(), 0755) != 0 || !std::filesystem::copy_file(ANSIPAGE_BINARY, path, error) ||
        chmod(path.c_str(), 0755) != 0) {
      return std::string();
    }
    return path;
  }();
  return copy;
}

}  // namespace

RunningAnsipage StartAnsipage(const std::vector<std::string>& args, const RunOptions& options) {
  // Standard input comes from a file, so that no input is too large to hand
  // over before the output is read.
  RunningAnsipage run;
  FILE* input = std::tmpfile();
  if (input == nullptr) return run;
  std::fwrite(options.input.data(), 1, options.input.size(), input);
  std::fflush(input);
  std::rewind(input);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  const std::string binary = options.asNobody ? BinaryForNobody() : std::string(ANSIPAGE_BINARY);
  pid_t child = fork();
  if (child == 0) {
    dup2(fileno(input), 0);
    if (!options.inputPath.empty()) {
      int fd = open(options.inputPath.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      close(fd);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (options.closeStderrPipe) {
      // A pipe with no reader: every console write fails with EPIPE.
      int dead[2];
      if (pipe(dead) == 0) {
        dup2(dead[1], 2);
        close(dead[0]);
        close(dead[1]);
      }
    }
    signal(SIGXFSZ, SIG_IGN);
    umask(022);
    if (options.fileSizeLimit != RLIM_INFINITY) {
      rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.descriptorLimit != RLIM_INFINITY) {
      rlimit limit{options.descriptorLimit, options.descriptorLimit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.timeLimit > 0) alarm(options.timeLimit);  // kept across exec
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)) _exit(125);
    std::vector<std::string> copies = options.under;
    copies.push_back(binary);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (int fd : options.closedDescriptors) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  std::fclose(input);
  close(outPipe[1]);
  close(errPipe[1]);
  run.pid = child;
  run.outFd = outPipe[0];
  run.errFd = errPipe[0];
  return run;
}

bool WaitForConsole(RunningAnsipage& run, const std::string& text, size_t count) {
  size_t seen = 0, at = 0;
  for (;;) {
    for (size_t found; (found = run.err.find(text, at)) != std::string::npos; at = found + text.size()) {
      if (++seen == count) return true;
    }
    char buffer[4096];
    ssize_t got = read(run.errFd, buffer, sizeof buffer);
    if (got <= 0) return false;
    run.err.append(buffer, static_cast<size_t>(got));
  }
}

RunResult FinishAnsipage(RunningAnsipage& run) {
  RunResult result;
  // Both are read as they come, so that a page larger than a pipe holds
  // never leaves the program waiting on one while the test reads the other.
  result.err = run.err;
  pollfd streams[2] = {{run.errFd, POLLIN, 0}, {run.outFd, POLLIN, 0}};
  std::string* texts[2] = {&result.err, &result.out};
  for (int open = 2; open > 0;) {
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; k++) {
      if (streams[k].fd < 0 || streams[k].revents == 0) continue;
      char buffer[65536];
      ssize_t got = read(streams[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[k]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        streams[k].fd = -1;
        open--;
      }
    }
  }
  close(run.errFd);
  close(run.outFd);
  int status = 0;
  waitpid(run.pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunAnsipage(const std::vector<std::string>& args, const RunOptions& options) {
  RunningAnsipage run = StartAnsipage(args, options);
  if (run.pid < 0) return {};
  return FinishAnsipage(run);
}

bool IsRoot() { return geteuid() == 0; }

uid_t NobodyUid() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t NogroupGid() {
  const group* entry = getgrnam("nogroup");
  return entry != nullptr ? entry->gr_gid : 65534;
}

std::string ScreenCollection() {
  std::string folder = ANSIPAGE_SCREEN_COLLECTION;
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? folder : std::string();
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<std::string> StatusRows(const std::string& log) {
  std::vector<std::string> rows = Rows(log);
  std::vector<std::string> statuses;
  // The header ends at the first empty row: a long one wraps onto more rows.
  size_t r = 1;
  while (r < rows.size() && !rows[r].empty()) r++;
  for (r++; r < rows.size() && !rows[r].empty(); r++) statuses.push_back(rows[r]);
  return statuses;
}

int64_t ReadMemory(void* context, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t take = std::min({static_cast<size_t>(capacity), input->bytes->size() - input->at, input->blockLimit});
  std::copy_n(input->bytes->data() + input->at, take, buffer);
  input->at += take;
  return static_cast<int64_t>(take);
}

namespace {

int64_t ReadMemoryAt(void* context, int64_t offset, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<MemoryInput*>(context);
  size_t from = std::min(static_cast<size_t>(offset), input->bytes->size());
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes->size() - from);
  std::copy_n(input->bytes->data() + from, take, buffer);
  return static_cast<int64_t>(take);
}

void WriteMemory(void* context, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

namespace {

using Player = void (*)(ByteSource, int64_t);

// A tail that leaves page, cursor, saved position and flag as they are: a
// sequence the file leaves unfinished ends in its first "m" (a colour), and
// every later colour changes nothing. Longer than a window.
const std::string kNeutralTail = [] {
  std::string tail;
  while (tail.size() < 64) tail += "\x1b[0m";
  return tail;
}();

// One way of taking the input.
struct Way {
  const char* name;
  size_t blockLimit;  // at most this many bytes per read
  bool tail;          // the neutral tail after each file
  bool seekable;      // readAt given, so the interpreter may skip
};

std::vector<PlayOutcome> PlayRun(Player player, const std::vector<std::string>& files, const Way& way,
                                 PlaySettings settings) {
  SetReading(settings.reading);
  SetPageColumns(settings.columns);
  SetPageRows(settings.rows);
  SetUnixLines(settings.unixLines);
  SetWrapChoice(settings.wrap);
  std::vector<PlayOutcome> outcomes;
  for (const std::string& file : files) {
    std::string bytes = way.tail ? file + kNeutralTail : file;
    MemoryInput input{&bytes, 0, way.blockLimit};
    player({ReadMemory, &input, way.seekable ? ReadMemoryAt : nullptr}, static_cast<int64_t>(bytes.size()));
    PlayOutcome outcome;
    WritePage({WriteMemory, &outcome.text});
    outcome.cursor = PageBuffer.Cursor;
    outcome.saved = PageBuffer.SavedCursor;
    outcome.clearSeen = PageBuffer.ClearSeen;
    outcomes.push_back(outcome);
  }
  SetReading(Reading::kConsole);
  SetPageColumns(kDefaultPageColumns);
  SetPageRows(kDefaultPageRows);
  SetUnixLines(false);
  SetWrapChoice(WrapChoice::kPerFile);
  return outcomes;
}

void ExpectSame(const std::vector<PlayOutcome>& reference, const std::vector<PlayOutcome>& other, const char* way) {
  SCOPED_TRACE(way);
  for (size_t i = 0; i < reference.size() && i < other.size(); i++) {
    SCOPED_TRACE("file " + std::to_string(i + 1));
    EXPECT_EQ(other[i].text, reference[i].text);
    EXPECT_EQ(other[i].cursor.column, reference[i].cursor.column);
    EXPECT_EQ(other[i].cursor.row, reference[i].cursor.row);
    EXPECT_EQ(other[i].saved.column, reference[i].saved.column);
    EXPECT_EQ(other[i].saved.row, reference[i].saved.row);
    EXPECT_EQ(other[i].clearSeen, reference[i].clearSeen);
  }
}

}  // namespace

std::vector<std::string> PlayFiles(const std::vector<std::string>& files, size_t blockLimit,
                                   PlaySettings settings) {
  return Texts(PlayRun(AnsiInterpreter, files, {"reads", blockLimit, false, false}, settings));
}

std::string PlayFile(const std::string& bytes) { return PlayFiles({bytes}).front(); }

std::vector<PlayOutcome> PlayEveryWay(const std::vector<std::string>& files, PlaySettings settings) {
  static const Way kWays[] = {
      {"interpreter, reads of 7 bytes", 7, false, false},
      {"interpreter, one block with a neutral tail", SIZE_MAX, true, false},
      {"interpreter from the last clear, reads of 7 bytes", 7, false, true},
      {"interpreter from the last clear, one block with a neutral tail", SIZE_MAX, true, true},
  };
  std::vector<PlayOutcome> reference = PlayRun(ReferencePlayer, files, {"reference", 7, false, false}, settings);
  CoreKind best = SelectedCore();
  for (CoreKind core : kCoreKinds) {
    if (!SelectCore(core)) continue;
    SCOPED_TRACE(std::string("core ") + CoreName(core));
    for (const Way& way : kWays) ExpectSame(reference, PlayRun(AnsiInterpreter, files, way, settings), way.name);
  }
  SelectCore(best);
  return reference;
}

std::vector<std::string> Texts(const std::vector<PlayOutcome>& outcomes) {
  std::vector<std::string> texts;
  for (const PlayOutcome& outcome : outcomes) texts.push_back(outcome.text);
  return texts;
}

namespace {

// The attribute byte as its four fields.
struct ColourFields {
  int foreground;  // 0 to 7, in the PC's order
  bool bright;
  int background;  // 0 to 7
  bool blink;
};

ColourFields FieldsOf(uint8_t attribute) {
  return {attribute & 7, (attribute & 8) != 0, attribute >> 4 & 7, (attribute & 0x80) != 0};
}

uint8_t ByteOf(const ColourFields& f) {
  return static_cast<uint8_t>(f.foreground | (f.bright ? 8 : 0) | f.background << 4 | (f.blink ? 0x80 : 0));
}

// ANSI colour n as the PC numbers it.
int Pc(int ansi) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[ansi];
}

}  // namespace

CellColours ReferenceColours(const CellColours& current, unsigned char final, const std::string& parameters,
                             Reading reading) {
  size_t bracket = parameters.rfind('[');
  std::string text = bracket == std::string::npos ? parameters : parameters.substr(bracket + 1);
  std::vector<int> numbers;
  std::stringstream fields(text);
  for (std::string field; std::getline(fields, field, ';');) numbers.push_back(ParseCount(field));
  if (text.empty() || text.back() == ';') numbers.push_back(0);
  bool modern = reading == Reading::kModern;
  if (modern && !parameters.empty() && std::string_view("<=>?").find(parameters[0]) != std::string_view::npos) {
    return current;
  }
  CellColours result = current;
  ColourFields f = FieldsOf(current.attribute);
  if (final == 't' && modern) {
    if (numbers.size() == 4 && numbers[0] <= 1 && numbers[1] <= 255 && numbers[2] <= 255 && numbers[3] <= 255) {
      uint32_t rgb = kRgbColour | static_cast<uint32_t>(numbers[1] * 65536 + numbers[2] * 256 + numbers[3]);
      (numbers[0] == 1 ? result.foreground : result.background) = rgb;
    }
    return result;
  }
  if (final != 'm') return current;
  for (size_t i = 0; i < numbers.size(); i++) {
    int n = numbers[i];
    if (n == 0) {
      f = FieldsOf(0x07);
      if (modern) result.flags = 0, result.foreground = result.background = kByteColour;
    } else if (n == 1) {
      f.bright = true;
    } else if (n == 4) {
      f.foreground = 1;
      if (modern) result.foreground = kByteColour;
    } else if (n == 5) {
      f.blink = true;
    } else if (n == 7 && !modern) {
      f.foreground = 0, f.background = 7;
    } else if (n == 8 && !modern) {
      f.foreground = 0, f.background = 0;
    } else if (n >= 30 && n <= 37) {
      f.foreground = Pc(n - 30);
      if (modern) result.foreground = kByteColour;
    } else if (n >= 40 && n <= 47) {
      f.background = Pc(n - 40);
      if (modern) result.background = kByteColour;
    } else if (!modern) {
      continue;
    } else if (n == 7 || n == 8 || n == 27 || n == 28) {
      uint8_t flag = n % 10 == 7 ? kReverse : kConceal;
      result.flags = n < 20 ? result.flags | flag : result.flags & ~flag;
    } else if (n == 22 || n == 25) {
      (n == 22 ? f.bright : f.blink) = false;
    } else if (n == 39) {
      f.foreground = 7, result.foreground = kByteColour;
    } else if (n == 49) {
      f.background = 0, result.background = kByteColour;
    } else if (n >= 90 && n <= 97) {
      f.foreground = Pc(n - 90), f.bright = true, result.foreground = kByteColour;
    } else if (n >= 100 && n <= 107) {
      f.background = Pc(n - 100), result.background = kIndexedColour | static_cast<uint32_t>(n - 92);
    } else if (n == 38 || n == 48) {
      bool five = i + 2 < numbers.size() && numbers[i + 1] == 5 && numbers[i + 2] <= 255;
      bool two = i + 4 < numbers.size() && numbers[i + 1] == 2 && numbers[i + 2] <= 255 && numbers[i + 3] <= 255 &&
                 numbers[i + 4] <= 255;
      if (!five && !two) break;
      if (five && numbers[i + 2] < (n == 38 ? 16 : 8)) {
        int index = numbers[i + 2];
        if (n == 38) {
          f.foreground = Pc(index & 7), f.bright = index >= 8, result.foreground = kByteColour;
        } else {
          f.background = Pc(index), result.background = kByteColour;
        }
      } else {
        uint32_t colour = five ? kIndexedColour | static_cast<uint32_t>(numbers[i + 2])
                               : kRgbColour | static_cast<uint32_t>(numbers[i + 2] * 65536 + numbers[i + 3] * 256 +
                                                                   numbers[i + 4]);
        (n == 38 ? result.foreground : result.background) = colour;
      }
      i += five ? 2 : 4;
    }
  }
  result.attribute = ByteOf(f);
  return result;
}

void PlayBytes(const std::string& bytes, size_t blockLimit, bool seekable) {
  MemoryInput input{&bytes, 0, blockLimit};
  AnsiInterpreter({ReadMemory, &input, seekable ? ReadMemoryAt : nullptr}, static_cast<int64_t>(bytes.size()));
}

std::string DistinctColourPage(int rows, int columns) {
  std::string page;
  char cell[40];
  for (int n = 0; n < rows * columns; n++) {
    snprintf(cell, sizeof cell, "\x1b[38;2;%d;%d;%dm#", n >> 16 & 255, n >> 8 & 255, n & 255);
    page += cell;
    if (n % columns == columns - 1) page += "\r\n";
  }
  return page;
}
