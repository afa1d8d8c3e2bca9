/*
 * Matches verification codes, compares a sender's domain with a DMARC result, joins the text for a
 * category vector and numbers threading keys. The functions are independent of each other;
 * intern_thread_key alone changes its arguments, the index and node list its caller keeps.
 */
#include "core/records/record_helpers.h"

#include "base/text/header_text.h"
#include "base/text/idna.h"

namespace kelv::core::records {

using base::text::ascii_domain;

const RE2& VERIFICATION_CODE_PATTERN() {
  // RE2 has no lookaround, so the outer groups consume the neighbouring characters: the whole
  // match of "(123 456)" includes both brackets.
  static const RE2 pattern("(?:^|[^0-9])([0-9]{3})[ \\x{00A0}\\x{202F}]?([0-9]{3})(?:[^0-9]|$)");
  return pattern;
}

bool dmarc_aligned(const records::AuthResults& results, std::string_view address) {
  const auto at = address.rfind('@');
  if (at == std::string_view::npos) return false;
  std::string_view domain = address.substr(at + 1);
  while (!domain.empty() && domain.back() == '>') domain.remove_suffix(1);
  auto normalised = ascii_domain(domain);
  if (!normalised) return false;
  return results.dmarc && *results.dmarc == "pass" && results.dmarcFrom && *results.dmarcFrom == *normalised;
}

std::string category_text(const std::optional<std::string>& subject, const std::optional<std::string>& from_name,
                          const std::optional<std::string>& from_addr, const std::optional<std::string>& snippet) {
  std::optional<std::string> domain;
  if (from_addr) {
    if (auto at = from_addr->find('@'); at != std::string::npos) {
      auto end = from_addr->find('@', at + 1);
      domain = from_addr->substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
  }
  std::string out;
  bool first = true;
  const std::optional<std::string>& sender_domain = domain;
  // A present but empty text still takes its place: subject "" and name "Ann" give a line feed,
  // then "Ann". Hence the flag rather than a test for empty output.
  for (const auto* part : {&subject, &from_name, &sender_domain, &snippet}) {
    if (!*part) continue;
    if (!first) out += '\n';
    out += **part;
    first = false;
  }
  return out;
}

void intern_thread_key(ThreadKeyIndex& index, std::string_view key, std::vector<std::size_t>& nodes) {
  // The size before the push is the new node's index in parents: the third key gets 2 and
  // parents[2] is 2. A known key appends its own number again, not its root.
  auto [it, inserted] = index.numbers.try_emplace(std::string(key), index.parents.size());
  if (inserted) index.parents.push_back(it->second);
  nodes.push_back(it->second);
}

}  // namespace kelv::core::records
