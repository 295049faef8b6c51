#include "driver/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

namespace {

// Long options without a short form.
enum : int {
  kLf = 256,
  kUnixLines,
  kRows,
  kStrict,
  kHtml,
  kColour,
  kIce,
  kColumns,
  kWrap,
  kPng,
  kFont,
  kScale,
  kThumbnail,
  kAspect,
};

constexpr const char* kShortOptions = ":hVusSmco:qvr";  // ":": a missing value is ':'

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"utf8", no_argument, nullptr, 'u'},
    {"lf", no_argument, nullptr, kLf},
    {"strip-sauce", no_argument, nullptr, 's'},
    {"unix-lines", no_argument, nullptr, kUnixLines},
    {"rows", required_argument, nullptr, kRows},
    {"stdout", no_argument, nullptr, 'c'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"strict", no_argument, nullptr, kStrict},
    {"modern", no_argument, nullptr, 'm'},
    {"sauce", no_argument, nullptr, 'S'},
    {"columns", required_argument, nullptr, kColumns},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"recursive", no_argument, nullptr, 'r'},
    {"html", no_argument, nullptr, kHtml},
    {"colour", no_argument, nullptr, kColour},
    {"color", no_argument, nullptr, kColour},
    {"ice", no_argument, nullptr, kIce},
    {"wrap", required_argument, nullptr, kWrap},
    {"png", no_argument, nullptr, kPng},
    {"font", required_argument, nullptr, kFont},
    {"scale", required_argument, nullptr, kScale},
    {"thumbnail", required_argument, nullptr, kThumbnail},
    {"aspect", no_argument, nullptr, kAspect},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kHelpHint = " (see 'ansipage --help')";

// The long option whose value is `value`, or nullptr.
const option* LongOptionOf(int value) {
  for (const option* o = kLongOptions; o->name != nullptr; o++) {
    if (o->val == value) return o;
  }
  return nullptr;
}

// The option a getopt_long error is about, as the user wrote it: "--name"
// (without "=value") or "-x". getopt_long leaves optopt 0 for an unknown
// long option, and the option's value for a long option given a value it
// does not take or denied one it needs; a long option's element is then
// argv[optind - 1]. Otherwise the error is about the short option optopt.
std::string OptionInError(char** argv) {
  std::string_view element = optind >= 1 ? argv[optind - 1] : "";
  bool longElement = element.substr(0, 2) == "--";
  if (longElement) {
    std::string_view name = element.substr(0, element.find('='));
    const option* o = LongOptionOf(optopt);
    if (optopt == 0 || (o != nullptr && name.size() > 2 && std::string_view(o->name).starts_with(name.substr(2)))) {
      return std::string(name);
    }
  }
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return std::string(element);
}

// 1 to `most` in decimal digits only (leading zeros allowed), else 0.
int ParseSize(std::string_view text, int most) {
  if (text.empty()) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > most) return 0;
  }
  return value >= 1 ? value : 0;
}

CommandLine UsageError(const std::string& text) {
  CommandLine result;
  result.action = CommandAction::kUsageError;
  result.message = PrintableLine("ansipage: " + text + std::string(kHelpHint));
  return result;
}

// The length of the well-formed UTF-8 sequence that `text` starts with, and
// its character in `point`; 0 for ASCII and for what is not well formed (a
// byte that cannot lead, a cut sequence, an overlong form, a surrogate).
size_t Utf8Length(std::string_view text, char32_t& point) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(i) & 0x3F);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// How many of the operands came after a "--" that ended the options: the
// elements after it in `given` (argv before getopt_long reordered it), all
// operands. getopt_long leaves that "--" just before the operands, the ones
// met before it first; a "--" that is an option's value (one of `values`)
// ends nothing.
size_t OperandsAfterDoubleDash(const std::vector<char*>& given, char** argv, const std::vector<const char*>& values) {
  if (optind < 2 || std::strcmp(argv[optind - 1], "--") != 0) return 0;
  const char* end = argv[optind - 1];
  if (std::find(values.begin(), values.end(), end) != values.end()) return 0;
  const auto at = std::find(given.begin(), given.end(), end);
  return static_cast<size_t>(given.end() - at) - 1;
}

}  // namespace

