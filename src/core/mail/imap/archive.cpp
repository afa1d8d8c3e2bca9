/*
 * Picks an existing archive folder from a listing or proposes names to create, then offers the
 * calls that create one and recognise a refusal because the name is taken. The choice is a pure
 * function of the listing, while the coroutines talk to the server through the caller's session.
 * Moving blocked messages is separate and uses the same kind of session.
 */
#include "core/mail/imap/archive.h"

#include <algorithm>

#include "core/log_targets.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/commands.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/protocol/token.h"
#include "core/mail/mime/contents.h"
#include "shim/log.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
constexpr auto kCommand = 60s;

bool is_inbox(std::string_view name) { return ascii_iequals(name, "INBOX"); }

}  // namespace

ArchiveChoice choose_archive_folder(const std::vector<ArchiveCandidate>& entries, bool gmail) {
  // Holds pointers into the caller's list, which stays unchanged during the call. The inbox and
  // folders that can't be selected are never chosen.
  std::vector<const ArchiveCandidate*> usable;
  for (const auto& e : entries)
    if (e.selectable && !is_inbox(e.name)) usable.push_back(&e);
  for (const auto* e : usable)
    if (e->is_archive) return {ArchiveChoice::Existing{e->name, true}};
  if (gmail) {
    // Returned with mark false, so this folder isn't shown with the archive role.
    for (const auto* e : usable)
      if (e->is_all) return {ArchiveChoice::Existing{e->name, false}};
    return {ArchiveChoice::None{}};
  }
  const ArchiveCandidate* shortest = nullptr;
  for (const auto* e : usable)
    if (mime::folder_role_by_name(e->name) == records::FolderRole::Archive &&
        (!shortest || e->name.size() < shortest->name.size()))
      shortest = e;
  if (shortest) return {ArchiveChoice::Existing{shortest->name, true}};

  // The hierarchy delimiter is the first inbox entry's (selectable or not).
  const std::string* delimiter = nullptr;
  for (const auto& e : entries)
    if (is_inbox(e.name)) {
      if (e.delimiter) delimiter = &*e.delimiter;
      // Stops at the first inbox entry even if it has no delimiter; only the top-level name is
      // proposed then.
      break;
    }
  if (!delimiter || delimiter->empty()) return {ArchiveChoice::Create{{"Archives"}}};
  const std::string prefix = "INBOX" + *delimiter;
  const std::string under = prefix + "Archives";
  bool any = false, all_under = true;
  // Looks at folders that can't be selected too, since they also show where the server puts
  // things. With "." as delimiter, INBOX.Sent and INBOX.Drafts put "INBOX.Archives" first; one
  // more folder named "Sent" reverses the order, as does a listing with only the inbox.
  for (const auto& e : entries) {
    if (is_inbox(e.name)) continue;
    any = true;
    if (!(e.name.size() > prefix.size() && ascii_iequals(std::string_view(e.name).substr(0, prefix.size()), prefix)))
      all_under = false;
  }
  if (any && all_under) return {ArchiveChoice::Create{{under, "Archives"}}};
  return {ArchiveChoice::Create{{"Archives", under}}};
}

std::expected<std::string, std::string> archive_create_command(std::string_view name, bool special_use) {
  return special_use ? cmd::create_special_use(name, "\\Archive") : cmd::create(name);
}

bool names_existing_mailbox(const ImapError& e) {
  if (e.kind != ImapError::Kind::No) return false;
  std::string_view d = e.detail;
  while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
  constexpr std::string_view code = "[ALREADYEXISTS";
  // The character after the code must end it, so a longer code that merely begins the same way
  // doesn't match.
  return d.size() >= code.size() && ascii_iequals(d.substr(0, code.size()), code) &&
         (d.size() == code.size() || d[code.size()] == ']' || d[code.size()] == ' ');
}

boost::asio::awaitable<ImapResult<void>> send_archive_create(ImapClient& session, std::string name, bool special_use) {
  if (special_use) co_return co_await session.create_special_use(name, "\\Archive", kCommand);
  co_return co_await session.create(name, kCommand);
}

boost::asio::awaitable<std::vector<std::uint32_t>> move_blocked_uids(ImapClient& session,
                                                                     std::vector<std::uint32_t> uids,
                                                                     std::string spam_folder) {
  auto log = log::get(log_targets::kImap);
  // A failed capability query counts as no MOVE, and the answer holds for the whole batch.
  const bool has_move = co_await session.capability(kCommand) && session.has_capability("MOVE");
  std::vector<std::uint32_t> moved;
  // One UID per call, so a refusal costs only that message and the loop goes on.
  for (auto uid : uids) {
    auto r = co_await move_uids(session, spam_folder, uid, has_move);
    if (r) moved.push_back(uid);
    else log->warn("expéditeur bloqué : déplacement de l'UID {} impossible : {}", uid, r.error().text());
  }
  co_return moved;
}

}  // namespace kelv::core::mail::imap
