// DirectoryPart and SplitName on arbitrary paths: the directory part is the
// path up to and including its last separator; the rest is the entry name,
// which the last dot splits into a base name and an extension that put
// together give the name again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/batch.h"

namespace {

bool IsSeparatorByte(char c) { return c == '\\' || c == '/'; }

void CheckSplit(std::string_view name) {
  std::string base, extension;
  SplitName(name, base, extension);
  if (extension.find('.') != std::string::npos) std::abort();
  if (name.find('.') == std::string_view::npos) {
    if (base != name || !extension.empty()) std::abort();
  } else if (base + "." + extension != name) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  std::string_view directory = DirectoryPart(path);
  if (path.substr(0, directory.size()) != directory) std::abort();
  if (!directory.empty() && !IsSeparatorByte(directory.back())) std::abort();
  std::string_view name = path.substr(directory.size());
  for (char c : name) {
    if (IsSeparatorByte(c)) std::abort();
  }
  CheckSplit(name);
  CheckSplit(path);
  return 0;
}
