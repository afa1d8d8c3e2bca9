/*
 * Takes an encrypted message through gpg, or S/MIME content already decrypted elsewhere, to a
 * DecryptedMessage. Both ways meet in the middle: rebuild_decrypted_entity wraps the plaintext as
 * a small mail, and parse_decrypted_entity reads that mail and checks its inner signature. Each
 * entry point then sets tamper_protected by its own rule. Buffers that hold plaintext are wiped as
 * soon as the next step has used them, on failure too. When gpg fails, its status lines are sorted
 * into a DecryptFailure, which gives the text for the user.
 */
#include "core/mail/openpgp/decrypt.h"

#include <charconv>
#include <ctime>
#include <system_error>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/signature_result.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::openpgp {

base::texts::CodedText gpg_not_installed_text() { return base::texts::CoreText::Openpgp_gnupg_gpg_is_not_installed_install; }

base::texts::CodedText decrypt_failure_text(DecryptFailure f) {
  using base::texts::CoreText;
  // There is no default case, so a compiler that checks switches can point out a new enumerator
  // without a text. Other leaves the switch for the general text below.
  switch (f) {
    case DecryptFailure::Tampered: return CoreText::Openpgp_this_encrypted_message_was_tampered_with;
    case DecryptFailure::NoSecretKey: return CoreText::Openpgp_this_message_is_encrypted_for_a;
    case DecryptFailure::BadPassphrase: return CoreText::Openpgp_wrong_passphrase_the_message_was_not;
    case DecryptFailure::PassphraseTimedOut: return CoreText::Openpgp_the_passphrase_was_not_entered_in;
    case DecryptFailure::TimedOut: return CoreText::Openpgp_gnupg_did_not_answer_in_time;
    case DecryptFailure::Cancelled: return CoreText::Openpgp_decryption_cancelled_the_passphrase_prompt_w;
    case DecryptFailure::NotInstalled: return gpg_not_installed_text();
    case DecryptFailure::Other:
      break;
  }
  return CoreText::Openpgp_decryption_failed;
}

// Judged from the status lines alone: gpg's human-readable output may quote
// names and file names taken from the message.
namespace {

// "ERROR <location> <code>": libgpg-error's code is the low 16 bits of the
// number, whatever component raised it (the agent, for a key's passphrase).
constexpr std::uint32_t kGpgErrBadPassphrase = 11;

// The prompt closed by the user: "Operation cancelled" and "Operation
// fully cancelled".
constexpr std::uint32_t kGpgErrCanceled = 99;
constexpr std::uint32_t kGpgErrFullyCanceled = 198;

std::optional<std::uint32_t> error_code(const std::vector<std::string_view>& words) {
  if (words.size() < 3 || words[0] != "ERROR") return std::nullopt;
  std::uint32_t code = 0;
  const auto w = words[2];
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), code);
  // The whole word must be a number: one with trailing characters or too large for 32 bits gives
  // no code.
  if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  // For example 67108875 is 0x0400000B; the mask drops the source in the high bits and leaves 11,
  // the bad passphrase code.
  return code & 0xFFFFu;
}

bool is_bad_passphrase_error(const std::vector<std::string_view>& words) {
  return error_code(words) == kGpgErrBadPassphrase;
}

bool is_cancel_error(const std::vector<std::string_view>& words) {
  const auto code = error_code(words);
  // An empty optional equals neither constant, so a line without a readable code is no
  // cancellation.
  return code == kGpgErrCanceled || code == kGpgErrFullyCanceled;
}

}  // namespace

// A message for several recipients gives NO_SECKEY for each key the user
// lacks even when the passphrase of the one they have was wrong: the
// passphrase is the thing to tell them. gpg says it with BAD_PASSPHRASE, or,
// when the agent gave up asking, with an ERROR line carrying that code.
DecryptFailure classify_decrypt_failure(std::string_view status) {
  bool no_seckey = false;
  bool bad_passphrase = false;
  bool cancelled = false;
  for (const auto& w : status_lines(status)) {
    // Tampering is returned at once and outranks the rest. The other signs are only collected,
    // because their order in the status must not decide which one is reported.
    if (w[0] == "BADMDC") return DecryptFailure::Tampered;
    if (w[0] == "NO_SECKEY") no_seckey = true;
    if (w[0] == "BAD_PASSPHRASE" || is_bad_passphrase_error(w)) bad_passphrase = true;
    if (is_cancel_error(w)) cancelled = true;
  }
  // A closed prompt leaves NO_SECKEY behind for the key it asked about: the
  // key is there, the user said no.
  if (cancelled) return DecryptFailure::Cancelled;
  if (bad_passphrase) return DecryptFailure::BadPassphrase;
  return no_seckey ? DecryptFailure::NoSecretKey : DecryptFailure::Other;
}

