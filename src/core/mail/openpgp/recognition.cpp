/*
 * Turns a raw message and its sender into an optional MailSecurity: a signature check, encryption
 * facts and an Autocrypt key. message_security looks for marker strings first and only then has
 * analyse_security parse the structure, with a context carrying the gpg verifier, the S/MIME hooks
 * and the time. The top-level content type picks one branch, and signatures are checked on the
 * way, directly or inside a list wrapper. complete_message_security runs later, once attachments
 * and text are known, and adds what depends on them. The default hooks are shared across calls and
 * held under a mutex.
 */
#include "core/mail/openpgp/recognition.h"

#include <mutex>

#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/signature_result.h"
#include "core/mail/openpgp/smime_bridge.h"
#include "base/text/header_text.h"

namespace kelv::core::mail::openpgp {
namespace {

// Multipart levels find_nested_signature opens, counting the message's own: at 3, the signed part
// may sit below at most two further wrappers.
constexpr int kNestedDepth = 3;
constexpr std::size_t kNestedMaxParts = 16;

std::mutex g_hooks_mutex;
// An empty verify member marks the hooks as unset.
SmimeHooks g_hooks;

// Of repeated Content-Type headers the first counts.
ContentType first_content_type(std::string_view header_block) {
  auto v = header_values(header_block, "content-type");
  return parse_content_type(v.empty() ? std::string_view() : std::string_view(v.front()));
}

SignatureCheck smime_no_verifier() {
  SignatureCheck c;
  c.scheme = Scheme::Smime;
  c.status = SignatureStatus::Unverifiable;
  c.reason = SignatureReason::NoVerifier;
  return c;
}

}  // namespace

// Contexts built earlier keep the hooks they copied. Passing hooks without verify brings the
// system's hooks back.
void set_default_smime_hooks(SmimeHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  g_hooks = std::move(hooks);
}

// The copy is made under the lock, which is released before system_smime_hooks runs. Only verify
// is tested: a set that fills just the other hooks is passed over as a whole.
SmimeHooks default_smime_hooks() {
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_hooks.verify) return g_hooks;
  }
  return system_smime_hooks();
}

SecurityContext default_security_context(std::int64_t now) {
  SecurityContext ctx;
  // The composed status line is parsed like real gpg output, and openpgp_signature_check turns
  // NO_PUBKEY into UnknownKey. The shortcut needs a definite no from the keyring; if the lookup
  // gives no answer, gpg is run.
  ctx.openpgp_verifier = [](std::string_view data, std::string_view sig) -> GpgResult<GpgVerifyOutput> {
    // A plain signature by a key the keyring lacks gets gpg's own answer,
    // "no public key", without a gpg process per message: list mail signed
    // by strangers is most of the signed mail a download brings.
    if (auto issuer = plain_signature_issuer(sig))
      if (auto held = gpg_holds_key_id(std::nullopt, *issuer); held && !*held)
        return GpgVerifyOutput{"[GNUPG:] NO_PUBKEY " + *issuer + "\n", {}};
    return gpg_verify_detached(std::nullopt, data, sig);
  };
  ctx.smime = default_smime_hooks();
  ctx.now = now;
  return ctx;
}

// Packets of another tag or version, or too short for their id, are skipped singly, so the
// remaining ids still come out, in packet order and with duplicates kept.
std::vector<std::string> openpgp_recipients(std::string_view binary) {
  std::vector<std::string> out;
  for (const auto& p : openpgp_packets(binary)) {
    if (p.tag != 1 || p.body.empty()) continue;
    const auto version = static_cast<std::uint8_t>(p.body[0]);
    std::string_view id;
    if (version == 3) {
      if (p.body.size() < 9) continue;
      id = p.body.substr(1, 8);
    } else if (version == 6) {
      if (p.body.size() < 2) continue;
      const auto len = static_cast<std::uint8_t>(p.body[1]);
      // len counts the key-version octet and the fingerprint. With len 33 the body needs at least
      // 35 octets and the id is the 32 octets from offset 3.
      if (len == 0 || len == 1 || p.body.size() < 2 + static_cast<std::size_t>(len)) continue;
      id = p.body.substr(3, len - 1);  // after the key-version octet
    } else {
      continue;
    }
    // OpenPGP hides a recipient by writing a key id of zeros, which names no key.
    if (id.find_first_not_of('\0') == std::string_view::npos) continue;
    out.push_back(hex_upper(id));
  }
  return out;
}

