/*
 * Reads X.509 certificates and the outer layers of CMS messages by walking DER with cursors, each
 * step taking the next element in its fixed order. The certificate parser fills one structure with
 * copies of the fields. The validity, encryption and signing checks each parse the certificate
 * anew and decide from that structure, so they share no state. The name parser serves both
 * certificate names and the recipient list of an encrypted message. Structural errors usually end
 * a parse with no result, while some optional values are simply left unset.
 */
#include "core/mail/security/certificate.h"

#include "core/mail/security/address.h"
#include "core/mail/security/crypto.h"
#include "base/text/small_text.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"

namespace kelv::core::mail::security {

// Accepts only the shortest encoding of each scalar, and neither surrogates nor values above
// 0x10FFFF. C0 AF is refused, for example, because it decodes to 0x2F, which fits in one byte.
bool valid_utf8(ByteView b) {
  std::size_t i = 0;
  while (i < b.size()) {
    const std::uint8_t c = b[i];
    // Number of continuation bytes after the lead byte, so a whole sequence takes n + 1 bytes.
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // More than n bytes must remain, counting the lead byte; this keeps the reads of b[i + k] in
    // range.
    if (b.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// Encodes one scalar, so 0x20AC becomes E2 82 AC. It does not check for surrogates or range; the
// callers pass single octets or already combined units.
static void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

static std::optional<std::string> value_text(const DerElement& v) {
  switch (v.tag) {
    case tag::kUtf8String:
    case tag::kPrintableString:
    case tag::kIa5String:
      if (!valid_utf8(v.content)) return std::nullopt;
      return std::string(as_text(v.content));
    case tag::kTeletexString: {
      std::string out;
      // Each octet is taken as the code point of the same number, so 0xE9 becomes the two bytes C3
      // A9.
      for (auto b : v.content) append_utf8(out, b);
      return out;
    }
    case tag::kBmpString: {
      std::string out;
      const std::size_t units = v.content.size() / 2;
      for (std::size_t i = 0; i < units; ++i) {
        // Units are 16 bits, high octet first.
        std::uint32_t u = (std::uint32_t{v.content[2 * i]} << 8) | v.content[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (i + 1 >= units) return std::nullopt;
          const std::uint32_t lo = (std::uint32_t{v.content[2 * i + 2]} << 8) | v.content[2 * i + 3];
          if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
          // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
          // extra step of i skips the low half, and a half without its partner makes the whole
          // value unreadable.
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          return std::nullopt;
        }
        append_utf8(out, u);
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

// Walks the name's three levels: a sequence of sets, each holding type-and-value pairs. Labelled
// values are joined in encoded order, as in "C=FR, O=Example, CN=Ann". Broken structure fails the
// whole name.
std::optional<NameSummary> parse_name(ByteView name_content) {
  NameSummary summary;
  DerCursor rdns(name_content);
  bool first_part = true;
  while (true) {
    auto rdn = der_next(rdns);
    if (rdn.kind == DerStep::End) break;
    if (!rdn.ok()) return std::nullopt;
    DerCursor atvs(rdn.element.content);
    while (true) {
      auto atv = der_next(atvs);
      if (atv.kind == DerStep::End) break;
      if (!atv.ok()) return std::nullopt;
      DerCursor parts(atv.element.content);
      auto type = der_next(parts);
      if (!type.ok() || type.element.tag != tag::kOid) return std::nullopt;
      auto value = der_next(parts);
      if (!value.ok()) return std::nullopt;
      auto text = value_text(value.element);
      // A value in an unsupported string type or with bad text is left out, and the rest of the
      // name is still used.
      if (!text) continue;
      const std::string type_oid = der_oid_text(type.element.content);
      const char* label = nullptr;
      if (type_oid == "2.5.4.3") {
        label = "CN";
        // The first common name wins, though later ones still appear in the text.
        if (!summary.common_name) summary.common_name = *text;
      } else if (type_oid == "2.5.4.6") {
        label = "C";
      } else if (type_oid == "2.5.4.7") {
        label = "L";
      } else if (type_oid == "2.5.4.10") {
        label = "O";
      } else if (type_oid == "2.5.4.11") {
        label = "OU";
      } else if (type_oid == "1.2.840.113549.1.9.1") {
        label = "E";
        summary.emails.push_back(*text);
      }
      // Attribute types without a label here do not show up in the text.
      if (label == nullptr) continue;
      if (!first_part) summary.text += ", ";
      first_part = false;
      summary.text += label;
      summary.text += '=';
      summary.text += *text;
    }
  }
  return summary;
}

std::optional<AlgorithmRef> read_algorithm(ByteView content) {
  DerCursor c(content);
  auto first = der_next(c);
  if (!first.ok() || first.element.tag != tag::kOid) return std::nullopt;
  AlgorithmRef ref;
  ref.algorithm = der_oid_text(first.element.content);
  auto second = der_next(c);
  // Parameters are kept only when they are an OID, as with the named curve of an EC key. For RSA,
  // where they are normally NULL, the field stays unset and the read still succeeds.
  if (second.ok() && second.element.tag == tag::kOid) ref.parameters = der_oid_text(second.element.content);
  return ref;
}

// The next element, which must carry the tag and must not be the last one.
static std::optional<DerElement> expect_not_last(DerCursor& c, std::uint8_t t) {
  auto e = der_expect(c, t);
  // A required field follows each element read this way, so running out here already means a
  // cut-off certificate. It also lets the caller go on with a cursor that is not empty.
  if (!e || c.empty()) return std::nullopt;
  return e;
}

// Fills key usage and subject key identifier in the certificate and collects e-mail names in alt.
// Other extensions are stepped over once their outer shape has been checked.
static bool read_extensions(const DerElement& a3, ParsedCertificate& cert, std::vector<std::string>& alt) {
  DerCursor outer(a3.content);
  auto seq = der_expect(outer, tag::kSequence);
  if (!seq) return false;
  DerCursor exts(seq->content);
  while (true) {
    auto ext = der_next(exts);
    if (ext.kind == DerStep::End) break;
    if (!ext.ok()) return false;
    DerCursor fields(ext.element.content);
    auto id = der_expect(fields, tag::kOid);
    if (!id) return false;
    // The critical flag is optional, since DER omits a false default. It is read only to bring the
    // cursor to the value.
    auto critical = der_optional(fields, 0x01);
    if (critical.kind == DerStep::Malformed) return false;
    auto value = der_expect(fields, tag::kOctetString);
    if (!value) return false;
    const std::string ext_oid = der_oid_text(id->content);
    if (ext_oid == "2.5.29.15") {
      auto bits = der_read(value->content);
      if (!bits || bits->tag != tag::kBitString) return false;
      const auto& b = bits->content;
      // Octet 0 of a bit string counts unused bits, so the flags start at octet 1. Content 05 A0
      // gives 0xA0 * 256 + 0 = 0xA000; missing octets count as zero.
      const std::uint16_t hi = b.size() > 1 ? b[1] : 0;
      const std::uint16_t lo = b.size() > 2 ? b[2] : 0;
      cert.key_usage = static_cast<std::uint16_t>(hi * 256 + lo);
    } else if (ext_oid == "2.5.29.14") {
      auto inner = der_read(value->content);
      // An unreadable key identifier only clears the field, whereas unreadable key usage or
      // alternative names fail the certificate.
      if (inner) {
        cert.subject_key_id = Bytes(inner->content.begin(), inner->content.end());
      } else {
        cert.subject_key_id.reset();
      }
    } else if (ext_oid == "2.5.29.17") {
      auto names = der_read(value->content);
      if (!names) return false;
      DerCursor nc(names->content);
      while (true) {
        auto n = der_next(nc);
        if (n.kind == DerStep::End) break;
        if (!n.ok()) return false;
        // Context tag 1 is the e-mail form among the alternative names. Other forms, and names
        // that are not valid UTF-8, are skipped.
        if (n.element.tag == tag::kContext1 && valid_utf8(n.element.content)) {
          alt.emplace_back(as_text(n.element.content));
        }
      }
    }
  }
  return true;
}

// Follows the fixed field order of the signed part: optional version, serial, signature algorithm,
// issuer, validity, subject, public key, then optional trailing fields. Each read moves the same
// cursor, so these steps cannot be reordered.
std::optional<ParsedCertificate> parse_certificate(ByteView der) {
  auto whole = der_read(der);
  if (!whole || whole->content.empty()) return std::nullopt;
  if (whole->content.size() >= 2 && whole->content[0] == 0 && whole->content[1] == 0) return std::nullopt;
  ParsedCertificate cert;
  cert.der.assign(whole->encoding.begin(), whole->encoding.end());
  DerCursor top(whole->content);
  auto tbs = der_expect(top, tag::kSequence);
  if (!tbs || tbs->content.empty()) return std::nullopt;
  DerCursor c(tbs->content);
  // Looking at the first byte is allowed because empty content was refused just above. The version
  // is present only when it differs from the default, so its absence is normal.
  if (c.rest[0] == tag::kContext0Constructed) {
    if (!expect_not_last(c, tag::kContext0Constructed)) return std::nullopt;
  }
  auto serial = expect_not_last(c, tag::kInteger);
  if (!serial) return std::nullopt;
  cert.serial.assign(serial->content.begin(), serial->content.end());
  if (!expect_not_last(c, tag::kSequence)) return std::nullopt;
  auto issuer = expect_not_last(c, tag::kSequence);
  if (!issuer) return std::nullopt;
  auto issuer_summary = parse_name(issuer->content);
  if (!issuer_summary) return std::nullopt;
  cert.issuer = issuer_summary->text;
  // The encoded issuer is kept beside its readable text because issuer_and_serial must reproduce
  // the exact bytes.
  cert.issuer_der.assign(issuer->encoding.begin(), issuer->encoding.end());
  auto validity = der_expect(c, tag::kSequence);
  if (!validity) return std::nullopt;
  {
    DerCursor v(validity->content);
    auto nb = der_next(v);
    // A time that cannot be read leaves its bound unset without failing the parse; the date checks
    // further down refuse a certificate with an unset bound.
    if (nb.ok()) cert.not_before = der_time(nb.element);
    auto na = nb.ok() ? der_next(v) : DerStep{};
    if (na.ok()) cert.not_after = der_time(na.element);
  }
  auto subject = der_expect(c, tag::kSequence);
  if (!subject) return std::nullopt;
  auto subject_summary = parse_name(subject->content);
  if (!subject_summary) return std::nullopt;
  cert.common_name = subject_summary->common_name;
  auto spki = der_expect(c, tag::kSequence);
  if (!spki) return std::nullopt;
  cert.spki_der.assign(spki->encoding.begin(), spki->encoding.end());
  {
    DerCursor s(spki->content);
    auto alg = der_expect(s, tag::kSequence);
    if (!alg) return std::nullopt;
    auto ref = read_algorithm(alg->content);
    if (!ref) return std::nullopt;
    cert.key_algorithm = ref->algorithm;
    cert.key_parameters = ref->parameters;
    auto bits = der_expect(s, tag::kBitString);
    if (!bits || bits->content.empty()) return std::nullopt;
    // Skips the octet that counts unused bits. The emptiness test before it makes begin() + 1
    // valid.
    cert.public_key.assign(bits->content.begin() + 1, bits->content.end());
  }
  std::vector<std::string> alt;
  while (true) {
    auto e = der_next(c);
    if (e.kind == DerStep::End) break;
    if (!e.ok()) return std::nullopt;
    if (e.element.tag == tag::kContext3Constructed) {
      if (!read_extensions(e.element, cert, alt)) return std::nullopt;
    }
  }
  // Addresses from the alternative names replace those in the subject; the two lists are not
  // merged.
  cert.emails = alt.empty() ? subject_summary->emails : alt;
  return cert;
}

std::optional<std::pair<std::int64_t, std::int64_t>> certificate_validity(ByteView der) {
  auto cert = parse_certificate(der);
  if (!cert || !cert->not_before || !cert->not_after) return std::nullopt;
  return std::pair{*cert->not_before, *cert->not_after};
}

bool certificate_can_encrypt(ByteView der, std::int64_t now) {
  auto cert = parse_certificate(der);
  if (!cert || cert->key_algorithm != oid::kRsaEncryption) return false;
  // Without a key usage extension the key is unrestricted; with one, the key encipherment bit must
  // be set.
  if (cert->key_usage && (*cert->key_usage & kKeyUsageKeyEncipherment) == 0) return false;
  if (!cert->not_before || *cert->not_before > now) return false;
  // Both ends of the validity period are inclusive: a certificate is still accepted at the very
  // second of not_after.
  if (!cert->not_after || *cert->not_after < now) return false;
  // The key is loaded last, after the cheaper tests, to confirm that it can really be used.
  return load_rsa_public_key(cert->spki_der) != nullptr;
}

// Takes RSA keys and EC keys on P-256 that may sign, are within their dates and carry the address.
// Only letter case is evened out here, so the address must arrive bare, without a name or
// brackets.
bool certificate_usable_for(ByteView der, std::string_view address, std::int64_t now) {
  auto cert = parse_certificate(der);
  if (!cert) return false;
  const bool rsa = cert->key_algorithm == oid::kRsaEncryption;
  const bool p256 = cert->key_algorithm == oid::kEcPublicKey && cert->key_parameters == oid::kP256;
  if (!rsa && !p256) return false;
  if (cert->key_usage && (*cert->key_usage & kKeyUsageDigitalSignature) == 0) return false;
  if (!cert->not_before || !cert->not_after || *cert->not_before > now || now > *cert->not_after) return false;
  const std::string wanted = ascii_lower(address);
  for (const auto& e : cert->emails) {
    if (ascii_lower(e) == wanted) return true;
  }
  return false;
}

bool certificate_can_sign_as(ByteView der, std::string_view address, std::int64_t now) {
  return certificate_usable_for(der, normalize_email_address(address), now);
}

// Returns the content type and the [0] wrapper element itself; a caller opens the wrapper's
// content to reach the inner structure.
std::optional<ContentInfoRef> read_content_info(ByteView bytes) {
  auto ci = der_read(bytes);
  if (!ci || ci->tag != tag::kSequence || ci->content.empty()) return std::nullopt;
  DerCursor c(ci->content);
  auto type = der_expect(c, tag::kOid);
  if (!type) return std::nullopt;
  auto explicit_content = der_expect(c, tag::kContext0Constructed);
  if (!explicit_content) return std::nullopt;
  return ContentInfoRef{der_oid_text(type->content), *explicit_content};
}

// The bytes 0A FF give "0A:FF"; empty input gives an empty string.
std::string hex_colon(ByteView bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ':';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

// No result means that the message is not enveloped data or its outer structure is broken. An
// empty list means that the envelope was recognized but no recipient could be read from it.
std::optional<std::vector<std::string>> enveloped_recipients(ByteView message_der) {
  auto ci = read_content_info(message_der);
  if (!ci || (ci->content_type != oid::kEnvelopedData && ci->content_type != oid::kAuthEnvelopedData)) {
    return std::nullopt;
  }
  DerCursor outer(ci->explicit_content.content);
  auto env = der_expect(outer, tag::kSequence);
  if (!env) return std::nullopt;
  DerCursor c(env->content);
  if (!der_expect(c, tag::kInteger)) return std::nullopt;
  std::vector<std::string> out;
  if (c.empty()) return out;
  // The optional originator information comes before the recipient set and must be stepped over to
  // reach it.
  if (c.rest[0] == tag::kContext0Constructed) {
    if (der_optional(c, tag::kContext0Constructed).kind != DerStep::Element) return std::nullopt;
    if (c.empty()) return out;
  }
  auto set = der_next(c);
  if (!set.ok() || set.element.tag != tag::kSet) return out;
  DerCursor ris(set.element.content);
  while (true) {
    auto ri = der_next(ris);
    // A malformed entry ends the walk but keeps the recipients found so far, while an entry of
    // another shape is only skipped.
    if (!ri.ok()) break;
    if (ri.element.tag != tag::kSequence) continue;
    DerCursor f(ri.element.content);
    if (!der_next(f).ok()) continue;
    auto rid = der_next(f);
    if (!rid.ok()) continue;
    // A recipient is named either by key identifier, shown as hex alone, or by issuer and serial,
    // shown as the issuer text, a middle dot and the hex serial.
    if (rid.element.tag == tag::kContext0) {
      out.push_back(hex_colon(rid.element.content));
    } else if (rid.element.tag == tag::kSequence) {
      DerCursor ias(rid.element.content);
      auto issuer = der_expect(ias, tag::kSequence);
      if (!issuer) continue;
      auto serial = der_expect(ias, tag::kInteger);
      if (!serial) continue;
      auto name = parse_name(issuer->content);
      if (!name) continue;
      out.push_back(name->text + " \u00B7 " + hex_colon(serial->content));
    }
  }
  return out;
}

// Built from the stored issuer encoding and serial octets, not from the readable text, which drops
// unlabelled attributes and could not be turned back into the same name.
Bytes issuer_and_serial(const ParsedCertificate& cert) {
  return der_sequence({cert.issuer_der, der_encode(tag::kInteger, cert.serial)});
}

// Wraps at 76 characters, the longest base64 line that MIME allows.
std::string base64_crlf_lines(ByteView bytes) { return base::text::crlf_wrap(base::text::base64_encode(bytes), 76); }

}  // namespace kelv::core::mail::security
