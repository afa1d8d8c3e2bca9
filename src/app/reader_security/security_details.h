// The content of a message's security details panel: a summary, a status
// level, the reason behind it, the technical rows of the signature or the
// encryption, and the state of the sender's key on offer (Autocrypt) with
// the question asked when another key is already kept for the sender.
// Pure functions of the loaded message and of the key's progress.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/texts/language.h"
#include "app/ui/enums.h"
#include "core/records/message.h"

namespace kelv::app::reader_security {

// Row kinds: 0 standard (the one row of a message that is only encrypted),
// 2 signer, 3 address, 4 signed on, 5 issuer, 6 validity, 7 serial,
// 8 algorithm, 9 certificate fingerprint, 10 key fingerprint, 11 technical
// detail.
struct DetailRow {
  std::string value;
  int kind = 0;
  bool mono = false;
  bool operator==(const DetailRow&) const = default;
};

// Where the sender's offered key stands for one message.
struct KeyProgress {
  enum class Stage { Offered, Adding, Done };
  Stage stage = Stage::Offered;
  // Done: what became of the key.
  std::string outcome;
  // Another key is already kept for the sender: that one and the new one,
  // until the user answers.
  std::optional<std::string> held_fingerprint;
  std::optional<std::string> fresh_fingerprint;
  // The keyring holds this very key already: there is nothing to offer.
  bool in_keyring = false;
  bool question_pending() const { return held_fingerprint && fresh_fingerprint; }
};

struct SecurityDetailsContent {
  // Nothing to show: neither a signature nor an encryption.
  bool empty = true;
  std::string title;
  // Information for an encryption.
  ui::SecurityLevel level = ui::SecurityLevel::Information;
  // The explanation sentence's code, -1 for none.
  int reason = -1;
  bool partial = false;
  bool title_as_notice = false;
  // The standard, "S/MIME" or "OpenPGP": of the signature when there is
  // one, else of the encryption.
  std::string scheme;
  std::vector<DetailRow> rows;
  // None: no key row; Done: what became of it in `key_detail`.
  ui::SenderKeyState key_state = ui::SenderKeyState::None;
  std::string key_detail;
  bool key_change_pending = false;
  std::string key_change_text;
};

// Whether the message offers its sender's key: it brings an Autocrypt key
// and has no signature, or an OpenPGP signature whose key is unknown.
bool offers_sender_key(const core::records::MailSecurity& security);

SecurityDetailsContent build_security_details(const core::records::MailDetail& detail, bool decrypted_unprotected,
                                              const std::optional<KeyProgress>& key, texts::Lang lang);

// The key question alone, for a message with no details of its own
// (nothing signed or encrypted) whose key would replace the one kept for
// its sender: the record the reader asks it from. Nothing when the message
// has details (they ask it) or no question is pending.
std::optional<SecurityDetailsContent> standalone_key_question(const core::records::MailDetail& detail,
                                                              const std::optional<KeyProgress>& key, texts::Lang lang);

// "Another key is already kept for <address>. Current key: … New key: …"
std::string key_change_text(texts::Lang lang, std::string_view address, std::string_view held,
                            std::string_view fresh);

// A text that reads as a key fingerprint: at least 16 characters, all
// upper-case hexadecimal digits, colons or white space.
bool looks_like_fingerprint(std::string_view text);
// What a finished key check left, as the key line shows it: a fingerprint
// in groups of four, any other text as it is.
std::string key_result_text(const KeyProgress& progress);

}  // namespace kelv::app::reader_security
