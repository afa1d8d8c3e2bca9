#include "app/reader_security/security_details.h"

#include "app/texts/date_texts.h"
#include "app/helpers/folding.h"
#include "app/helpers/trim.h"
#include "app/reader/security_notices.h"
#include "app/texts/catalogue.h"
#include "app/texts/reader_labels.h"

namespace kelv::app::reader_security {

namespace {

using core::records::Scheme;
using core::records::SignatureReason;
using core::records::SignatureStatus;

std::string scheme_label(Scheme scheme) { return scheme == Scheme::Openpgp ? "OpenPGP" : "S/MIME"; }

void add_trimmed(std::vector<DetailRow>& rows, const std::optional<std::string>& value, int kind) {
  if (!value) return;
  const auto t = helpers::trim_whitespace(*value);
  if (!t.empty()) rows.push_back({std::string(t), kind, false});
}

// The explanation sentence's code for a signature reason: the reason itself,
// a malformed signature reads as unreadable, a partial one as the
// partial-signature sentence.
int reason_code(SignatureReason reason) {
  const int r = static_cast<int>(reason);
  if (reason == SignatureReason::Malformed) return 17;
  if (reason == SignatureReason::Partial) return 16;
  return r;
}

bool is_hex_or_space(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ':' || c == ' ' || (c >= 0x09 && c <= 0x0D) ||
         c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool offers_sender_key(const core::records::MailSecurity& security) {
  if (!security.autocrypt) return false;
  if (!security.signature) return true;
  return security.signature->scheme == Scheme::Openpgp && security.signature->reason == SignatureReason::UnknownKey;
}

std::string key_change_text(texts::Lang lang, std::string_view address, std::string_view held,
                            std::string_view fresh) {
  return texts::keyring_conflict_text(lang, address, helpers::group_fingerprint(held), helpers::group_fingerprint(fresh));
}

bool looks_like_fingerprint(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0xF0) { c = b & 0x07; len = 4; }
    else if (b >= 0xE0) { c = b & 0x0F; len = 3; }
    else if (b >= 0xC0) { c = b & 0x1F; len = 2; }
    else if (b >= 0x80) return false;
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_hex_or_space(c)) return false;
    i += len;
    ++count;
  }
  return count >= 16;
}

std::string key_result_text(const KeyProgress& progress) {
  return looks_like_fingerprint(progress.outcome) ? helpers::group_fingerprint(progress.outcome) : progress.outcome;
}

SecurityDetailsContent build_security_details(const core::records::MailDetail& detail, bool decrypted_unprotected,
                                              const std::optional<KeyProgress>& key, texts::Lang lang) {
  SecurityDetailsContent out;
  const auto& security = detail.security;
  if (!security.signature && !security.encryption) return out;
  out.empty = false;
  const auto lang_number = static_cast<std::uint8_t>(lang);

  if (const auto& sig = security.signature) {
    const auto line = reader::signature_line(*sig, lang);
    out.title = line.text;
    out.title_as_notice = true;
    out.level = line.kind == 0 ? ui::SecurityLevel::Good
                : line.kind == 2 ? ui::SecurityLevel::Failure : ui::SecurityLevel::Warning;
    out.reason = reason_code(sig->reason);
    out.partial = sig->partial && sig->reason != SignatureReason::Partial;
    // The standard is the header's, and a partial signature is told by the
    // explanation sentence: the rows hold the signature's own facts only.
    out.scheme = scheme_label(sig->scheme);
    add_trimmed(out.rows, sig->signerName, 2);
    add_trimmed(out.rows, sig->signerEmail, 3);
    if (sig->signedAt) {
      const auto when = texts::format_long_date(sig->signedAt, lang_number);
      if (!when.empty()) out.rows.push_back({when, 4, false});
    }
    add_trimmed(out.rows, sig->issuer, 5);
    if (sig->validFrom && sig->validUntil) {
      out.rows.push_back({texts::validity_period_text(lang, texts::format_long_date(sig->validFrom, lang_number),
                                                      texts::format_long_date(sig->validUntil, lang_number)),
                          6, false});
    }
    add_trimmed(out.rows, sig->serial, 7);
    add_trimmed(out.rows, sig->algorithm, 8);
    if (sig->fingerprint) {
      const auto t = helpers::trim_whitespace(*sig->fingerprint);
      if (!t.empty())
        out.rows.push_back({helpers::group_fingerprint(t), sig->scheme == Scheme::Openpgp ? 10 : 9, true});
    }
    // Only the fingerprint is set in fixed-width digits, and the rows tell
    // the signature alone.
    add_trimmed(out.rows, sig->detail, 11);
  } else {
    const auto& enc = *security.encryption;
    const auto scheme = scheme_label(enc.scheme);
    out.scheme = scheme;
    // Decrypted without protection against tampering: a warning, explained.
    out.title = decrypted_unprotected ? texts::encryption_description(lang, scheme)
                                      : texts::encryption_label(lang, scheme);
    out.level = decrypted_unprotected ? ui::SecurityLevel::Warning : ui::SecurityLevel::Information;
    // The sentence tells who can read it: S/MIME is decrypted on opening
    // with the personal certificate; OpenPGP is decryptable with the GnuPG
    // key here, or not on this device.
    if (decrypted_unprotected) out.reason = 15;
    else if (enc.scheme == Scheme::Openpgp) out.reason = enc.canDecrypt ? 13 : 14;
    else out.reason = 12;
    // The standard and nothing else.
    out.rows.push_back({scheme, 0, false});
  }

  // A key being added or added stays told, also once the message read
  // again with it no longer asks for one.
  const bool tracked = key && key->stage != KeyProgress::Stage::Offered;
  if ((offers_sender_key(security) || tracked) && !(key && key->in_keyring)) {
    const KeyProgress progress = key.value_or(KeyProgress{});
    switch (progress.stage) {
      case KeyProgress::Stage::Offered: out.key_state = ui::SenderKeyState::Offered; break;
      case KeyProgress::Stage::Adding: out.key_state = ui::SenderKeyState::Adding; break;
      case KeyProgress::Stage::Done:
        out.key_state = ui::SenderKeyState::Done;
        out.key_detail = key_result_text(progress);
        break;
    }
    // The question is pending: both keys are there.
    if (progress.held_fingerprint && progress.fresh_fingerprint) {
      out.key_change_pending = true;
      // A message read again may have lost its key header: the question
      // then names no address.
      const std::string address = security.autocrypt ? security.autocrypt->addr : std::string();
      out.key_change_text =
          key_change_text(lang, address, *progress.held_fingerprint, *progress.fresh_fingerprint);
    }
  }
  return out;
}

std::optional<SecurityDetailsContent> standalone_key_question(const core::records::MailDetail& detail,
                                                              const std::optional<KeyProgress>& key, texts::Lang lang) {
  const auto& security = detail.security;
  if (security.signature || security.encryption || !security.autocrypt || !offers_sender_key(security)) return std::nullopt;
  if (!key || !key->held_fingerprint || !key->fresh_fingerprint) return std::nullopt;
  SecurityDetailsContent out;
  out.key_state = ui::SenderKeyState::Offered;
  out.key_change_pending = true;
  out.key_change_text = key_change_text(lang, security.autocrypt->addr, *key->held_fingerprint, *key->fresh_fingerprint);
  return out;
}

}  // namespace kelv::app::reader_security
