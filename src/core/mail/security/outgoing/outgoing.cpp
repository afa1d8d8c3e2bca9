/*
 * Decides how an outgoing message is encrypted and then wraps it. plan_outgoing_encryption gathers
 * keys for the recipients and the sender into either an OpenPGP or an S/MIME plan, or fails naming
 * an address without a key. wrap_outgoing_message takes that plan and splits the raw message into
 * outer headers, which stay readable, and an inner MIME part. The inner part is signed if the
 * S/MIME plan has a signer, then encrypted and set under new content headers.
 */
#include "core/mail/security/outgoing/outgoing.h"

#include <algorithm>

#include "core/mail/mime/encode.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/security/address.h"
#include "core/mail/security/certificate.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::security::outgoing {

namespace {

using openpgp::wipe;

ByteView view_of(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

bool certificate_names(ByteView der, std::string_view normalized_address) {
  auto parsed = parse_certificate(der);
  if (!parsed) return false;
  return std::ranges::any_of(parsed->emails, [&](const std::string& e) {
    // The certificate's addresses are normalised here; the address passed in must already be.
    return ascii_lower(trim_white_space(e)) == normalized_address;
  });
}

template <class T>
void sort_unique(std::vector<T>& v) {
  // std::unique removes only neighbouring duplicates, so the sort has to come first.
  std::ranges::sort(v);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Every CR LF to LF, then every LF to CR LF, ending with CR LF.
std::string uniform_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR is dropped because the LF after it writes its own; a CR without LF is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  if (!out.ends_with("\r\n")) out += "\r\n";
  return out;
}

}  // namespace

CoreError no_encryption_key(std::string_view address) {
  return CoreError::message(base::texts::coded(base::texts::CoreText::SecurityOutgoing_no_encryption_key_for_message_not, address));
}

std::vector<std::string> normalize_recipients(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) {
    auto a = normalize_email_address(t);
    // Entries without an @ are skipped without an error. Duplicates are compared after normalising
    // and the first one keeps its place.
    if (a.find('@') == std::string::npos || std::ranges::find(out, a) != out.end()) continue;
    out.push_back(std::move(a));
  }
  return out;
}

std::optional<std::vector<std::string>> openpgp_recipient_fingerprints(const openpgp::GpgHome& home,
                                                                       const std::vector<std::string>& recipients,
                                                                       std::string_view sender) {
  std::vector<std::string> out;
  for (const auto& r : recipients) {
    auto fp = openpgp::gpg_find_key(home, normalize_email_address(r), false);
    // One recipient without a key fails the whole list, as that person could not read the message.
    // A missing key of the sender's own is merely left out.
    if (!fp) return std::nullopt;
    out.push_back(std::move(*fp));
  }
  if (auto own = openpgp::gpg_find_key(home, normalize_email_address(sender), true)) out.push_back(std::move(*own));
  sort_unique(out);
  return out;
}

std::optional<Bytes> own_encryption_certificate(const std::vector<SmimeIdentity>& identities,
                                                std::string_view sender, std::int64_t now) {
  const auto address = normalize_email_address(sender);
  const SmimeIdentity* first = nullptr;
  // An identity that can encrypt and names the sender wins at once, wherever it stands in the
  // list. Otherwise the first one that can encrypt is used, even if it names another address.
  for (const auto& id : identities) {
    if (!certificate_can_encrypt(id.cert, now)) continue;
    if (certificate_names(id.cert, address)) return id.cert;
    if (!first) first = &id;
  }
  if (first) return first->cert;
  return std::nullopt;
}

std::optional<SmimeIdentity> signing_identity_for(const std::vector<SmimeIdentity>& identities,
                                                  std::string_view sender, std::int64_t now) {
  // There is no fallback to another identity here, unlike for encryption: the certificate must
  // pass the signing test for this very address.
  const auto address = normalize_email_address(sender);
  for (const auto& id : identities)
    if (certificate_can_sign_as(id.cert, address, now)) return id;
  return std::nullopt;
}

