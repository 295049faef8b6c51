// What the streams ask of a directory's names (platform/directories.cc).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_services.h"

// The existing name in `directory` that a new file `name` replaces when
// `name` itself is not taken: the first in byte order equal to it ignoring
// case, if any. Reads the names again if someone else changed the directory.
std::optional<std::string> NameIgnoringCase(Directory& directory, std::string_view name);

// This program put `name` into `directory`.
void NoteOwnChange(Directory& directory, std::string_view name);
