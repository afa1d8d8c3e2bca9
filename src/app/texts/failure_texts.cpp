/*
 * Keeps one table that ties each FailureCause to a stable word and a catalogue key, and converts
 * between the three. failure_word writes a cause as prefix and name, and failure_of_word reads it
 * back. failure_part builds on that to put a sentence in place of a recognised word and let other
 * text through. The two joining functions use it for what follows their colon.
 */
#include "app/texts/failure_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

namespace {

// Shared by the writer and the reader, so that what failure_word makes is what failure_of_word
// accepts.
constexpr std::string_view kWordPrefix = "failure:";

struct CauseRow {
  FailureCause cause;
  std::string_view name;
  TextKey key;
};

// Names must be distinct, as the reader takes the first match. A new cause needs a row here, and
// Unexpected must stay last because row_of falls back on the last row.
constexpr CauseRow kCauses[] = {
    {FailureCause::CredentialsRefused, "credentials_refused", TextKey::ErrorTexts_credentials_refused},
    {FailureCause::PasswordMissing, "password_missing", TextKey::ErrorTexts_password_missing},
    {FailureCause::SignInExpired, "sign_in_expired", TextKey::ErrorTexts_sign_in_expired},
    {FailureCause::ServerUnreachable, "server_unreachable", TextKey::ErrorTexts_server_unreachable},
    {FailureCause::HostUnknown, "host_unknown", TextKey::ErrorTexts_host_unknown},
    {FailureCause::TimedOut, "timed_out", TextKey::ErrorTexts_timed_out},
    {FailureCause::CertificateRefused, "certificate_refused", TextKey::ErrorTexts_certificate_refused},
    {FailureCause::SecureConnectionFailed, "secure_connection_failed", TextKey::ErrorTexts_secure_connection_failed},
    {FailureCause::ServerBusy, "server_busy", TextKey::ErrorTexts_server_busy},
    {FailureCause::ServerRefused, "server_refused", TextKey::ErrorTexts_server_refused},
    {FailureCause::RecipientRefused, "recipient_refused", TextKey::ErrorTexts_recipient_refused},
    {FailureCause::ServerUnreadable, "server_unreadable", TextKey::ErrorTexts_server_unreadable},
    {FailureCause::StorageFailed, "storage_failed", TextKey::ErrorTexts_storage_failed},
    {FailureCause::KeyringFailed, "keyring_failed", TextKey::ErrorTexts_keyring_failed},
    {FailureCause::NotFound, "not_found", TextKey::ErrorTexts_not_found},
    {FailureCause::Unexpected, "unexpected", TextKey::ErrorTexts_unexpected},
};

const CauseRow& row_of(FailureCause cause) {
  for (const CauseRow& r : kCauses) {
    if (r.cause == cause) return r;
  }
  // A cause without a row is told as Unexpected, so callers get a valid reference in that case
  // too.
  return kCauses[std::size(kCauses) - 1];
}

}  // namespace

std::string failure_word(FailureCause cause) {
  std::string out(kWordPrefix);
  out.append(row_of(cause).name);
  return out;
}

// The name must match in full: "failure:timed_out" gives TimedOut, while "failure:",
// "failure:timed" and "timed_out" give none.
std::optional<FailureCause> failure_of_word(std::string_view text) {
  if (!text.starts_with(kWordPrefix)) return std::nullopt;
  text.remove_prefix(kWordPrefix.size());
  for (const CauseRow& r : kCauses) {
    if (r.name == text) return r.cause;
  }
  return std::nullopt;
}

std::string_view failure_sentence(Lang lang, FailureCause cause) { return text(row_of(cause).key, lang); }

std::string failure_part(Lang lang, std::string_view text) {
  if (auto cause = failure_of_word(text)) return std::string(failure_sentence(lang, *cause));
  return std::string(text);
}

// An empty part is tested first so that the sentence is not left with a dangling colon;
// label_with_cause has no such test.
std::string sentence_with_cause(Lang lang, std::string_view sentence, std::string_view text) {
  if (text.empty()) return std::string(sentence);
  return colon_join(lang, sentence, failure_part(lang, text));
}

std::string label_with_cause(Lang lang, std::string_view label, std::string_view text) {
  return colon_join(lang, label, failure_part(lang, text));
}

}  // namespace kelv::app::texts
