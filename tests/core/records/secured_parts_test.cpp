// The envelope of a secured message as its security record names it, and
// the words an inline-encrypted text shows before its armour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/secured_parts.h"

namespace {

using namespace kelv::core::records;

Attachment part(std::string name, std::string mime) {
  Attachment a;
  a.name = std::move(name);
  a.mime = std::move(mime);
  return a;
}

std::vector<std::size_t> envelope_of(const MailDetail& m) {
  std::vector<std::size_t> out;
  // The loop runs one past the last index on purpose: is_security_attachment must answer false
  // there, or the extra index would show up in the list.
  for (std::size_t i = 0; i <= m.attachments.size(); ++i)
    if (is_security_attachment(m, i)) out.push_back(i);
  return out;
}

// Each kind of part counts as the envelope only under the security that
// makes it one; the payload is the one the record names, whatever its type.
TEST(SecuredParts, TheEnvelopeIsWhatTheSecurityRecordMakesIt) {
  // The expected lists below are indices into this vector: 0 is the PGP control part, 1 its
  // payload, 2 the S/MIME payload, 3 and 4 the two signatures, and 5 an ordinary file.
  const std::vector<Attachment> parts = {
      part("", "application/pgp-encrypted"), part("encrypted.asc", "application/octet-stream"),
      part("smime.p7m", "Application/X-PKCS7-MIME; smime-type=enveloped-data"),
      part("signature.asc", "application/pgp-signature"), part("smime.p7s", " application/pkcs7-signature "),
      part("report.pdf", "application/pdf")};
  // The parts stay the same in the table, so a difference between two rows comes from the security
  // record alone.
  const auto with = [&](std::optional<Encryption> e, std::optional<SignatureCheck> s) {
    MailDetail m;
    m.attachments = parts;
    m.security.encryption = std::move(e);
    m.security.signature = std::move(s);
    return m;
  };
  // An absent payload leaves a generic part such as index 1 with the sender's files, which is why
  // the decrypted row expects {0} and not {0, 1}.
  const auto encryption = [](Scheme scheme, std::optional<std::uint64_t> payload, bool in_text = false) {
    Encryption e;
    e.scheme = scheme;
    e.payloadAttachment = payload;
    e.inline_ = in_text;
    return std::optional<Encryption>(e);
  };
  const auto signature = [](Scheme scheme) {
    SignatureCheck s;
    s.scheme = scheme;
    return std::optional<SignatureCheck>(s);
  };
  const struct {
    const char* what;
    MailDetail message;
    std::vector<std::size_t> envelope;
  } cases[] = {
      {"not secured: every part is the sender's", with(std::nullopt, std::nullopt), {}},
      {"PGP/MIME: the control part and the payload", with(encryption(Scheme::Openpgp, 1), std::nullopt), {0, 1}},
      {"PGP/MIME decrypted: the list holds the decrypted files", with(encryption(Scheme::Openpgp, std::nullopt), std::nullopt), {0}},
      {"inline OpenPGP: no part carries it", with(encryption(Scheme::Openpgp, 1, true), std::nullopt), {}},
      {"S/MIME enveloped", with(encryption(Scheme::Smime, 2), std::nullopt), {2}},
      {"OpenPGP signed: its signature only", with(std::nullopt, signature(Scheme::Openpgp)), {3}},
      {"S/MIME signed: its signature only", with(std::nullopt, signature(Scheme::Smime)), {4}},
  };
  for (const auto& c : cases) EXPECT_EQ(envelope_of(c.message), c.envelope) << c.what;
  // Two of the six parts belong to the envelope in this case, so four are left for the sender.
  EXPECT_TRUE(has_sender_attachment(cases[1].message));
  MailDetail sealed;
  // The S/MIME part sits at index 0 in this list, not 2, and the payload number follows it. With
  // the sole part taken by the envelope, nothing is left for the sender.
  sealed.attachments = {parts[2]};
  sealed.security.encryption = encryption(Scheme::Smime, 0);
  EXPECT_FALSE(has_sender_attachment(sealed));
}

// The armour line counts only at the start of a line. In the "See:" row the first marker stands
// after other words and is kept, and the cut falls at the second one. Line breaks before the cut
// stay as they were, CRLF included, and a signed message is not cut because its words are
// readable.
TEST(SecuredParts, APreviewStopsAtTheArmour) {
  const struct {
    const char* text;
    const char* before;
  } cases[] = {
      {"-----BEGIN PGP MESSAGE-----\nhQGMAx\n-----END PGP MESSAGE-----\n", ""},
      {"Hi,\r\n\r\n-----BEGIN PGP MESSAGE-----\r\nhQGMAx\r\n", "Hi,\r\n\r\n"},
      {"A message starts with -----BEGIN PGP MESSAGE----- on a line of its own.",
       "A message starts with -----BEGIN PGP MESSAGE----- on a line of its own."},
      {"See: -----BEGIN PGP MESSAGE-----\n-----BEGIN PGP MESSAGE-----\nhQ", "See: -----BEGIN PGP MESSAGE-----\n"},
      {"-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nSigned words.", "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nSigned words."},
  };
  for (const auto& c : cases) EXPECT_EQ(text_before_armoured_message(c.text), c.before) << c.text;
}

}  // namespace