std::string PrintableLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      line += static_cast<char>(c);
      at++;
      continue;
    }
    char32_t point = 0;
    const size_t length = Utf8Length(text.substr(at), point);
    if (length > 0 && point >= 0xA0) {
      line.append(text.substr(at, length));
    } else {
      line += '?';  // C0, DEL, a C1 control (U+0080 to U+009F), a byte of no character
    }
    at += length > 0 ? length : 1;
  }
  return line;
}


CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool rowsGiven = false;
  bool quiet = false;
  bool scaleGiven = false;
  const std::vector<char*> given(argv, argv + argc);  // before getopt_long reorders argv
  std::vector<const char*> values;                    // the directories -o named (a "--" among them ends nothing)
  opterr = 0;  // the messages are ours
  optind = 0;  // 0, not 1: glibc starts over, forgetting any earlier parse
  for (;;) {
    int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':  // --help: nothing else is looked at
        line.action = CommandAction::kHelp;
        return line;
      case 'V':  // --version
        line.action = CommandAction::kVersion;
        return line;
      case 'u':  // --utf8
        line.batch.utf8 = true;
        break;
      case kLf:  // --lf
        line.batch.lfLineEnds = true;
        break;
      case 's':  // --strip-sauce
        line.batch.stripSauce = true;
        break;
      case kUnixLines:  // --unix-lines
        line.unixLines = true;
        break;
      case kRows:  // --rows N: the last one counts
        line.pageRows = ParseSize(optarg, kMaxPageRows);
        if (line.pageRows == 0) {
          return UsageError("--rows takes a number from 1 to 10000, not '" + std::string(optarg) + "'");
        }
        rowsGiven = true;
        break;
      case kColumns:  // --columns N: the last one counts
        line.batch.columns = ParseSize(optarg, kMaxPageColumns);
        if (line.batch.columns == 0) {
          return UsageError("--columns takes a number from 1 to 255, not '" + std::string(optarg) + "'");
        }
        break;
      case 'm':  // --modern
        line.modern = true;
        break;
      case kWrap:  // --wrap pc, --wrap terminal: the last one counts
        if (std::string_view(optarg) == "pc") {
          line.wrap = WrapChoice::kPc;
        } else if (std::string_view(optarg) == "terminal") {
          line.wrap = WrapChoice::kTerminal;
        } else {
          return UsageError("--wrap takes pc or terminal, not '" + std::string(optarg) + "'");
        }
        break;
      case 'S':  // --sauce
        line.batch.sauce = true;
        break;
      case 'c':  // --stdout
        line.batch.toStandardOutput = true;
        break;
      case 'o':  // --output-dir DIR: the last one counts
        values.push_back(optarg);
        if (*optarg == '\0') return UsageError("--output-dir takes a directory, not the empty name");
        line.batch.outputDirectory = optarg;
        break;
      case kStrict:  // --strict
        line.strict = true;
        break;
      case 'q':  // --quiet
        quiet = true;
        break;
      case 'v':  // --verbose
        line.batch.verbose = true;
        break;
      case 'r':  // --recursive
        line.batch.recursive = true;
        break;
      case kHtml:  // --html
        line.batch.html = true;
        break;
      case kColour:  // --colour, --color
        line.batch.colour = true;
        break;
      case kIce:  // --ice
        line.batch.ice = true;
        break;
      case kPng:  // --png
        line.batch.png = true;
        break;
      case kFont:  // --font FILE: the last one counts
        values.push_back(optarg);
        if (*optarg == '\0') return UsageError("--font takes a font file, not the empty name");
        line.batch.fontFile = optarg;
        break;
      case kScale:  // --scale N: the last one counts
        line.batch.picture.scale = ParseSize(optarg, kMaxPictureScale);
        if (line.batch.picture.scale == 0) {
          return UsageError("--scale takes a number from 1 to 8, not '" + std::string(optarg) + "'");
        }
        scaleGiven = true;
        break;
      case kThumbnail:  // --thumbnail W: the last one counts
        line.batch.picture.thumbnail = ParseSize(optarg, kMaxThumbnailWidth);
        if (line.batch.picture.thumbnail < kMinThumbnailWidth) {
          return UsageError("--thumbnail takes a width from 16 to 4096, not '" + std::string(optarg) + "'");
        }
        break;
      case kAspect:  // --aspect
        line.batch.picture.aspect = true;
        break;
      case ':':  // a value is missing
        return UsageError("option '" + OptionInError(argv) + "' needs a value");
      default: {  // '?': unknown, ambiguous, or given a value it does not take
        std::string name = OptionInError(argv);
        const option* o = LongOptionOf(optopt);
        if (name.starts_with("--") && o != nullptr && o->has_arg == no_argument) {
          return UsageError("option '" + name + "' takes no value");
        }
        if (name.starts_with("--") && optopt == 0) {
          std::string candidates;
          for (const option* l = kLongOptions; l->name != nullptr; l++) {
            if (name.size() > 2 && std::string_view(l->name).starts_with(std::string_view(name).substr(2))) {
              candidates += (candidates.empty() ? "--" : ", --") + std::string(l->name);
            }
          }
          if (!candidates.empty()) return UsageError("option '" + name + "' is ambiguous: " + candidates);
        }
        return UsageError("unknown option '" + name + "'");
      }
    }
  }
  if (line.batch.html && line.batch.colour) {
    return UsageError("--html and --colour cannot be used together");
  }
  if (line.batch.png && line.batch.colour) {
    return UsageError("--png and --colour cannot be used together");
  }
  if (!line.batch.png) {
    const char* alone = !line.batch.fontFile.empty()        ? "--font"
                        : scaleGiven                        ? "--scale"
                        : line.batch.picture.thumbnail > 0  ? "--thumbnail"
                        : line.batch.picture.aspect         ? "--aspect"
                                                            : nullptr;
    if (alone != nullptr) return UsageError(std::string(alone) + " draws pictures: it needs --png");
  }
  if (scaleGiven && line.batch.picture.thumbnail > 0) {
    return UsageError("--scale and --thumbnail cannot be used together");
  }
  if (line.batch.toStandardOutput && !line.batch.outputDirectory.empty()) {
    return UsageError("--stdout and --output-dir cannot be used together");
  }
  if (line.wrap != WrapChoice::kPerFile && !line.modern) {
    return UsageError("--wrap is a rule of the modern reading: use it with -m");
  }
  if (line.modern) {
    line.batch.sauce = true;
    line.batch.utf8 = true;
    line.batch.lfLineEnds = true;
    line.batch.keepCase = true;
    line.batch.everyFormat = true;
    if (!rowsGiven) line.pageRows = kMaxPageRows;
  }
  // Pages on standard output are never mixed with status lines on a
  // terminal, unless asked for.
  line.batch.quiet = quiet || (line.batch.toStandardOutput && !line.batch.verbose);
  for (int i = optind; i < argc; i++) line.patterns.emplace_back(argv[i]);
  if (const size_t names = OperandsAfterDoubleDash(given, argv, values); names > 0) {
    line.batch.namesFrom = line.patterns.size() - names;
  }
  return line;
}