// None means no boundary, fewer than two parts or a protocol not handled here. A handled protocol
// yields a check even when nothing can verify it.
std::optional<SignatureCheck> verify_multipart_signed(const ContentType& ct, std::string_view body,
                                                      const std::optional<std::string>& sender,
                                                      const SecurityContext& ctx, std::optional<std::string>* certificate) {
  const std::string protocol = ascii_lower(content_type_param(ct, "protocol").value_or(""));
  auto boundary = content_type_param(ct, "boundary");
  if (!boundary) return std::nullopt;
  auto parts = split_multipart_body(body, *boundary);
  if (parts.size() < 2) return std::nullopt;
  auto [sig_head, sig_body] = split_header_body(parts[1]);
  const std::string signature = decode_transfer_encoding(sig_head, sig_body);
  // Passed on with its own headers and still transfer-encoded, because multipart/signed covers the
  // part in exactly that form.
  const std::string_view signed_content = parts[0];

  if (protocol == "application/pgp-signature") {
    auto binary = dearmor(signature);
    auto packet = read_signature_packet(binary ? std::string_view(*binary) : std::string_view(signature));
    // PGP/MIME signatures are computed over CRLF line ends, so content held with bare LF would
    // otherwise fail as a bad signature.
    const std::string canonical = canonicalize_crlf(signed_content);
    GpgResult<GpgVerifyOutput> run = ctx.openpgp_verifier
                                         ? ctx.openpgp_verifier(canonical, signature)
                                         : std::unexpected(GpgError{"gpg absent", {}, true, false});
    if (run) return openpgp_signature_check(run->status, run->signer_listing, packet, sender);
    // The empty status still lets the packet fill in fingerprint, time and algorithm. It also
    // yields Malformed, so status and reason are replaced afterwards.
    auto check = openpgp_signature_check("", "", packet, sender);
    check.status = SignatureStatus::Unverifiable;
    check.reason = SignatureReason::NoVerifier;
    return check;
  }
  if (protocol == "application/pkcs7-signature" || protocol == "application/x-pkcs7-signature") {
    if (!ctx.smime.verify) return smime_no_verifier();
    auto v = ctx.smime.verify(signed_content, signature, sender, ctx.now);
    if (certificate) *certificate = std::move(v.certificate);
    return std::move(v.check);
  }
  return std::nullopt;
}

// Follows first parts only, and the parts after them must be plain text. A multipart/mixed of
// multipart/signed and a text/plain footer is checked; with a text/html footer the result is none.
std::optional<SignatureCheck> find_nested_signature(const ContentType& ct, std::string_view body,
                                                    const std::optional<std::string>& sender,
                                                    const SecurityContext& ctx, int depth) {
  if (depth <= 0 || ct.params.empty()) return std::nullopt;
  auto boundary = content_type_param(ct, "boundary");
  if (!boundary) return std::nullopt;
  auto parts = split_multipart_body(body, *boundary);
  if (parts.empty() || parts.size() > kNestedMaxParts) return std::nullopt;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto [head, _] = split_header_body(parts[i]);
    auto v = header_values(head, "content-type");
    std::string value = v.empty() ? std::string() : std::string(trim(v.front()));
    // MIME's default type, so a footer without a Content-Type header passes.
    if (value.empty()) value = "text/plain";
    if (parse_content_type(value).mime_type != "text/plain") return std::nullopt;
  }
  auto [head, first_body] = split_header_body(parts[0]);
  auto v = header_values(head, "content-type");
  if (v.empty()) return std::nullopt;
  ContentType inner = parse_content_type(v.front());
  // No certificate is requested: analyse_security keeps one only for a verified signature, and it
  // downgrades nested ones.
  if (inner.mime_type == "multipart/signed") return verify_multipart_signed(inner, first_body, sender, ctx);
  if (inner.mime_type.starts_with("multipart/")) {
    return find_nested_signature(inner, first_body, sender, ctx, depth - 1);
  }
  return std::nullopt;
}

