// The file batch: every regular file that the pattern matches, one status
// line each, converted to a text file beside it when its extension is ANS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes the header, converts every match of `pattern` (upper-cased by the
// caller) and reports a directory that does not exist.
void ConvertBatch(std::string_view pattern);

// One status line for the entry `name` of `directory`, and its conversion.
void ConvertFile(std::string_view directory, std::string_view name, int64_t size);

// The base name and extension: "ONE.ANS" gives "ONE" and "ANS"; the last dot
// splits, and a name without a dot gives itself and an empty extension.
void SplitName(std::string_view name, std::string& base, std::string& extension);

// Everything up to and including the last "\" or "/", or the empty text.
std::string_view DirectoryPart(std::string_view path);

// a to z become A to Z; every other byte stays.
std::string UpperCase(std::string_view text);
