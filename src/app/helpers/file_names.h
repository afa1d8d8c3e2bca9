// File names the application writes to disk from texts found in mail
// (attachment names, event summaries): never a path, never hidden, never
// empty, never a control character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "shim/lifetimebound.h"

namespace kelv::app::helpers {

// The part after the last "/" or "\"; the whole text without either.
std::string_view path_file_name(std::string_view path KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(path_file_name)
// \ / : * ? " < > | LF and CR become a blank.
std::string invitation_name_chars(std::string_view text);
// Control characters (C0, DEL, C1) and < > : " | ? * become "_".
std::string attachment_name_chars(std::string_view text);
// The last path piece, unsafe characters replaced, trimmed, without leading
// dots, at most 120 characters; "piece-jointe" when nothing is left.
std::string safe_attachment_file_name(std::string_view name);
// The summary (or "invitation") made safe, trimmed, without leading dots,
// at most 60 characters, with ".ics" appended.
std::string invitation_file_name(const std::optional<std::string_view>& summary);

// The first `n` characters (Unicode scalar values) of a text.
std::string_view first_chars(std::string_view text KELV_LIFETIMEBOUND, std::size_t n);

}  // namespace kelv::app::helpers
