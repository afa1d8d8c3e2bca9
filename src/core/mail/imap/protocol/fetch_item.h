// One FETCH response's data items, typed. Unknown items are skipped; a
// malformed known item makes the whole response unreadable.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/imap/protocol/bodystructure.h"
#include "core/mail/imap/protocol/envelope.h"
#include "core/mail/imap/protocol/token.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::imap {

// BODY[section]<origin>: section is upper-cased ("", "HEADER",
// "HEADER.FIELDS (FROM TO)", "1", "1.MIME", "TEXT"); RFC822 is filed as "",
// RFC822.HEADER as "HEADER" and RFC822.TEXT as "TEXT".
struct BodySection {
  std::string section;
  std::optional<std::uint64_t> origin;
  std::optional<std::string> data;  // NIL gives nothing
};

struct FetchItem {
  std::uint32_t seq = 0;
  std::optional<std::uint32_t> uid;
  bool has_flags = false;
  std::vector<std::string> flags;
  std::optional<std::uint64_t> rfc822_size;
  std::optional<std::string> internal_date;
  std::optional<Envelope> envelope;
  std::optional<BodyStructure> body_structure;
  std::vector<BodySection> sections;
  std::optional<std::uint64_t> gm_msgid, gm_thrid;
  std::vector<std::string> gm_labels;

  bool has_flag(std::string_view flag) const;  // ASCII case ignored
  // The whole message (BODY[] or RFC822).
  const std::string* whole_message() const KELV_LIFETIMEBOUND;
  // The header section (HEADER, HEADER.FIELDS (...) or RFC822.HEADER).
  const std::string* header_section() const KELV_LIFETIMEBOUND;
  // BODY[path] with any origin, e.g. part_text("1") for BODY[1]<0>.
  const std::string* part_text(std::string_view path) const KELV_LIFETIMEBOUND;
};

// Reads "(item value item value ...)" after "* n FETCH ".
std::expected<FetchItem, std::string> parse_fetch_attributes(std::uint32_t seq, Value list);

}  // namespace kelv::core::mail::imap
