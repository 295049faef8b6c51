// File names as the program sees them: upper-case, matched by wildcards
// ignoring case, with "\" and "/" both separating directories.
#pragma once

#include <string>
#include <string_view>

// a to z become A to Z; every other byte stays.
unsigned char UpperByte(unsigned char byte);
std::string UpperCaseName(std::string_view name);
bool EqualIgnoringCase(std::string_view left, std::string_view right);

bool IsSeparator(char c);

// The position of the last "\" or "/" in `path`, or npos.
size_t LastSeparator(std::string_view path);

// What follows the last "\" or "/" of `path`: its name, or its mask.
std::string_view NamePart(std::string_view path);

// Whether `mask` holds "*" or "?".
bool HasWildcards(std::string_view mask);

// Whether `name` matches the wildcard `mask`, ignoring case: "*" is any run
// of characters (dots and the empty run included), "?" exactly one, and a
// trailing ".*" also matches a name without a dot.
bool MatchesPattern(std::string_view mask, std::string_view name);
