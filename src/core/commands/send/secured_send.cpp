/*
 * Turns one built message into encrypted copies, each carrying the same sender and Message-ID but
 * its own envelope and bytes. prepare_encrypted_copies calls encrypt_for_recipients once per copy,
 * which first plans the keys and then wraps the text, looking keys up through the callbacks that
 * smime_keys_of ties to the store. A failed recipient copy ends the whole preparation, so a caller
 * gets a full plan or an error. spawn_prepare_secured_send runs this in a task that owns its
 * inputs.
 */
#include "core/commands/send/secured_send.h"

#include <algorithm>

#include "core/mail/mime/address.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/security/address.h"
#include "core/records/bcc.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/smime_certs.h"

namespace kelv::core::commands::send {

namespace sec = mail::security;
using mail::mime::OutgoingMessage;

namespace {

// The bare address of a recipient text as written (case kept).
std::string envelope_address(const std::string& text) {
  // Text that does not parse as a mailbox is trimmed and passed on, not refused; this helper has
  // no error path.
  if (auto m = mail::mime::parse_mailbox(text)) return m->addr;
  return sec::trim_white_space(text);
}

CoreError encryption_failed(std::string_view cause) {
  return CoreError::message(base::texts::coded(base::texts::CoreText::CommandsSend_encryption_failed, cause));
}

// The recipients given here become the copy's envelope, so they must be the ones its bytes were
// encrypted for.
OutgoingMessage copy_for(const OutgoingMessage& built, std::vector<std::string> recipients, std::string bytes) {
  OutgoingMessage m;
  m.recipients = std::move(recipients);
  m.sender = built.sender;
  m.message_id = built.message_id;
  m.bytes = std::move(bytes);
  return m;
}

}  // namespace

// Both callbacks hold db by reference and read it when called, so the returned source must not
// outlive the store.
sec::outgoing::SmimeKeySource smime_keys_of(storage::CacheDb& db) {
  sec::outgoing::SmimeKeySource keys;
  keys.identities = [&db]() -> Result<std::vector<sec::SmimeIdentity>> {
    auto rows = storage::smime_identities_with_keys(db);
    if (!rows) return fail(std::move(rows.error()));
    std::vector<sec::SmimeIdentity> out;
    // With the room reserved, push_back never reallocates, so entries that already hold keys are
    // not moved to new storage.
    out.reserve(rows->size());
    for (auto& [cert, key] : *rows) {
      out.push_back({std::move(cert), sec::SecretBytes(key)});
      // Wipes the row's own key string once the SecretBytes is made. The order matters: wiped
      // first, there would be no key left to pass on.
      sec::wipe_capacity(key);
    }
    return out;
  };
  keys.peer_certificate = [&db](std::string_view address, std::int64_t now) -> Result<std::optional<sec::Bytes>> {
    return storage::smime_peer_cert_for(db, address, now);
  };
  return keys;
}

Result<std::string> encrypt_for_recipients(const sec::outgoing::SmimeKeySource& keys, std::string_view sender,
                                           std::string_view raw, const std::vector<std::string>& recipients,
                                           records::Scheme scheme, const mail::openpgp::GpgHome& home,
                                           std::int64_t now) {
  // The scheme is reduced to a flag: Openpgp gives true, any other value false. The same now and
  // home serve planning and wrapping.
  auto plan = sec::outgoing::plan_outgoing_encryption(keys, sender, recipients, scheme == records::Scheme::Openpgp, home, now);
  if (!plan) return fail(std::move(plan.error()));
  auto wrapped = sec::outgoing::wrap_outgoing_message(raw, *plan, home, now);
  if (!wrapped) return fail(encryption_failed(wrapped.error()));
  return std::move(*wrapped);
}

// The To and Cc envelope addresses as written, each address once.
static std::vector<std::string> visible_envelope_addresses(const records::NewEmail& message) {
  // Two lists in step: keys holds the normalized form used for comparing, visible the address as
  // written. To is read before Cc, so an address found in both keeps its To spelling and yields
  // one entry.
  std::vector<std::string> visible, keys;
  for (const auto* list : {&message.to, &message.cc})
    for (const auto& text : *list) {
      auto key = sec::normalize_email_address(envelope_address(text));
      if (std::ranges::find(keys, key) != keys.end()) continue;
      keys.push_back(std::move(key));
      visible.push_back(envelope_address(text));
    }
  return visible;
}

Result<SecuredSendPlan> prepare_encrypted_copies(const sec::outgoing::SmimeKeySource& keys, const records::Account& account,
                                                 const records::NewEmail& message, const OutgoingMessage& built,
                                                 records::Scheme scheme, const mail::openpgp::GpgHome& home,
                                                 std::int64_t now) {
  std::vector<std::string> visible = visible_envelope_addresses(message);

  SecuredSendPlan plan;
  plan.message_id = built.message_id;
  // The Bcc entries that get a copy of their own, chosen once for the whole
  // message before any copy is built.
  for (const auto& text : records::select_bcc_recipients(message.to, message.cc, message.bcc)) {
    // The recipient list handed over is this one address, which keeps the other Bcc addresses out
    // of the copy. With three visible addresses and two selected Bcc entries, encryption runs
    // three times: once per Bcc entry, then once for the three together.
    const auto address = envelope_address(text);
    auto bytes = encrypt_for_recipients(keys, account.email, built.bytes, {address}, scheme, home, now);
    // Leaving here drops the copies already made. send_email delivers only from a finished plan,
    // so a key missing for one recipient stops the message before any copy goes out.
    if (!bytes) return fail(std::move(bytes.error()));
    plan.bcc_copies.push_back({address, copy_for(built, {address}, std::move(*bytes))});
  }

  if (!visible.empty()) {
    auto bytes = encrypt_for_recipients(keys, account.email, built.bytes, visible, scheme, home, now);
    if (!bytes) return fail(std::move(bytes.error()));
    // Copied before the next line moves the bytes into main; in the other order sent_bytes would
    // be taken from a moved-from string.
    plan.sent_bytes = *bytes;
    plan.main = copy_for(built, visible, std::move(*bytes));
    return plan;
  }
  // Only Bcc recipients: the kept copy is encrypted to the sender alone, or,
  // when the sender has no key, is the first Bcc copy. The plain text is
  // never kept.
  auto own = encrypt_for_recipients(keys, account.email, built.bytes, {account.email}, scheme, home, now);
  // main stays absent from here on, and send_email then keeps message_id and sent_bytes as its
  // sent copy. The first Bcc copy's bytes are copied, not moved, since that copy still has to be
  // delivered.
  if (own) plan.sent_bytes = std::move(*own);
  else if (!plan.bcc_copies.empty()) plan.sent_bytes = plan.bcc_copies.front().message.bytes;
  else return fail(std::move(own.error()));
  return plan;
}

shim::JoinHandle<Result<SecuredSendPlan>> spawn_prepare_secured_send(state::DbCell::DbPtr db,
                                                                     records::Account account,
                                                                     records::NewEmail message, OutgoingMessage built,
                                                                     records::Scheme scheme,
                                                                     mail::openpgp::GpgHome home, std::int64_t now) {
  // The task owns the store handle and all inputs, so it does not depend on the caller's
  // variables. mutable lets it wipe its own built.bytes.
  return shim::spawn_blocking([db = std::move(db), account = std::move(account), message = std::move(message),
                               built = std::move(built), scheme, home = std::move(home), now]() mutable {
    auto plan = prepare_encrypted_copies(smime_keys_of(*db), account, message, built, scheme, home, now);
    // Wiped only after the plan is made, since every copy is encrypted from these bytes. A failed
    // preparation comes back as a value in plan, so the wipe runs then too.
    mail::openpgp::wipe(built.bytes);
    return plan;
  });
}

}  // namespace kelv::core::commands::send
