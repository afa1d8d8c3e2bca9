// One look through the user's mailbox, on an IMAP session the verification
// task opened, for the directory's verification mail of one request. The
// mailbox is never changed: folders are opened read-only and every fetch
// peeks. A mail carrying the request's nonce is taken as soon as it is met;
// mails recognised by sender, subject and body are weighed after every
// folder of the pass was searched, newest first. Reads are bounded: the
// last 30 messages of each primary folder, header sections only, 4096
// bytes of body for a kept mail whose subject has no code, and the other
// folders only on full passes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/autoverify/pending.h"
#include "core/api/autoverify/recognise.h"
#include "base/error.h"
#include "core/mail/imap/protocol/client.h"

namespace kelv::core::api::autoverify {

inline constexpr std::string_view kNonceHeader = "X-Kelvaran-Verify-Nonce";
inline constexpr std::uint32_t kRecentMessages = 30;

struct ScanFolders {
  std::vector<std::string> primary;    // "INBOX" first, then junk, all-mail and spam folders
  std::vector<std::string> secondary;  // every other selectable folder
};

struct FoundCode {
  std::optional<std::int64_t> date;  // none: found in the headers
  std::string code;
  std::string folder;
  std::uint32_t uid = 0;
  bool operator==(const FoundCode&) const = default;
};

// `imap_host`: the account's server, whose provider must vouch (in the
// topmost Authentication-Results) for the DMARC-aligned sender of a mail
// recognised without the nonce.
boost::asio::awaitable<Result<std::optional<FoundCode>>> scan_autoverify_mails(
    mail::imap::ImapClient& session, const VerificationRequest& request, std::shared_ptr<TriedCodes> tried,
    const ScanFolders& folders, std::int64_t now, bool full_pass, std::string imap_host);

// The From address of a candidate is believed only when the account's own
// provider found it DMARC-aligned.
bool sender_vouched_for(const VerificationCandidate& candidate, std::string_view imap_host);

// The folder's message count.
boost::asio::awaitable<Result<std::uint32_t>> examine_folder(mail::imap::ImapClient& session, std::string folder);
boost::asio::awaitable<Result<std::vector<std::uint32_t>>> search_header(mail::imap::ImapClient& session,
                                                                         std::string name, std::string value);
boost::asio::awaitable<Result<std::vector<VerificationCandidate>>> fetch_candidate_headers(
    mail::imap::ImapClient& session, std::vector<std::uint32_t> uids);
VerificationCandidate candidate_from_fetch(const mail::imap::FetchItem& item);
bool is_transient_mail_error(const CoreError& e);

// "05-Mar-2026": the day before the request, for SEARCH SINCE.
std::string search_since_date(std::int64_t requested_at);

}  // namespace kelv::core::api::autoverify
