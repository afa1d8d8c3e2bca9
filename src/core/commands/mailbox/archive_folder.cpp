/*
 * Finds an account's archive folder by going from the cheapest source to the dearest: the cached
 * folder list, the remembered name, a fresh listing from the server, and at last a creation. What
 * the server steps find or create is remembered, so that later calls can stop at the local lookup.
 * When every candidate name is refused, the time is stored and holds back further creations for a
 * day.
 */
#include "core/commands/mailbox/archive_folder.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "core/log_targets.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/protocol/commands.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::commands::mailbox {

namespace {

using namespace std::chrono_literals;
constexpr auto kCommand = 60s;

std::string archive_key(std::string_view account_id) { return "archiveFolder:" + std::string(account_id); }

// The standard parser takes a leading minus but no plus, so the plus is removed by hand first.
// "+12" gives 12 and "-5" gives -5, while an empty text, "12a" or a number too large for 64 bits
// gives nothing.
std::optional<std::int64_t> signed_decimal(std::string_view s) {
  // One optional sign, then digits only ("+-5" is no number).
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string archive_failure_key(std::string_view account_id) {
  return "archiveCreateFailed:" + std::string(account_id);
}

std::optional<std::string> archive_folder_get(storage::CacheDb& db, std::string_view account_id) {
  if (auto cached = storage::folders_cache_get(db, account_id); cached) {
    // Two levels are tested: the read may fail, or succeed with no list stored. Both fall through
    // to the remembered name below.
    if (const auto& folders = *cached) {
      for (const auto& f : *folders)
        if (f.role == records::FolderRole::Archive && f.selectable) return f.name;
    }
  }
  if (auto stored = storage::kv_setting_get(db, archive_key(account_id)); stored) {
    // An empty stored name counts as none.
    if (auto& name = *stored; name && !name->empty()) return std::move(*name);
  }
  return std::nullopt;
}

void archive_folder_remember(storage::CacheDb& db, std::string_view account_id, std::string_view name, bool mark) {
  (void)storage::kv_setting_set(db, archive_key(account_id), name);
  // Without the mark the name alone is kept, and the cached list stays as the last listing left
  // it.
  if (!mark) return;
  auto cached = storage::folders_cache_get(db, account_id);
  if (!cached) return;
  // A failed read has already returned, leaving the cached list untouched. An account with no list
  // yet starts from an empty one.
  std::vector<records::Folder> folders = cached->value_or(std::vector<records::Folder>{});
  auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.name == name; });
  // A folder already listed is changed in place, so its other fields survive. One the list lacks,
  // such as a folder just created, is added.
  if (it != folders.end()) {
    it->role = records::FolderRole::Archive;
    it->displayName = "Archives";
  } else {
    records::Folder f;
    f.name = std::string(name);
    f.displayName = "Archives";
    f.role = records::FolderRole::Archive;
    folders.push_back(std::move(f));
  }
  (void)storage::folders_cache_put(db, account_id, folders);
}

boost::asio::awaitable<std::optional<std::string>> ensure_archive_folder(mail::imap::ImapClient& session,
                                                                         storage::CacheDb& db, records::Account account,
                                                                         bool force) {
  auto log = log::get(log_targets::kImap);
  // POP3 has no folders on the server, so there is nothing to look for or create.
  if (account.protocol == records::IncomingProtocol::Pop3) co_return std::nullopt;
  // A known folder ends the call before any exchange with the server, even with force, which bears
  // on the creation wait alone.
  if (auto known = archive_folder_get(db, account.id)) co_return known;
  auto listed = co_await session.list_every("", kCommand);
  Result<std::vector<mail::imap::ListEntry>> entries =
      listed ? mail::imap::collect_name_stream(std::move(*listed))
             : fail(mail::imap::imap_error_text(listed.error()));
  if (!entries) {
    log->warn("archives : liste des dossiers de {} illisible : {}", account.email, entries.error().text());
    co_return std::nullopt;
  }
  // A refused CAPABILITY lists nothing: what the sign-in announced may be
  // out of date.
  const bool caps_listed = (co_await session.capability(kCommand)).has_value();
  const bool gmail = caps_listed && session.has_capability("X-GM-EXT-1");
  // The choice has three outcomes: an existing folder to use, no folder at all, or a list of names
  // to try creating.
  auto choice = mail::imap::choose_archive_folder(mail::imap::listing_entries(*entries), gmail);
  if (auto* existing = std::get_if<mail::imap::ArchiveChoice::Existing>(&choice.value)) {
    archive_folder_remember(db, account.id, existing->name, existing->mark);
    co_return existing->name;
  }
  if (std::holds_alternative<mail::imap::ArchiveChoice::None>(choice.value)) co_return std::nullopt;

  // Wall-clock seconds, since the value is stored and compared again in a later run of the
  // program.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  if (!force) {
    auto stored = storage::kv_setting_get(db, archive_failure_key(account.id));
    // A refusal stored at 1000 blocks creation up to 87399, and 87400, exactly a day later, is
    // tried again. A missing or unreadable time does not block.
    if (stored && *stored)
      if (auto last = signed_decimal(**stored); last && now - *last <= 86399) co_return std::nullopt;
  }
  const bool special_use = caps_listed && session.has_capability("CREATE-SPECIAL-USE");
  // The first candidate that is created or turns out to exist ends the search. The refusal time is
  // written after the loop, once no candidate has worked.
  for (const auto& candidate : std::get<mail::imap::ArchiveChoice::Create>(choice.value).candidates) {
    std::optional<std::string> last_error;
    bool created = false;
    // A folder of that name that the listing did not hold came into being
    // since (another session of this program, another client, archiving at
    // the same moment): it is the archive folder, not a reason to make a
    // second one under another name. One the listing held as unusable
    // (without \Noselect and the like) stays refused.
    bool appeared = false;
    const bool listed = std::ranges::any_of(*entries, [&](const auto& e) { return e.name == candidate; });
    // Where the server announces special-use creation, that form is tried first and the plain one
    // second, so a refusal of the extension alone does not cost the folder.
    for (bool use : special_use ? std::vector<bool>{true, false} : std::vector<bool>{false}) {
      auto t = co_await mail::imap::send_archive_create(session, candidate, use);
      if (t) {
        created = true;
        break;
      }
      if (!listed && mail::imap::names_existing_mailbox(t.error())) {
        appeared = true;
        break;
      }
      last_error = mail::imap::imap_error_text(t.error()).text();
      // The plain form is not tried over a connection that has broken.
      if (session.broken()) break;
    }
    // The result of subscribing is ignored: the folder exists and can be used even if the server
    // refuses the subscription.
    if (created || appeared) {
      (void)co_await session.subscribe(candidate, kCommand);
      archive_folder_remember(db, account.id, candidate, true);
      if (created) log->info("archives : « {} » créé pour {}", candidate, account.email);
      else log->info("archives : « {} » existe déjà pour {}, il est retenu", candidate, account.email);
      co_return candidate;
    }
    log->warn("archives : création de « {} » refusée pour {} : {}", candidate, account.email, last_error.value_or(""));
  }
  (void)storage::kv_setting_set(db, archive_failure_key(account.id), std::to_string(now));
  co_return std::nullopt;
}

}  // namespace kelv::core::commands::mailbox
