// Small record helpers of the core: the connection-security word, the
// pattern of a six-digit verification code, the DMARC alignment of a sender,
// the text a message's category vector is computed from, and the key
// numbering of conversation threading. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <re2/re2.h>

#include "core/records/account.h"
#include "core/records/meta.h"
#include "core/records/service.h"

namespace kelv::core::records {

// The connection security a configuration text names (see records).
// Three digits, an optional space, no-break space or narrow no-break space,
// three digits, with no digit right before or after; groups 1 and 2 hold
// the halves. Compiled once for the process, safe to share between threads.
const RE2& VERIFICATION_CODE_PATTERN();

// True when dmarc is exactly "pass" and dmarcFrom is the address's domain
// (after its last "@", trailing ">" removed) trimmed, without trailing dots,
// in its ASCII (IDNA) lower-case form.
bool dmarc_aligned(const records::AuthResults& results, std::string_view address);

// Subject, sender name, sender domain (between the address's first "@" and
// the next one) and snippet, those present, joined by line feeds.
std::string category_text(const std::optional<std::string>& subject, const std::optional<std::string>& from_name,
                          const std::optional<std::string>& from_addr, const std::optional<std::string>& snippet);

// Conversation threading: each key text gets a node number, the node's
// union-find parent starting as itself.
struct ThreadKeyIndex {
  std::unordered_map<std::string, std::size_t> numbers;
  std::vector<std::size_t> parents;
};

// The key's node (a new one when the key is new), appended to `nodes`.
void intern_thread_key(ThreadKeyIndex& index, std::string_view key, std::vector<std::size_t>& nodes);

}  // namespace kelv::core::records
