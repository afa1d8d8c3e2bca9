// Why a file the user asked to open was refused. A notice carries the
// reason as its detail in the form of `file_refusal_word`, so that it is
// worded when shown, in the window's language, and follows a change of it.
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

// The reason in `lang`, in lower case to follow the notice's colon.
std::string file_refusal_text(Lang lang, const FileRefusalReason& reason);
// A notice detail as shown: the reason's text when it names one, else the
// detail itself.
std::string file_refusal_part(Lang lang, std::string_view detail);

}  // namespace kelv::app::texts