SecurityAnalysis message_security(std::string_view raw, const std::optional<std::string>& sender) {
  auto [head, _] = split_header_body(raw);
  // The markers are ASCII: compared in place, in any case, without a copy.
  const auto has = [&](std::string_view s) { return base::text::ascii_icontains(head, s); };
  // The first header has no line feed before it, so "autocrypt:" is also compared with the first
  // ten characters. A nested multipart/signed is named only in the body, so for multiparts the
  // whole message is searched; the marker is 16 characters long, so shorter input cannot hold it.
  const bool analyse = has("multipart/signed") || has("multipart/encrypted") || has("pkcs7-mime") ||
                       has("\nautocrypt:") || base::text::ascii_iequals(head.substr(0, 10), "autocrypt:") || has(".p7m") ||
                       (has("multipart/") && raw.size() >= 16 && base::text::ascii_icontains(raw, "multipart/signed"));
  if (!analyse) return {};
  return analyse_security(raw, sender, default_security_context(static_cast<std::int64_t>(std::time(nullptr))));
}

SecurityAnalysis analyse_security(std::string_view raw, const std::optional<std::string>& sender,
                                  const SecurityContext& ctx) {
  auto [head, body] = split_header_body(raw);
  const ContentType ct = first_content_type(head);
  SecurityAnalysis out;
  std::optional<SignatureCheck> signature;
  std::optional<Encryption> encryption;
  std::optional<AutocryptKey> autocrypt;
  std::optional<std::string> signer_certificate;
  const std::string& type = ct.mime_type;

  const bool pgp_mime = type == "multipart/encrypted" &&
                        iequals(content_type_param(ct, "protocol").value_or(""), "application/pgp-encrypted");
  if (type == "multipart/signed") {
    signature = verify_multipart_signed(ct, body, sender, ctx, &signer_certificate);
  } else if (pgp_mime) {
    Encryption e;
    e.scheme = Scheme::Openpgp;
    e.canDecrypt = true;
    if (auto boundary = content_type_param(ct, "boundary")) {
      auto parts = split_multipart_body(body, *boundary);
      if (parts.size() >= 2) {
        auto [ph, pb] = split_header_body(parts[1]);
        // PGP/MIME puts the encrypted data in the second part, after a control part. If it cannot
        // be dearmored, the recipients stay empty and the message still counts as encrypted.
        if (auto bin = dearmor(decode_transfer_encoding(ph, pb))) e.recipients = openpgp_recipients(*bin);
      }
    }
    encryption = std::move(e);
  } else if (type == "application/pkcs7-mime" || type == "application/x-pkcs7-mime") {
    const std::string der = decode_transfer_encoding(head, body);
    const std::string smime_type = ascii_lower(content_type_param(ct, "smime-type").value_or(""));
    // Signed is assumed until an envelope shows. For any smime-type but signed-data the hook
    // inspects the DER; without a hook only the two enveloped type names count.
    bool is_signed = true;
    if (smime_type != "signed-data") {
      std::optional<std::vector<std::string>> recipients;
      if (ctx.smime.enveloped_recipients) {
        recipients = ctx.smime.enveloped_recipients(der);
      } else if (smime_type == "enveloped-data" || smime_type == "authenveloped-data") {
        recipients.emplace();  // recognised by its type; recipients need the S/MIME reader
      }
      if (recipients) {
        encryption = Encryption{Scheme::Smime, std::move(*recipients), true, std::nullopt, false};
        is_signed = false;
      }
    }
    if (is_signed) {
      // Starts as Unusable, so without the unsigned_signed_content hook the data goes to verify.
      // Content reports no signature, and Compressed sets nothing.
      SmimeUnsigned u;
      if (ctx.smime.unsigned_signed_content) u = ctx.smime.unsigned_signed_content(der);
      if (u.kind == SmimeUnsigned::Kind::Content) {
        out.inner_content = std::move(u.content);
      } else if (u.kind == SmimeUnsigned::Kind::Unusable) {
        if (ctx.smime.verify) {
          auto v = ctx.smime.verify(std::nullopt, der, sender, ctx.now);
          signature = std::move(v.check);
          out.inner_content = std::move(v.content);
          signer_certificate = std::move(v.certificate);
        } else {
          signature = smime_no_verifier();
        }
      }
    }
  } else if (type.starts_with("multipart/") && type != "multipart/report") {
    if (auto nested = find_nested_signature(ct, body, sender, ctx, kNestedDepth)) {
      // The parts around a nested signature are not covered by it, so a success is lowered to
      // Unverifiable with Partial. Other results keep their own reason.
      nested->partial = true;
      if (nested->status == SignatureStatus::Verified) {
        nested->status = SignatureStatus::Unverifiable;
        nested->reason = SignatureReason::Partial;
      }
      signature = std::move(nested);
    }
  }
  // Autocrypt excludes multipart/report messages, so their header is not read.
  if (sender && type != "multipart/report") autocrypt = read_autocrypt(head, *sender);

  if (signature || encryption || autocrypt) {
    // Worked out before the next statement moves signature away.
    const bool verified_smime =
        signature && signature->scheme == Scheme::Smime && signature->status == SignatureStatus::Verified;
    out.security = MailSecurity{std::move(signature), std::move(encryption), std::move(autocrypt),
                                verified_smime ? std::move(signer_certificate) : std::nullopt};
  }
  return out;
}

