// Why a file the user asked to open was refused: the reason, its word
// (`file_refusal_word`, as the log and the tests name it) and its words in
// each language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

enum class FileRefusal : std::uint8_t {
  TooLarge,      // `size` bytes, more than `limit`
  NotAMessage,   // read, but no message could be read from it
  NotFound,
  AccessDenied,
  IsAFolder,
  ReadFailed,    // any other failure of the system to read it
  WindowFailed,  // read, but its window could not be made or shown
};

struct FileRefusalReason {
  FileRefusal kind = FileRefusal::ReadFailed;
  std::uint64_t size = 0;
  std::uint64_t limit = 0;
  // The system's error number, when the system refused to read it.
  int error = 0;
  bool operator==(const FileRefusalReason&) const = default;
};

// The reason for a failure of the system with error number `error`.
FileRefusalReason file_refusal_of_errno(int error);

// "refusal:too_large:<size>:<limit>", "refusal:not_found", ...
std::string file_refusal_word(const FileRefusalReason& reason);
// The reason a notice detail names, none for any other text.
std::optional<FileRefusalReason> file_refusal_of_word(std::string_view text);

// The reason in `lang`, in lower case to follow a colon.
std::string file_refusal_text(Lang lang, const FileRefusalReason& reason);

}  // namespace kelv::app::texts
