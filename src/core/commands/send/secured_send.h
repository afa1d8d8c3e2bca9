// Securing a built message before it is sent: one copy for the visible (To
// and Cc) recipients and one separately encrypted copy per Bcc recipient,
// so that a Bcc recipient never appears among the recipients or keys of
// another copy. Runs on the blocking pool: it reads the store and may run
// gpg.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/mail/mime/writer.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/security/outgoing/outgoing.h"
#include "core/records/account.h"
#include "core/records/security.h"
#include "core/state/db_cell.h"
#include "shim/runtime.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::core::commands::send {

struct BccCopy {
  std::string address;
  mail::mime::OutgoingMessage message;
};

struct SecuredSendPlan {
  // Absent when the message has no To or Cc recipient.
  std::optional<mail::mime::OutgoingMessage> main;
  std::vector<BccCopy> bcc_copies;
  // What is kept as the sent copy when there is no main message.
  std::string message_id;
  std::string sent_bytes;
};

// The store's side of the key lookup: identities and correspondents'
// certificates.
mail::security::outgoing::SmimeKeySource smime_keys_of(storage::CacheDb& db);

// Plans and wraps `raw` for `recipients`. A missing key is the refusal as
// it stands; a failed wrapping becomes "encryption failed: <cause>".
Result<std::string> encrypt_for_recipients(const mail::security::outgoing::SmimeKeySource& keys, std::string_view sender,
                                           std::string_view raw, const std::vector<std::string>& recipients,
                                           records::Scheme scheme, const mail::openpgp::GpgHome& home,
                                           std::int64_t now);

// The whole plan on the calling thread.
Result<SecuredSendPlan> prepare_encrypted_copies(const mail::security::outgoing::SmimeKeySource& keys,
                                                 const records::Account& account, const records::NewEmail& message,
                                                 const mail::mime::OutgoingMessage& built, records::Scheme scheme,
                                                 const mail::openpgp::GpgHome& home, std::int64_t now);

// prepare_encrypted_copies on the blocking pool.
shim::JoinHandle<Result<SecuredSendPlan>> spawn_prepare_secured_send(state::DbCell::DbPtr db,
                                                                     records::Account account,
                                                                     records::NewEmail message,
                                                                     mail::mime::OutgoingMessage built,
                                                                     records::Scheme scheme,
                                                                     mail::openpgp::GpgHome home, std::int64_t now);

}  // namespace kelv::core::commands::send
