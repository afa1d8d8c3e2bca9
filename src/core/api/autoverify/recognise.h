// Whether one fetched message is the directory's verification mail for a
// pending request, and its six-digit code: from the two headers the
// directory adds (when the nonce matches), from a subject naming Kelvaran,
// or later from the start of the body. Pure rules: nothing here touches
// the network or the store, and nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::api::autoverify {

struct VerificationCandidate {
  std::optional<std::int64_t> date;
  std::optional<std::string> sender;
  std::optional<std::string> subject;
  std::uint32_t uid = 0;
  std::string raw_header;
};

struct CodeCandidate {
  std::optional<std::int64_t> date;
  std::string code;  // empty: still to be read from the body
  std::string folder;
  std::uint32_t uid = 0;
  bool needs_body = false;
  bool operator==(const CodeCandidate&) const = default;
};

// What the rules read of a pending request.
struct VerificationRequest {
  std::string email;
  std::string sender;  // already through mailbox_address_of
  std::int64_t requested_at = 0;
  std::optional<std::string> nonce;
};

std::string mailbox_address_of(std::string_view text);
std::optional<std::string> raw_header_value(std::string_view raw_header, std::string_view name);
std::optional<std::string> code_from_headers(std::string_view raw_header, const std::optional<std::string>& nonce);
bool is_reply_or_forward(std::string_view subject);
std::vector<std::string> find_verification_codes(std::string_view text);
std::optional<std::string> code_from_subject(std::string_view subject);
// Only the first 4000 characters are searched.
std::optional<std::string> single_code_in_text(std::string_view text);
// May append one entry to `kept`; writes a debug line (digits masked) for
// the reasons worth one.
void classify_verification_candidate(const VerificationRequest& request, const VerificationCandidate& candidate,
                                     std::string_view folder, const std::set<std::string>& tried,
                                     std::vector<CodeCandidate>& kept);
// The subject as a log line shows it: every ASCII digit masked.
std::string masked_for_log(std::string_view text);

}  // namespace kelv::core::api::autoverify