std::string_view VersionText() { return "ansipage 1.0\n"; }

std::string_view UsageText() {
  return R"(Usage: ansipage [OPTION]... [PATTERN]...
Play ANSI screen files (*.ANS) onto a page of 61 rows and write each page as
plain text beside its input, with the extension .ASC.

PATTERN is a path whose last part may hold the wildcards * and ?, quoted so
that the shell leaves them alone ('art/*.ans'), or a list of files the shell
expanded after -- (-- art/*.ans), so that no file is read as an option or a
pattern; a directory stands for DIR/*.ANS, and - for standard input, whose
page goes to standard output. Without PATTERN, it is asked for.

Output:
  -u, --utf8            write code page 437 characters as UTF-8
      --lf              end lines in LF instead of CR LF
  -c, --stdout          write the pages to standard output, not into files;
                        a page to a terminal comes in UTF-8, as with -u
  -o, --output-dir=DIR  write the .ASC files into DIR (which must exist)
      --html            write each page in colour as an HTML page, NAME.HTM
      --colour, --color write the colours into the text as SGR sequences
      --ice             the blink bit gives a bright background (iCE colours)
      --png             write each page in colour as a PNG picture, NAME.PNG,
                        in the PC's font (with -S and -m the one the SAUCE
                        record names, with its letter spacing and aspect)
      --font=FILE       draw the pictures in this font file (TTF, OTF, OTB,
                        PCF, BDF)
      --scale=N         draw every pixel of a picture as N x N, 1 to 8
      --thumbnail=W     make each picture W pixels wide, 16 to 4096
      --aspect          stretch the pictures' rows by 1.35, as on a 4:3 screen
Input:
  -s, --strip-sauce     do not play a SAUCE record at the end of a file
                        (nor its comment block, nor the SUB byte before)
  -S, --sauce           strip the SAUCE record as -s does, and when it gives
                        the art's width (1 to 255), make the page that wide
      --unix-lines      a line feed also returns to column 1
      --rows=N          a page of N rows, 1 to 10000, instead of 61
      --columns=N       a page of N columns, 1 to 255, instead of 80
  -m, --modern          read files as today's art editors and terminals do:
                        every escape sequence, tabs, backspaces, a line feed
                        to column 1, UTF-8 art, each file afresh; the PC's
                        wrap, or a terminal's for a file made for terminals
                        (its full rows end their lines); a page of 10000
                        rows unless --rows; also -S, -u and --lf, and names
                        keep their case (One.ans gives One.asc); also
                        reads .ICE .BIN .XB .ADF .IDF .TND .PCB .AVT files
                        (logo.xb gives logo.xb.asc)
      --wrap=RULE       with -m, wrap every file as the PC does (pc) or as
                        a terminal does (terminal)
  -r, --recursive       a directory also stands for every folder below it
                        (the header says "DIR/ and the folders below it");
                        with -o the folders are made in DIR as needed
Run:
      --strict          exit 1 if a file could not be read or written, a
                        directory was not found or a pattern matched nothing
  -q, --quiet           show only the files that failed, the directories not
                        found and each pattern that matched no file ("No
                        file matches PATTERN"; -c is quiet unless -v is given)
  -v, --verbose         follow each failure with the system's reason
  -h, --help            show this help and exit
  -V, --version         show the version and exit

Real collections:
  Files made on Unix end their lines in LF alone and come out as a staircase:
    ansipage --unix-lines 'art/*.ans'
  Art taller than 61 rows loses its top; give the page room:
    ansipage --rows 200 'art/*.ans'
  A SAUCE record (the artist's note at the end) shows as a line of SAUCE00:
    ansipage --strip-sauce 'art/*.ans'
  To read the pages in a UTF-8 terminal:
    ansipage -s -u --lf -c art/one.ans | less
  Art made in newer editors or for terminals (24-bit colours, tabs, UTF-8)
  loses text under the PC's rules; read it as today's editors do:
    ansipage -m art/
  Wide art whose SAUCE record gives its width (132 or 160 columns):
    ansipage -S 'art/*.ans'
  Art 132 columns wide without a record that says so:
    ansipage -m --columns 132 art/wide.ans
  Pictures of a collection as galleries show them, and thumbnails:
    ansipage -m --png -o pictures art/
    ansipage -m --png --thumbnail 160 -o thumbnails art/

Exit status: 0 when the run ends normally (with --strict, 1 when a file
failed), 64 for a wrong command line, 69 when --png lacks its font or this
build lacks FreeType or libpng, 2 to 162 when a read or write failed
while a file was played or its page written, 255 after Ctrl-C.
)";
}
