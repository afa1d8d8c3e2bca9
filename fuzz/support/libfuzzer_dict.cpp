// In a libFuzzer program: when KELV_FUZZ_DICT names a file, the program
// writes its entry's tokens (fuzz_tokens()) there as a libFuzzer dictionary,
// one quoted token a line with every byte outside printable ASCII, the
// quote and the backslash as \xHH, and exits before any fuzzing. scripts/fuzz
// makes each target's dictionary this way, so that the tokens are written
// once, in the entry.
#include <cstdio>
#include <cstdlib>

#include "support/mutation_driver.h"

namespace {

int write_dictionary(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) return 1;
  for (std::string_view token : fuzz_tokens()) {
    if (token.empty()) continue;
    std::fputc('"', f);
    for (unsigned char c : token) {
      if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
        std::fputc(c, f);
      else
        std::fprintf(f, "\\x%02X", c);
    }
    std::fputs("\"\n", f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

[[maybe_unused]] const bool kDictionaryWritten = [] {
  const char* path = std::getenv("KELV_FUZZ_DICT");
  if (path == nullptr || *path == '\0') return false;
  std::_Exit(write_dictionary(path));
}();

}  // namespace