DecryptFailure classify_decrypt_failure(const GpgError& e) {
  if (e.not_installed) return DecryptFailure::NotInstalled;
  // Only a run that ended by itself is judged by its full status. After a timeout the status is
  // cut short, so it is searched just for signs that a passphrase was asked for.
  if (!e.timed_out) return classify_decrypt_failure(e.status);
  for (const auto& w : status_lines(e.status)) {
    if (w[0] == "PINENTRY_LAUNCHED" || w[0] == "NEED_PASSPHRASE" || w[0] == "NEED_PASSPHRASE_SYM") {
      return DecryptFailure::PassphraseTimedOut;
    }
  }
  return DecryptFailure::TimedOut;
}

// Only the content headers of the plaintext survive, and From is built from the sender passed in,
// so a From or Subject inside the encrypted part has no effect. Without a sender the line is
// "From: <>". The result holds plaintext, and the caller has to wipe it.
std::string rebuild_decrypted_entity(std::string_view plaintext, const std::optional<std::string>& sender,
                                     bool as_inline) {
  std::string from;
  if (sender) {
    for (char c : *sender) {
      const auto u = static_cast<unsigned char>(c);
      // These characters could end the header line or the address, or start a second address. A
      // sender of "a>\r\nTo: b" comes out as "aTo: b", still on the one line.
      if (u < 32 || u == 127 || c == ',' || c == ';' || c == '<' || c == '>') continue;
      from.push_back(c);
    }
    // The C1 controls U+0080..U+009F are two octets in UTF-8 (C2 80..C2 9F).
    std::string cleaned;
    // Runs after the first filter, so a C2 and an 85 that were kept apart by a dropped comma are
    // seen here as a pair.
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (static_cast<unsigned char>(from[i]) == 0xC2 && i + 1 < from.size() &&
          static_cast<unsigned char>(from[i + 1]) >= 0x80 && static_cast<unsigned char>(from[i + 1]) <= 0x9F) {
        ++i;
        continue;
      }
      cleaned.push_back(from[i]);
    }
    from = std::move(cleaned);
  }
  std::string out = "From: <" + from + ">\r\n";
  // Inline plaintext is all body: even if it begins with lines that look like headers, they are
  // shown as text and not obeyed.
  if (as_inline) {
    out += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    out.append(plaintext);
    return out;
  }
  std::size_t pos = 0;
  std::size_t body_at = 0;
  bool keeping = false;
  bool ended = false;
  std::string kept;
  bool first = true;
  // Walks the header lines until the body is found. From "Subject: x", "Content-Type:
  // text/plain;", " charset=utf-8", an empty line and "Hi", the two content lines are kept and the
  // body is "Hi".
  while (pos < plaintext.size()) {
    std::size_t nl = plaintext.find('\n', pos);
    std::size_t next = nl == std::string_view::npos ? plaintext.size() : nl + 1;
    std::string_view line = plaintext.substr(pos, (nl == std::string_view::npos ? plaintext.size() : nl) - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      body_at = next;
      ended = true;
      break;
    }
    // A folded line shares the fate of the header it continues. Before any header there is nothing
    // to continue, so the body starts at this line.
    if (line[0] == ' ' || line[0] == '\t') {
      if (first) {
        body_at = pos;
        ended = true;
        break;
      }
      if (keeping) {
        kept.append(line);
        kept += "\r\n";
      }
      pos = next;
      continue;
    }
    std::size_t colon = line.find(':');
    bool name_ok = colon != std::string_view::npos && colon > 0;
    if (name_ok) {
      for (char c : line.substr(0, colon)) {
        // Also refuses bytes above 127, whether char is signed or not, and a blank before the
        // colon.
        if (c < '!' || c > '~') name_ok = false;
      }
    }
    // A line that is no header starts the body and is itself part of it, so plaintext without
    // headers loses nothing.
    if (!name_ok) {
      body_at = pos;
      ended = true;
      break;
    }
    const std::string name = ascii_lower(line.substr(0, colon));
    keeping = name.starts_with("content-") || name == "mime-version";
    if (keeping) {
      kept.append(line);
      kept += "\r\n";
    }
    first = false;
    pos = next;
  }
  // The plaintext ran out without an empty line: it was all headers, and the body is empty.
  if (!ended) body_at = plaintext.size();
  out += kept;
  out += "\r\n";
  out.append(plaintext.substr(body_at));
  wipe(kept);
  return out;
}

