// File names as the program sees them: upper-case, matched by wildcards
// ignoring case, with "\" and "/" both separating directories.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

// a to z become A to Z; every other byte stays.
unsigned char UpperByte(unsigned char byte);
std::string UpperCaseName(std::string_view name);
bool EqualIgnoringCase(std::string_view left, std::string_view right);

bool IsSeparator(char c);

// The position of the last "\" or "/" in `path`, or npos.
size_t LastSeparator(std::string_view path);

// Whether `name` matches the wildcard `mask`, ignoring case: "*" is any run
// of characters (dots and the empty run included), "?" exactly one, and a
// trailing ".*" also matches a name without a dot.
bool MatchesPattern(std::string_view mask, std::string_view name);

// `path` as it names an existing file, resolved component by component
// ignoring case: a name equal byte for byte wins, else the first name equal
// ignoring case in byte order, else the component as given. Separators
// become "/"; nothing is cut.
std::string ResolvePath(std::string_view path);

// --- The searched directory's listing ---
// A batch opens and creates its files in the directory its search has just
// read, so while the search is under way ResolvePath looks the names of that
// directory up in the listing instead of reading the directory again for
// every open and every create. The listing holds every name the search read
// and those this program has renamed into place there since; any other change
// to the directory drops it.

// `directoryText` is the pattern's directory part as given ("ART/", empty for
// the current directory), `directory` what ResolvePath made of it, `before`
// the directory's state taken before its names were read (a change while they
// were read then drops the listing at its first use).
void KeepListing(std::string_view directoryText, const std::string& directory, std::vector<std::string> names,
                 const struct stat& before);

// Adds `path` (as ResolvePath gave it) after this program renamed a file to it.
void AddToListing(const std::string& path);

void DropListing();
