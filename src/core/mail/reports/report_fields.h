// Text steps shared by the readers of receipts, delivery reports and
// bounces: line endings, unfolding, "name: value" lines, blank-line groups
// and the readable text of one MIME part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::reports {

// Every CR LF becomes LF.
std::string crlf_to_lf(std::string_view text);
// Every LF followed by a space, then every LF followed by a tab, becomes one
// space.
std::string unfold(std::string_view text);
// The lines of a text, split at LF (the last one may be empty).
std::vector<std::string_view> split_lines(std::string_view text KELV_LIFETIMEBOUND);
// The groups of a text separated by blank lines ("\n\n").
std::vector<std::string_view> split_groups(std::string_view text KELV_LIFETIMEBOUND);

struct FieldLine {
  std::string_view name;   // trimmed
  std::string_view value;  // trimmed
};
// A line that contains ":" split at its first ":"; none otherwise.
std::optional<FieldLine> field_line(std::string_view line);

// Text content unchanged, binary content as UTF-8 with bad bytes replaced;
// none for HTML, nested messages and containers.
std::optional<std::string> part_text(const mime::Part& part);

// An address value of a report field ("rfc822; <a@b>"): the text after the
// last ";" (a trailing empty piece skipped), trimmed, without "<" and ">"
// at either end.
std::string address_after_last_semicolon(std::string_view value);
// The core clock's calendar time in Unix seconds.
std::int64_t now_unix_seconds();

// Every "<" and ">" at either end removed.
std::string_view strip_brackets_at_ends(std::string_view text KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(strip_brackets_at_ends)

}  // namespace kelv::core::mail::reports