Result<std::optional<Bytes>> recipient_certificate(const std::vector<SmimeIdentity>& identities,
                                                   const PeerCertLookup& peers, std::string_view sender,
                                                   std::string_view recipient, std::int64_t now) {
  // Mail to oneself uses the own certificate and needs no peer lookup; without a usable one the
  // lookup still gets its turn.
  if (normalize_email_address(recipient) == normalize_email_address(sender))
    if (auto own = own_encryption_certificate(identities, sender, now)) return own;
  return peers(recipient, now);
}

Result<EncryptionPlan> plan_outgoing_encryption(const SmimeKeySource& keys, std::string_view sender,
                                                const std::vector<std::string>& recipient_texts, bool openpgp,
                                                const openpgp::GpgHome& home, std::int64_t now) {
  const auto recipients = normalize_recipients(recipient_texts);
  if (openpgp) {
    // The list is empty only when there are no recipients and the sender has no key either; that
    // case falls through to the error for the sender.
    if (auto fps = openpgp_recipient_fingerprints(home, recipients, sender); fps && !fps->empty())
      return OpenPgp{std::move(*fps)};
    // The failed list does not say which address was at fault, so the recipients are looked up
    // again to name the first one without a key.
    for (const auto& r : recipients)
      if (!openpgp::gpg_find_public_key(home, r)) return fail(no_encryption_key(r));
    return fail(no_encryption_key(sender));
  }
  auto identities = keys.identities();
  if (!identities) return fail(std::move(identities.error()));
  Smime plan;
  for (const auto& r : recipients) {
    auto cert = recipient_certificate(*identities, keys.peer_certificate, sender, r, now);
    if (!cert) return fail(std::move(cert.error()));
    auto& found = *cert;
    // A lookup that failed was returned above as its own error; here it worked but found no
    // certificate.
    if (!found) return fail(no_encryption_key(r));
    plan.certificates.push_back(std::move(*found));
  }
  // Adding the own certificate lets the sender open the sent copy. Having none is no error as long
  // as a recipient has one.
  if (auto own = own_encryption_certificate(*identities, sender, now)) plan.certificates.push_back(std::move(*own));
  // The sender may also be a recipient, and the same certificate would then be listed twice.
  sort_unique(plan.certificates);
  if (plan.certificates.empty()) return fail(no_encryption_key(sender));
  // The signer may stay empty, in which case the message is encrypted without a signature.
  plan.signer = signing_identity_for(*identities, sender, now);
  return plan;
}

// Headers whose name starts with content- describe the body and move inside with it; the others
// stay outside. "Subject: x", "Content-Type: text/html", a blank line and "hi" give the first line
// as outer, and the second, the blank line and "hi" as inner.
std::pair<std::string, std::string> split_for_wrapping(std::string_view raw) {
  std::string_view head, body;
  // A message starting with a line break has no headers, so the rest is body.
  if (raw.starts_with("\r\n")) {
    body = raw.substr(2);
  } else if (raw.starts_with("\n")) {
    body = raw.substr(1);
  } else {
    std::size_t end = std::string_view::npos;
    // The header ends at the first LF followed directly by another line break. Both line endings
    // are tested each time, so mixed ones work.
    for (std::size_t i = raw.find('\n'); i != std::string_view::npos; i = raw.find('\n', i + 1)) {
      const auto rest = raw.substr(i + 1);
      if (rest.starts_with("\r\n")) {
        end = i + 1;
        body = rest.substr(2);
        break;
      }
      if (rest.starts_with("\n")) {
        end = i + 1;
        body = rest.substr(1);
        break;
      }
    }
    // Without a blank line the whole text counts as headers and the body stays empty.
    head = end == std::string_view::npos ? raw : raw.substr(0, end);
  }
  std::string outer, inner;
  bool last_inner = false;
  while (!head.empty()) {
    const auto nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head = nl == std::string_view::npos ? std::string_view{} : head.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    // A line starting with a space or tab continues the header before it and must follow it to the
    // same side.
    if (line[0] != ' ' && line[0] != '\t') {
      const auto name = ascii_lower(line.substr(0, line.find(':')));
      last_inner = name.size() >= 8 && name.starts_with("content-");
    }
    std::string& side = last_inner ? inner : outer;
    side += line;
    side += "\r\n";
  }
  // With no content headers to move, the inner part states MIME's default type explicitly.
  if (inner.empty()) inner = "Content-Type: text/plain; charset=us-ascii\r\n";
  inner += "\r\n";
  inner += body;
  return {std::move(outer), std::move(inner)};
}

