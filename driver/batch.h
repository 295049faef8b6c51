// The file batch: every regular file that the pattern matches, one status
// line each, converted to a text file beside it when its extension is ANS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_services.h"

// Writes the header, converts every match of `pattern` (as typed; it is
// shown upper-cased) and reports a directory that does not exist.
void ConvertBatch(std::string_view pattern);

// One status line for the search's `entry`, shown as `directory` (the
// pattern's directory part, upper-cased) + its name, and its conversion: the
// input is read from the search's directory, the output created in
// `outputs` (the same directory, or another one).
void ConvertFile(std::string_view directory, DirEntry& entry, Directory& outputs);

// The base name and extension: "ONE.ANS" gives "ONE" and "ANS"; the last dot
// splits, and a name without a dot gives itself and an empty extension.
void SplitName(std::string_view name, std::string& base, std::string& extension);

// Everything up to and including the last "\" or "/", or the empty text.
std::string_view DirectoryPart(std::string_view path);

// a to z become A to Z; every other byte stays.
std::string UpperCase(std::string_view text);