std::expected<DecryptedMessage, std::string> parse_decrypted_entity(std::string_view rebuilt,
                                                                    const std::optional<std::string>& sender,
                                                                    const SecurityContext* ctx) {
  auto outer = mime::parse_message(rebuilt);
  if (!outer) return std::unexpected(outer.error().detail());
  SecurityAnalysis analysis =
      ctx ? analyse_security(rebuilt, sender, *ctx) : message_security(rebuilt, sender);
  // Bodies and attachments come from the signed content when the entity is
  // a signed one that reads, as for a message opened in the reader.
  std::shared_ptr<const mime::ParsedMessage> inner;
  // If the signed content does not parse, inner stays null and the outer entity is shown instead.
  if (analysis.inner_content) {
    if (auto p = mime::parse_message(*analysis.inner_content)) inner = std::move(*p);
    wipe(*analysis.inner_content);
  }
  auto contents = mime::extract_contents(inner ? *inner : **outer, true);
  DecryptedMessage d;
  d.body_text = std::move(contents.text).value_or("");
  d.body_html = std::move(contents.html);
  d.attachments = std::move(contents.attachments);
  if (analysis.security) d.signature = std::move(analysis.security->signature);
  return d;
}

bool smime_tamper_protected(bool authenticated, const std::optional<SignatureCheck>& inner) {
  if (authenticated) return true;
  // A partial signature leaves some of the content uncovered, so it cannot vouch for the whole.
  if (!inner || inner->partial) return false;
  if (inner->status == SignatureStatus::Verified) return true;
  if (inner->status != SignatureStatus::Unverifiable) return false;
  // In the listed cases only the trust in the signer is missing. Any other reason, including one
  // added later, counts as unprotected until it is listed here.
  switch (inner->reason) {
    case SignatureReason::UnknownIssuer:
    case SignatureReason::UntrustedCert:
    case SignatureReason::Expired:
    case SignatureReason::Revoked:
    case SignatureReason::AddressMismatch:
    case SignatureReason::UntrustedKey:
      return true;
    default:
      return false;
  }
}

std::expected<DecryptedMessage, std::string> finish_smime_decryption(std::string content, bool authenticated,
                                                                     const std::optional<std::string>& sender,
                                                                     const SecurityContext* ctx) {
  std::string rebuilt = rebuild_decrypted_entity(content, sender, false);
  wipe(content);
  auto parsed = parse_decrypted_entity(rebuilt, sender, ctx);
  // Wiped before the result is tested, so a failed parse leaves no plaintext behind either.
  wipe(rebuilt);
  if (!parsed) return std::unexpected(parsed.error());
  // Has to follow the parse, which is what finds the inner signature.
  parsed->tamper_protected = smime_tamper_protected(authenticated, parsed->signature);
  return std::move(*parsed);
}

Result<DecryptedMessage> decrypt_openpgp_message(const GpgHome& home, std::string_view encrypted, bool as_inline,
                                                 const std::optional<std::string>& sender) {
  auto run = gpg_decrypt(home, encrypted);
  if (!run) return fail(CoreError::message(decrypt_failure_text(classify_decrypt_failure(run.error()))));
  auto outer = openpgp_check_from_status(run->status, run->signer_listing, sender);
  std::string rebuilt = rebuild_decrypted_entity(run->plaintext, sender, as_inline);
  wipe(run->plaintext);
  SecurityContext ctx = default_security_context(static_cast<std::int64_t>(std::time(nullptr)));
  // The verifier owns a copy of home, so inner signatures are checked against the same keyring
  // that decrypted the message.
  ctx.openpgp_verifier = [home](std::string_view data, std::string_view sig) {
    return gpg_verify_detached(home, data, sig);
  };
  auto parsed = parse_decrypted_entity(rebuilt, sender, &ctx);
  wipe(rebuilt);
  if (!parsed) return fail(CoreError::message(std::move(parsed.error())));
  // A signature inside the decrypted entity wins; the one gpg reported while decrypting is used
  // only when there is none.
  if (!parsed->signature) parsed->signature = std::move(outer);
  // gpg_decrypt has already turned down a run that reported a failed integrity check, or neither
  // MDC nor AEAD.
  parsed->tamper_protected = true;
  return std::move(*parsed);
}

}  // namespace kelv::core::mail::openpgp