// Encryption found from the structure only gains its payload index, and the text is then not
// searched. Inline encryption is added beside an existing signature or Autocrypt result.
std::optional<MailSecurity> complete_message_security(std::optional<MailSecurity> security,
                                                      const std::vector<AttachmentView>& attachments,
                                                      const std::optional<std::string>& text_body) {
  if (security && security->encryption) {
    auto& enc = *security->encryption;
    if (enc.scheme == Scheme::Openpgp && !enc.inline_) {
      // The first application attachment with the armor header in its first 200 bytes wins; if
      // there is none, payloadAttachment is left as it was.
      for (std::size_t i = 0; i < attachments.size(); ++i) {
        const std::string t = ascii_lower(attachments[i].mime_type);
        if (t.substr(0, t.find('/')) != "application") continue;
        const std::string head = utf8_lossy(attachments[i].content.substr(0, 200));
        if (head.find("-----BEGIN PGP MESSAGE-----") != std::string::npos) {
          enc.payloadAttachment = i;
          break;
        }
      }
    } else if (enc.scheme == Scheme::Smime) {
      for (std::size_t i = 0; i < attachments.size(); ++i) {
        const std::string t = ascii_lower(trim(attachments[i].mime_type));
        if (t == "application/pkcs7-mime" || t == "application/x-pkcs7-mime") {
          enc.payloadAttachment = i;
          break;
        }
      }
    }
    return security;
  }
  // Both armor lines are required, so text cut off after the first is not taken for encrypted.
  if (text_body && text_body->find("-----BEGIN PGP MESSAGE-----") != std::string::npos &&
      text_body->find("-----END PGP MESSAGE-----") != std::string::npos) {
    Encryption e;
    e.scheme = Scheme::Openpgp;
    e.canDecrypt = true;
    e.inline_ = true;
    if (auto bin = dearmor(*text_body)) e.recipients = openpgp_recipients(*bin);
    if (!security) security.emplace();
    security->encryption = std::move(e);
  }
  return security;
}

}  // namespace kelv::core::mail::openpgp
