#include "core/mail/imap/protocol/gmail_ids.h"

#include <unordered_set>

#include "core/mail/imap/protocol/sequence_set.h"

namespace kelv::core::mail::imap {

boost::asio::awaitable<bool> has_gmail_ext(ImapClient& session) {
  // The list the sign-in's answer carried is the full one: no CAPABILITY
  // round trip on each page's session then.
  if (!session.capabilities_since_sign_in()) {
    auto caps = co_await session.capability(std::chrono::seconds(20));
    if (!caps) co_return false;
  }
  co_return session.has_capability("X-GM-EXT-1");
}

namespace {

CoreError gmail_ids_read_failure(const ImapError& e) {
  switch (e.kind) {
    case ImapError::Kind::Timeout: return CoreError::imap("X-GM-THRID : pas de réponse");
    case ImapError::Kind::ConnectionLost: return CoreError::imap("connexion fermée pendant X-GM-THRID");
    // The socket's own failure while the answer comes in: the system's
    // words, as an I/O error.
    case ImapError::Kind::Io: return CoreError{ErrorKind::Io, e.detail};
    default: return imap_error_text(e);
  }
}

}  // namespace

boost::asio::awaitable<Result<std::vector<GmailIds>>> read_gmail_ids(ImapClient& session, std::string tag,
                                                                     const std::unordered_set<std::uint32_t>& asked) {
  std::vector<GmailIds> out;
  auto on = [&](Untagged&& u) {
    auto* f = std::get_if<FetchResponse>(&u);
    // EXISTS or EXPUNGE on the way: the holder of the folder counts them.
    if (!f) {
      session.pass_unsolicited(std::move(u));
      return;
    }
    const auto& it = f->item;
    if (!it.uid || !it.gm_msgid || !it.gm_thrid || !asked.contains(*it.uid)) return;
    out.push_back({*it.gm_msgid, *it.uid, *it.gm_thrid});
  };
  auto t = co_await session.read_tagged(std::move(tag), kGmailIdsLimit, on);
  if (!t) co_return fail(gmail_ids_read_failure(t.error()));
  if (t->status.status == Status::No) co_return fail(CoreError::imap("X-GM-THRID refusé : No"));
  if (t->status.status == Status::Bad) co_return fail(CoreError::imap("X-GM-THRID refusé : Bad"));
  co_return out;
}

boost::asio::awaitable<Result<std::vector<GmailIds>>> fetch_gmail_ids(ImapClient& session,
                                                                      std::vector<std::uint32_t> uids) {
  std::vector<GmailIds> out;
  if (uids.empty()) co_return out;
  if (!co_await has_gmail_ext(session)) co_return out;
  if (std::find(uids.begin(), uids.end(), 0u) != uids.end()) co_return fail(CoreError::invalid("UID 0"));
  const std::unordered_set<std::uint32_t> asked(uids.begin(), uids.end());
  std::unordered_set<std::uint32_t> seen;
  for (const auto& set : uid_set_chunks(uids, uid_set_budget("UID FETCH ", " (UID X-GM-MSGID X-GM-THRID)"))) {
    // A command that cannot be sent fails with the client's own words.
    auto sent = co_await session.send_tagged("UID FETCH " + set + " (UID X-GM-MSGID X-GM-THRID)", kGmailIdsLimit);
    if (!sent) co_return fail(CoreError::imap(sent.error().text()));
    auto read = read_gmail_ids(session, std::move(*sent), asked);
    auto ids = co_await std::move(read);
    if (!ids) co_return fail(std::move(ids.error()));
    for (const auto& g : *ids)
      if (seen.insert(g.uid).second) out.push_back(g);
  }
  co_return out;
}

}  // namespace kelv::core::mail::imap