std::expected<std::string, std::string> wrap_outgoing_message(std::string_view raw, const EncryptionPlan& plan,
                                                              const openpgp::GpgHome& home, std::int64_t now) {
  auto [outer, inner] = split_for_wrapping(raw);
  if (const auto* smime = std::get_if<Smime>(&plan)) {
    if (smime->signer) {
      // Signing comes before encryption, so the signature is hidden inside the envelope.
      auto signed_part = sign_mime_part(view_of(inner), *smime->signer, now);
      // The plaintext is wiped before the result is checked, so the error return leaves no copy in
      // this buffer either.
      wipe(inner);
      if (!signed_part) return std::unexpected(std::string(smime_write_error_text(signed_part.error())));
      inner = std::move(*signed_part);
    }
    auto der = build_enveloped_data(view_of(inner), smime->certificates);
    wipe(inner);
    if (!der) return std::unexpected(std::string(smime_write_error_text(der.error())));
    static constexpr std::string_view kHeaders =
        "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n\r\n";
    std::string body = base64_crlf_lines(*der);
    // The binary form is dropped before the output is reserved, to keep fewer large copies in
    // memory at once.
    der->clear();
    der->shrink_to_fit();
    std::string out;
    out.reserve(outer.size() + kHeaders.size() + body.size());
    // The outer headers end in CR LF with no blank line, so the new content headers continue the
    // same block and their final empty line closes it.
    out += outer;
    out += kHeaders;
    out += body;
    return out;
  }
  const auto& pgp = std::get<OpenPgp>(plan);
  // Line endings are made uniform before encryption, because the text can no longer be changed
  // afterwards.
  std::string canonical = openpgp::canonicalize_crlf(inner);
  wipe(inner);
  auto armored = openpgp::gpg_encrypt(home, canonical, pgp.fingerprints);
  wipe(canonical);
  if (!armored) return std::unexpected(armored.error().text);
  // The boundary is random for each message. The delimiter lines put two more hyphens before it,
  // and the closing one adds two after it.
  const std::string b = "----kelvaran-pgp-" + mime::random_uuid_hex(false);
  std::string out = std::move(outer);
  out += "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\";\r\n";
  out += " boundary=\"" + b + "\"\r\n\r\n";
  out += "This is an OpenPGP/MIME encrypted message (RFC 3156).\r\n";
  out += "--" + b + "\r\n";
  // The short version part has to precede the encrypted data, since readers of multipart/encrypted
  // go by this order.
  out +=
      "Content-Type: application/pgp-encrypted\r\n"
      "Content-Description: PGP/MIME version identification\r\n\r\n"
      "Version: 1\r\n\r\n";
  out += "--" + b + "\r\n";
  out +=
      "Content-Type: application/octet-stream; name=\"encrypted.asc\"\r\n"
      "Content-Description: OpenPGP encrypted message\r\n"
      "Content-Disposition: inline; filename=\"encrypted.asc\"\r\n\r\n";
  // The armoured text must end in CR LF so that the closing delimiter starts on a line of its own.
  out += uniform_crlf(*armored);
  out += "--" + b + "--\r\n";
  return out;
}

}  // namespace kelv::core::mail::security::outgoing
