// Adding a sender's Autocrypt key, offered by an opened message, to the
// user's gpg keyring: only from a sender the user's own provider
// authenticated (DMARC), only a single public key whose user ids are all at
// the sender's address, never over another key already held for the sender
// unless the user named the new one, and never anything but public-key
// material (no secret key reaches the keyring from a mail).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/records/message.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::secure {

struct Imported {
  std::string fingerprint;
  bool operator==(const Imported&) const = default;
};
struct Refused {
  mail::openpgp::AutocryptRefusal code;
  bool operator==(const Refused&) const = default;
};
struct Conflict {
  std::string held, fresh;
  bool operator==(const Conflict&) const = default;
};
struct AutocryptFailed {
  base::texts::CodedText text;  // rendered where it is shown
  bool not_installed = false;  // there is no gpg program to add it with
  bool operator==(const AutocryptFailed&) const = default;
};

using AutocryptImportOutcome = std::variant<Imported, Refused, Conflict, AutocryptFailed>;

// Packets a transferable public key may hold: public key and subkey, user
// id, user attribute, signature.
bool only_public_key_packets(std::string_view key_bytes);

// Blocks (gpg runs).
AutocryptImportOutcome autocrypt_import_job(const mail::openpgp::GpgHome& home, std::string_view key_bytes,
                                            std::string_view sender,
                                            const std::optional<std::string>& named_fingerprint,
                                            const std::optional<records::AuthResults>& results);

struct AutocryptImportAnswer {
  AutocryptImportOutcome outcome;
  std::optional<records::MailDetail> reparsed;  // with Imported, when asked
};

struct AutocryptImportOptions {
  mail::openpgp::GpgHome gpg_home;           // the user's keyring unless set
  mail::imap::CredentialSource credentials;  // the stored secret unless set
  std::optional<mail::imap::ImapTarget> imap_target;
};

// The text shown for a refusal.
base::texts::CodedText autocrypt_refusal_text(mail::openpgp::AutocryptRefusal code);

// With `reparse`, an imported key reads the message again (its new reading
// is in the answer) and then the sender's other stored signed messages of
// the account, so that no verdict made without the key stays stored.
boost::asio::awaitable<Result<AutocryptImportAnswer>> import_autocrypt_key(
    const state::AppState& app, std::string account_id, std::string folder, std::uint32_t uid,
    std::optional<std::string> named_fingerprint, bool reparse, AutocryptImportOptions options = {});

}  // namespace kelv::core::commands::secure
