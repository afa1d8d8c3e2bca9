#include "core/api/autoverify/scan.h"

#include <algorithm>
#include <set>

#include "core/log_targets.h"
#include "core/collections/service_collectors.h"
#include "core/mail/imap/protocol/dates.h"
#include "core/mail/imap/protocol/quote.h"
#include "core/mail/imap/summary.h"
#include "core/mail/mime/meta.h"
#include "core/mail/auth/auth_results.h"
#include "base/text/header_text.h"
#include "core/records/record_helpers.h"
#include "core/net/mail_error.h"
#include "core/records/json_write.h"
#include "shim/log.h"

namespace kelv::core::api::autoverify {

namespace asio = boost::asio;
namespace imap = mail::imap;

namespace {

constexpr std::chrono::milliseconds kCommandTimeout{30000};
constexpr std::string_view kHeaderQuery = "(UID FLAGS ENVELOPE BODY.PEEK[HEADER])";
constexpr std::string_view kBodyQuery = "(UID BODY.PEEK[TEXT]<0.4096>)";

auto logger() { return ::kelv::log::get(log_targets::kAutoverify); }

// Values from the directory or the user (nonce, sender) go through the
// IMAP quoting: CR, LF and NUL are refused, 8-bit text is sent as a
// literal, so no answer of a server can add a command.
Result<std::string> search_value(std::string_view value) {
  auto quoted = imap::astring_arg(value);
  if (!quoted) return fail(CoreError::invalid(quoted.error()));
  return std::move(*quoted);
}

asio::awaitable<Result<std::vector<std::uint32_t>>> uid_search(imap::ImapClient& session, Result<std::string> criteria) {
  if (!criteria) co_return fail(std::move(criteria.error()));
  auto found = co_await session.uid_search(*criteria, kCommandTimeout);
  if (!found) co_return fail(imap::imap_error_text(found.error()));
  co_return std::move(*found);
}

Result<std::vector<VerificationCandidate>> candidates_of(imap::ImapResult<std::vector<imap::FetchOutcome>> fetched) {
  if (!fetched) return fail(imap::imap_error_text(fetched.error()));
  std::vector<VerificationCandidate> out;
  for (auto& item : *fetched) {
    if (!item) return fail(net::mail_error(net::MailErrorKind::Unreadable, "IMAP: " + item.error()));
    out.push_back(candidate_from_fetch(*item));
  }
  return out;
}

// The first item's text section, else its whole body, as UTF-8.
std::optional<std::string> body_text_of(const std::vector<imap::FetchOutcome>& items) {
  for (const auto& item : items) {
    if (!item) continue;
    const std::string* text = nullptr;
    const std::string* body = nullptr;
    for (const auto& s : item->sections) {
      if (!s.data) continue;
      if (s.section == "TEXT" && !text) text = &*s.data;
      if (s.section.empty() && !body) body = &*s.data;
    }
    if (text) return records::utf8_lossy(*text);
    if (body) return records::utf8_lossy(*body);
  }
  return std::nullopt;
}

FoundCode found_in_headers(std::string code, const std::string& folder, std::uint32_t uid) {
  return FoundCode{std::nullopt, std::move(code), folder, uid};
}

}  // namespace

std::string search_since_date(std::int64_t requested_at) {
  return imap::format_internal_date(requested_at - 86400).substr(0, 11);
}

bool is_transient_mail_error(const CoreError& e) {
  if (e.kind == ErrorKind::Io) return true;
  if (net::is_unreadable(e) || net::mail_error_kind(e) == net::MailErrorKind::Timeout) return true;
  const std::string shown = base::text::ascii_lower(e.text());
  return shown.find("connection") != std::string::npos || shown.find("io error") != std::string::npos ||
         shown.find("closed") != std::string::npos;
}

bool sender_vouched_for(const VerificationCandidate& candidate, std::string_view imap_host) {
  if (!candidate.sender) return false;
  const auto header = raw_header_value(candidate.raw_header, "Authentication-Results");
  if (!header) return false;
  if (!mail::auth::same_provider(mail::auth::parse_auth_results(*header).authserv_id, imap_host)) return false;
  const auto results = mail::mime::auth_results_record(*header);
  return results && records::dmarc_aligned(*results, mailbox_address_of(*candidate.sender));
}

VerificationCandidate candidate_from_fetch(const imap::FetchItem& item) {
  const auto summary = imap::summary_from_fetch("", item);
  VerificationCandidate c;
  c.date = summary.receivedAt;
  c.sender = summary.fromAddr;
  c.subject = summary.subject;
  c.uid = summary.uid;
  if (const std::string* h = item.header_section()) c.raw_header = *h;
  return c;
}

asio::awaitable<Result<std::uint32_t>> examine_folder(imap::ImapClient& session, std::string folder) {
  auto opened = co_await session.examine(folder, kCommandTimeout);
  if (!opened) co_return fail(imap::imap_error_text(opened.error()));
  co_return opened->exists;
}

asio::awaitable<Result<std::vector<std::uint32_t>>> search_header(imap::ImapClient& session, std::string name,
                                                                  std::string value) {
  auto v = search_value(value);
  if (!v) co_return fail(std::move(v.error()));
  Result<std::string> criteria = "HEADER " + name + " " + *v;
  co_return co_await uid_search(session, std::move(criteria));
}

asio::awaitable<Result<std::vector<VerificationCandidate>>> fetch_candidate_headers(imap::ImapClient& session,
                                                                                     std::vector<std::uint32_t> uids) {
  if (uids.empty()) co_return std::vector<VerificationCandidate>{};
  auto fetched = co_await session.uid_fetch(uids, kHeaderQuery, kCommandTimeout);
  co_return candidates_of(std::move(fetched));
}

asio::awaitable<Result<std::optional<FoundCode>>> scan_autoverify_mails(imap::ImapClient& session,
                                                                        const VerificationRequest& request,
                                                                        std::shared_ptr<TriedCodes> tried,
                                                                        const ScanFolders& folders, std::int64_t now,
                                                                        bool full_pass, std::string imap_host) {
  std::set<std::string> snapshot;
  {
    std::lock_guard lock(tried->mutex);
    snapshot = tried->codes;
  }
  auto fresh = [&snapshot](const std::string& code) { return !snapshot.contains(code); };
  // Without the nonce, the From header alone decides; a forged one must not.
  auto weigh = [&](const VerificationCandidate& c, const std::string& folder, std::vector<CodeCandidate>& into) {
    if (!sender_vouched_for(c, imap_host)) {
      logger()->debug("vérification auto de {} : message {}/{} écarté (expéditeur non authentifié)", request.email,
                      folder, c.uid);
      return;
    }
    classify_verification_candidate(request, c, folder, snapshot, into);
  };
  std::set<std::pair<std::string, std::uint32_t>> seen;
  std::vector<CodeCandidate> kept;
  const auto& address = request.email;
  const std::string nonce_header(kNonceHeader);

  for (const auto& folder : folders.primary) {
    auto count = co_await examine_folder(session, folder);
    if (!count) co_return fail(std::move(count.error()));

    if (request.nonce) {
      auto uids = co_await search_header(session, nonce_header, *request.nonce);
      if (!uids) {
        if (is_transient_mail_error(uids.error())) co_return fail(std::move(uids.error()));
        logger()->debug("vérification auto de {} : SEARCH HEADER refusé dans {} ({})", address, folder,
                        uids.error().text());
      } else {
        auto candidates = co_await fetch_candidate_headers(session, std::move(*uids));
        if (!candidates) co_return fail(std::move(candidates.error()));
        for (const auto& c : *candidates) {
          if (auto code = code_from_headers(c.raw_header, request.nonce); code && fresh(*code))
            co_return found_in_headers(std::move(*code), folder, c.uid);
        }
      }
    }

    if (*count > 0) {
      const std::uint32_t first = *count > kRecentMessages ? *count - kRecentMessages + 1 : 1;
      const std::string range = std::to_string(first) + ":" + std::to_string(*count);
      auto fetched = co_await session.fetch(range, kHeaderQuery, false, kCommandTimeout);
      auto candidates = candidates_of(std::move(fetched));
      if (!candidates) co_return fail(std::move(candidates.error()));
      for (const auto& c : *candidates) {
        seen.emplace(folder, c.uid);
        if (request.nonce) {
          if (auto code = code_from_headers(c.raw_header, request.nonce); code && fresh(*code))
            co_return found_in_headers(std::move(*code), folder, c.uid);
        }
        weigh(c, folder, kept);
      }
    }

    auto sender = search_value(request.sender);
    auto word = search_value("Kelvaran");
    Result<std::string> criteria = fail(CoreError::invalid(""));
    if (!sender) criteria = fail(std::move(sender.error()));
    else criteria = "SINCE " + search_since_date(request.requested_at) + " OR FROM " + *sender + " SUBJECT " + *word;
    auto dated = co_await uid_search(session, std::move(criteria));
    std::vector<std::uint32_t> unseen_uids;
    if (!dated) {
      if (is_transient_mail_error(dated.error())) co_return fail(std::move(dated.error()));
      logger()->debug("vérification auto de {} : recherche refusée dans {} ({})", address, folder, dated.error().text());
    } else {
      // UIDs name messages of one folder: the examined pairs are keyed by it.
      unseen_uids = collections::unexamined_uids(*dated, folder, seen);
    }
    auto candidates = co_await fetch_candidate_headers(session, std::move(unseen_uids));
    if (!candidates) co_return fail(std::move(candidates.error()));
    for (const auto& c : *candidates) weigh(c, folder, kept);
  }

  if (full_pass && request.nonce) {
    for (const auto& folder : folders.secondary) {
      if (!co_await examine_folder(session, folder)) continue;
      auto uids = co_await search_header(session, nonce_header, *request.nonce);
      if (!uids) continue;
      auto candidates = co_await fetch_candidate_headers(session, std::move(*uids));
      if (!candidates) co_return fail(std::move(candidates.error()));
      for (const auto& c : *candidates) {
        if (auto code = code_from_headers(c.raw_header, request.nonce); code && fresh(*code))
          co_return found_in_headers(std::move(*code), folder, c.uid);
      }
    }
  }

  std::stable_sort(kept.begin(), kept.end(), [](const CodeCandidate& a, const CodeCandidate& b) {
    if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
    return *a.date > *b.date;
  });
  for (const auto& entry : kept) {
    if (entry.date && *entry.date < request.requested_at - 30 && now - request.requested_at < 60) {
      logger()->debug("vérification auto de {} : message antérieur à la demande, on attend un plus récent", address);
      continue;
    }
    if (!entry.needs_body) co_return FoundCode{entry.date, entry.code, entry.folder, entry.uid};
    if (!co_await examine_folder(session, entry.folder)) continue;
    const std::uint32_t uid[] = {entry.uid};
    auto fetched = co_await session.uid_fetch(uid, kBodyQuery, kCommandTimeout);
    if (!fetched) co_return fail(imap::imap_error_text(fetched.error()));
    const auto text = body_text_of(*fetched);
    const auto code = text ? single_code_in_text(*text) : std::nullopt;
    if (!code) {
      logger()->debug("vérification auto de {} : aucun code unique dans le corps", address);
      continue;
    }
    if (snapshot.contains(*code)) continue;
    co_return FoundCode{entry.date, *code, entry.folder, entry.uid};
  }
  co_return std::nullopt;
}

}  // namespace kelv::core::api::autoverify
