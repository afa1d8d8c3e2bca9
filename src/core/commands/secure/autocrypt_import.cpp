/*
 * Adds the key from a message's Autocrypt header to the GnuPG keyring and, if asked, judges
 * signatures again with it. import_autocrypt_key loads the cached message and runs
 * autocrypt_import_job on a blocking thread. Only after a successful import does read_again fetch
 * and store the message anew, then the sender's other signed messages. Refusals, conflicts and
 * failed imports are outcomes inside the answer; an error result means that the message could not
 * be loaded or the job did not finish.
 */
#include "core/commands/secure/autocrypt_import.h"

#include "shim/log.h"

#include "core/commands/send/sign_in.h"
#include "core/commands/shared/mail_routines.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/security/address.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "shim/runtime.h"

namespace kelv::core::commands::secure {

namespace pgp = mail::openpgp;

// One packet with a tag outside this list refuses the whole, even after a proper key. The check
// for an empty list is needed because the loop alone would accept bytes without any packet.
bool only_public_key_packets(std::string_view key_bytes) {
  const auto packets = pgp::openpgp_packets(key_bytes);
  if (packets.empty()) return false;
  for (const auto& p : packets)
    if (p.tag != 6 && p.tag != 14 && p.tag != 13 && p.tag != 17 && p.tag != 2) return false;
  return true;
}

// The order matters: both checks of the bytes and the comparison with the held key come before the
// import, so a refusal or a conflict leaves the keyring as it was. This blocks while it works and
// belongs off the coroutine's thread.
AutocryptImportOutcome autocrypt_import_job(const pgp::GpgHome& home, std::string_view key_bytes,
                                            std::string_view sender,
                                            const std::optional<std::string>& named_fingerprint,
                                            const std::optional<records::AuthResults>& results) {
  auto fresh = pgp::check_autocrypt_key(key_bytes, sender, results);
  if (!fresh) return Refused{fresh.error()};
  // A secret key, a literal message or anything else is not a key to add.
  if (!only_public_key_packets(key_bytes)) return Refused{pgp::AutocryptRefusal::UnreadableKey};
  const auto held = pgp::gpg_find_public_key(home, mail::security::normalize_email_address(sender));
  // A conflict needs a key already held for this address; without one, the new key goes straight
  // to the import.
  if (held && pgp::differs_from_known_key(held, *fresh, named_fingerprint)) return Conflict{*held, *fresh};
  auto imported = pgp::transfer::gpg_import_key(home, key_bytes);
  // Whether gpg is there at all is asked only after a failure, so that the answer can tell a
  // missing program from a refused import.
  if (!imported) return AutocryptFailed{imported.error(), !pgp::gpg_available()};
  return Imported{*fresh};
}

base::texts::CodedText autocrypt_refusal_text(pgp::AutocryptRefusal code) {
  using R = pgp::AutocryptRefusal;
  using base::texts::CoreText;
  // There is no default case, so a compiler that checks enum switches can point out a code added
  // later. UnreadableKey leaves the switch for the return below, which also gives the function a
  // value on every path.
  switch (code) {
    case R::SenderNotAuthenticated: return CoreText::CommandsSecure_key_not_added_your_server_couldnt;
    case R::AddressMismatch: return CoreText::CommandsSecure_key_not_added_it_does_not;
    case R::NotSingleKey: return CoreText::CommandsSecure_key_not_added_the_autocrypt_header;
    case R::UnreadableKey: break;
  }
  return CoreText::CommandsSecure_key_not_added_unreadable_key;
}

// Bounds the messages of one sender checked again after a change of trust.
constexpr std::size_t kRecheckLimit = 200;

// Reads a stored message again from where it came (its raw copy for POP3,
// the server otherwise), so that its security is analysed anew with the
// keyring as it is now, and stores it with what the user did to it kept.
boost::asio::awaitable<Result<records::MailDetail>> read_again(
    storage::CacheDb& db, const records::Account& account,
    const std::optional<mail::imap::SessionCredential>& credential, const AutocryptImportOptions& options,
    const std::string& folder, std::uint32_t uid, const records::MailDetail& kept) {
  // A placeholder only: both branches below overwrite it.
  Result<records::MailDetail> fresh = fail(CoreError::message(""));
  if (account.protocol == records::IncomingProtocol::Pop3 || !credential) {
    fresh = commands::mailbox::local_message_detail(db, account.id, folder, uid);
  } else {
    // A target given in the options takes the place of the one derived from the account.
    auto target = options.imap_target ? *options.imap_target : mail::imap::imap_target_of(account);
    fresh = co_await mail::imap::fetch_rfc822(std::move(target), *credential, folder, uid);
  }
  if (!fresh) co_return fresh;
  // The seen state is taken from the stored copy, whatever the fresh one says. The receipt flag is
  // joined with "or", so once set it cannot be lost by a new reading. A failure to store is
  // ignored, and the caller still gets the fresh message.
  fresh->seen = kept.seen;
  fresh->mdnSent = fresh->mdnSent || kept.mdnSent;
  (void)storage::messages_store_full(db, account.id, folder, *fresh);
  co_return fresh;
}

boost::asio::awaitable<Result<AutocryptImportAnswer>> import_autocrypt_key(
    const state::AppState& app, std::string account_id, std::string folder, std::uint32_t uid,
    std::optional<std::string> named_fingerprint, bool reparse, AutocryptImportOptions options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  auto cached = storage::message_get(**db, account->id, folder, uid);
  if (!cached) co_return fail(std::move(cached.error()));
  const auto& found = *cached;
  if (!found) co_return fail(CoreError::invalid("message"));
  const auto& message = *found;
  // Answered as a refusal and not as an error, so the caller shows it like any other key that was
  // not added.
  if (!message.security.autocrypt || !message.from || message.from->addr.empty())
    co_return AutocryptImportAnswer{Refused{pgp::AutocryptRefusal::UnreadableKey}, std::nullopt};

  // The authentication results go to the job only when they pass the trust check against the
  // account's IMAP host; otherwise the job gets none.
  std::optional<records::AuthResults> results;
  if (message.meta.auth && auth_results_trusted(*message.meta.auth, account->imapHost)) results = message.meta.auth;
  // The job owns all it needs: the decoded key, the sender and the rest are moved or copied into
  // it, so it holds no reference to this coroutine's message. Decoding is done here, before the
  // job starts.
  auto job = shim::spawn_blocking([home = options.gpg_home, key = pgp::base64_decode_lenient(
                                                               message.security.autocrypt->keydata),
                                   sender = message.from->addr, named = std::move(named_fingerprint),
                                   results = std::move(results)] {
    return autocrypt_import_job(home, key, sender, named, results);
  });
  auto outcome = co_await job.join();
  // This is a job that did not finish; a failed import arrives as an outcome instead.
  if (!outcome) co_return fail(task_error(job.id(), outcome.error()));
  AutocryptImportAnswer answer{std::move(*outcome), std::nullopt};
  if (!reparse || !std::holds_alternative<Imported>(answer.outcome)) co_return answer;

  // Read again, so that the signature is checked with the new key. The key
  // is in the keyring whatever becomes of this: a failed reading leaves the
  // message as it was, and the import is still told.
  std::optional<mail::imap::SessionCredential> credential;
  // A POP3 account is read from its local copy, so it needs no sign-in; credential stays empty and
  // read_again takes the local path.
  if (account->protocol != records::IncomingProtocol::Pop3) {
    auto signed_in = co_await send::credential_for(*account, options.credentials);
    if (!signed_in) {
      log::get("commands")->warn("clé ajoutée, message non relu : {}", signed_in.error().text());
      // The answer still says Imported, with reparsed left empty: the key is added although the
      // message was not read again.
      co_return answer;
    }
    credential = std::move(*signed_in);
  }
  auto fresh = co_await read_again(**db, *account, credential, options, folder, uid, message);
  if (!fresh) {
    log::get("commands")->warn("clé ajoutée, message non relu : {}", fresh.error().text());
    co_return answer;
  }
  answer.reparsed = std::move(*fresh);
  // The sender's other signed messages were judged without this key: their
  // stored verdicts are checked again with it.
  auto others = storage::signed_messages_from(**db, account->id, message.from->addr, kRecheckLimit);
  if (!others) {
    log::get("commands")->warn("signatures de {} non revérifiées : {}", message.from->addr, others.error().text());
    co_return answer;
  }
  std::size_t rechecked = 0;
  for (const auto& [other_folder, other_uid] : *others) {
    // This message was read again just above; doing it twice would only cost another fetch.
    if (other_folder == folder && other_uid == uid) continue;
    auto stored = storage::message_get(**db, account->id, other_folder, other_uid);
    // A message that cannot be loaded or has left the cache is passed over, and the rest go on.
    if (!stored) continue;
    const auto& other_message = *stored;
    if (!other_message) continue;
    // One after another, with the credential obtained once above. The stored copy is passed along
    // so that its seen and receipt states are kept.
    auto again = co_await read_again(**db, *account, credential, options, other_folder, other_uid, *other_message);
    if (!again) {
      log::get("commands")->warn("signature non revérifiée ({} {}) : {}", other_folder, other_uid, again.error().text());
      // One failure does not stop the others, and this message's stored copy stays as it was.
      continue;
    }
    ++rechecked;
  }
  if (rechecked) log::get("commands")->info("{} autres messages de {} revérifiés", rechecked, message.from->addr);
  co_return answer;
}

}  // namespace kelv::core::commands::secure
