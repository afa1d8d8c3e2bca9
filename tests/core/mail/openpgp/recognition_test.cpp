// Recognition of secured structures and the assembled security result, with
// a stand-in verifier so that the structure alone is under test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/recognition.h"
#include "base/text/values.h"

namespace kelv::core::mail::openpgp {
namespace {

// Checks message analysis, the completed result, the rebuilding and parsing of decrypted content
// and the reading of gpg status text against exact expected values. The context's callbacks share
// one record with the test through a shared pointer, so a test can see what the analysis handed
// them once it has returned. Small builders make the signed and encrypted messages, and the later
// tests call the decryption helpers directly with literal text. The last test also needs
// KELV_TEST_DATA to point at a folder holding decrypt/entity.eml.
struct Calls {
  // Holds copies, because the views handed to the verifier need not stay valid after the call.
  std::vector<std::pair<std::string, std::string>> verify;  // (data, signature)
  // Counts calls, including those answered with no recipients. A test that reuses the record has
  // to reset it by hand.
  int recipients = 0;
};

// The callbacks choose their answer by comparing the whole content with a fixed word, so a message
// picks its outcome through its body. A body that was not transfer-decoded first would match none
// of the words.
SecurityContext fake_context(const std::shared_ptr<Calls>& calls) {
  SecurityContext ctx;
  ctx.openpgp_verifier = [calls](std::string_view data, std::string_view sig) -> GpgResult<GpgVerifyOutput> {
    calls->verify.emplace_back(data, sig);
    return GpgVerifyOutput{"[GNUPG:] GOODSIG 11 Alice <alice@example.org>\n"
                           "[GNUPG:] VALIDSIG F 2024-01-01 1700000000 0 4 0 22 8 00 FPR\n",
                           "uid:u::::1::H::Alice <alice@example.org>::::\n"};
  };
  ctx.smime.enveloped_recipients = [calls](std::string_view der) -> std::optional<std::vector<std::string>> {
    ++calls->recipients;
    if (der == "ENVELOPED") return std::vector<std::string>{"CN=Bob"};
    return std::nullopt;
  };
  // Three outcomes: compressed data without content, content that carries no signer, and unusable
  // for anything else. As the verify callback below accepts whatever it gets, this answer is what
  // keeps a signature out of the result for the first two.
  ctx.smime.unsigned_signed_content = [](std::string_view der) {
    if (der == "COMPRESSED") return SmimeUnsigned{SmimeUnsigned::Kind::Compressed, std::nullopt};
    if (der == "NOSIGNERS") return SmimeUnsigned{SmimeUnsigned::Kind::Content, std::string("inner entity")};
    return SmimeUnsigned{SmimeUnsigned::Kind::Unusable, std::nullopt};
  };
  ctx.smime.verify = [](std::optional<std::string_view>, std::string_view, const std::optional<std::string>&,
                        std::int64_t) {
    SmimeVerified v;
    v.check.scheme = Scheme::Smime;
    v.check.status = SignatureStatus::Verified;
    v.check.reason = SignatureReason::Trusted;
    return v;
  };
  return ctx;
}

// The pieces are joined as they are, so the caller supplies the punctuation. The protocol
// parameter starts with a space and ends with a semicolon, part headers end with a newline, and an
// extra part brings its own "--s" line and ends with a newline. Without that, the blank line or
// the closing delimiter would be misplaced.
std::string signed_entity(const std::string& protocol_param, const std::string& sig_part_headers = "",
                          const std::string& sig_body = "SIG", const std::string& extra = "") {
  return "Content-Type: multipart/signed;" + protocol_param + " boundary=\"s\"\n\n--s\n"
         "Content-Type: text/plain\n\nsigned line\n--s\nContent-Type: application/pgp-signature\n" +
         sig_part_headers + "\n" + sig_body + "\n" + extra + "--s--\n";
}

TEST(Recognition, SignedStructures) {
  const std::string pgp = " protocol=\"application/pgp-signature\";";
  // The defaults describe a fully good signature, so a row spells out the last three fields just
  // when it expects something else. They are not looked at when no signature is expected.
  struct Case {
    const char* name;
    std::string raw;
    bool signature;
    SignatureStatus status = SignatureStatus::Verified;
    SignatureReason reason = SignatureReason::Trusted;
    bool partial = false;
  };
  const std::string footer = "Content-Type: text/plain\n\n-- list footer\n";
  auto mixed = [&](const std::string& inner, const std::string& second) {
    return "From: alice@example.org\nContent-Type: multipart/mixed; boundary=\"m\"\n\n--m\n" + inner + "\n--m\n" +
           second + "\n--m--\n";
  };
  // Protocol names match in any case, and a signed part without a protocol is not taken as signed.
  // Inside multipart/mixed the signature is found beside a text/plain footer, but reported as
  // Unverifiable and Partial although the verifier calls it good, since the footer is not covered.
  // An html sibling or a multipart/report parent gives no signature at all.
  const Case cases[] = {
      {"top level", "From: alice@example.org\n" + signed_entity(pgp), true},
      {"capital protocol", signed_entity(" protocol=\"Application/PGP-Signature\";"), true},
      {"no protocol", signed_entity(""), false},
      {"nested under a text footer", mixed(signed_entity(pgp), footer), true, SignatureStatus::Unverifiable,
       SignatureReason::Partial, true},
      {"nested under an html part", mixed(signed_entity(pgp), "Content-Type: text/html\n\n<p>x</p>\n"), false},
      {"report is not searched",
       "Content-Type: multipart/report; boundary=\"m\"\n\n--m\n" + signed_entity(pgp) + "\n--m\n" + footer +
           "\n--m--\n",
       false},
  };
  for (const auto& c : cases) {
    auto calls = std::make_shared<Calls>();
    auto a = analyse_security(c.raw, std::string("alice@example.org"), fake_context(calls));
    const bool has = a.security && a.security->signature;
    ASSERT_EQ(has, c.signature) << c.name;
    // The rows that expect no signature end here; the lines below would dereference an empty
    // optional.
    if (!has) continue;
    const auto& s = *a.security->signature;
    EXPECT_EQ(s.status, c.status) << c.name;
    EXPECT_EQ(s.reason, c.reason) << c.name;
    EXPECT_EQ(s.partial, c.partial) << c.name;
  }
}

TEST(Recognition, SignedDataReachesTheVerifierCanonicalAndDecoded) {
  auto calls = std::make_shared<Calls>();
  // The signature part is base64 encoded and a third part follows it, so one message tests both
  // the decoding and the choice of parts.
  const std::string raw = signed_entity(" protocol=\"application/pgp-signature\";",
                                        "Content-Transfer-Encoding: base64\n", base64_encode("ARMORED"),
                                        "--s\nContent-Type: text/plain\n\nthird part\n");
  auto a = analyse_security(raw, std::nullopt, fake_context(calls));
  ASSERT_EQ(calls->verify.size(), 1u);
  // The part's own header is included, line ends become CRLF, and the newline before the delimiter
  // is left out because it belongs to the delimiter. A signature made over the canonical form
  // would not match if any of these differed.
  EXPECT_EQ(calls->verify[0].first, "Content-Type: text/plain\r\n\r\nsigned line");
  EXPECT_EQ(calls->verify[0].second, "ARMORED");

  SecurityContext no_gpg = fake_context(calls);
  no_gpg.openpgp_verifier = [](std::string_view, std::string_view) -> GpgResult<GpgVerifyOutput> {
    // A verifier that cannot be run must still leave a signature in the result, with a reason of
    // its own, rather than make the message look unsigned.
    return std::unexpected(GpgError{"No such file or directory", {}, true});
  };
  auto b = analyse_security(raw, std::nullopt, no_gpg);
  ASSERT_TRUE(b.security && b.security->signature);
  EXPECT_EQ(b.security->signature->reason, SignatureReason::NoVerifier);
}

// The length takes a single byte, which in this packet format holds up to 191. With an eight-byte
// key id the body is 1 + 8 + 1 + 7 = 17 bytes.
std::string pkesk_v3(const std::string& keyid) {
  std::string body = std::string(1, '\x03') + keyid + std::string(1, '\x12') + "session";
  return std::string(1, static_cast<char>(0xC1)) + std::string(1, static_cast<char>(body.size())) + body;
}

// The second body byte counts the inner version byte as well as the fingerprint: 33 for 32 bytes.
// The whole body is then 1 + 1 + 1 + 32 + 1 + 7 = 43 bytes, still within a one-byte length.
std::string pkesk_v6(const std::string& fpr) {
  std::string body = std::string(1, '\x06') + std::string(1, static_cast<char>(fpr.size() + 1)) + "\x06" + fpr +
                     "\x12" + "session";
  return std::string(1, static_cast<char>(0xC1)) + std::string(1, static_cast<char>(body.size())) + body;
}

// Ends with a newline, so that a MIME delimiter can follow directly.
std::string armored(const std::string& binary) {
  return "-----BEGIN PGP MESSAGE-----\n\n" + base64_encode(binary) + "\n-----END PGP MESSAGE-----\n";
}

TEST(Recognition, EncryptedStructures) {
  // Three recipients go in and two are expected out. The all-zero key id names nobody and is left
  // out, the other key id is shown as hex, and the version 6 packet gives its full fingerprint.
  const std::string packets = pkesk_v3(std::string(8, '\0')) + pkesk_v3("\x01\x02\x03\x04\x05\x06\x07\x08") +
                              pkesk_v6(std::string(32, '\xAB'));
  const std::string pgp_mime =
      "From: a@b.c\nContent-Type: multipart/encrypted; protocol=\"APPLICATION/pgp-encrypted\"; boundary=\"e\"\n\n"
      "--e\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n--e\n"
      "Content-Type: application/octet-stream\n\n" + armored(packets) + "--e--\n";
  auto calls = std::make_shared<Calls>();
  auto ctx = fake_context(calls);
  auto a = analyse_security(pgp_mime, std::nullopt, ctx);
  ASSERT_TRUE(a.security && a.security->encryption);
  EXPECT_EQ(a.security->encryption->recipients,
            (std::vector<std::string>{"0102030405060708", hex_upper(std::string(32, '\xAB'))}));

  // Without a boundary the parts cannot be split, yet the message still counts as encrypted, with
  // an empty recipient list.
  auto no_boundary = analyse_security("Content-Type: multipart/encrypted; protocol=application/pgp-encrypted\n\nx",
                                      std::nullopt, ctx);
  ASSERT_TRUE(no_boundary.security && no_boundary.security->encryption);
  EXPECT_TRUE(no_boundary.security->encryption->recipients.empty());

  auto other_protocol = analyse_security(
      "Content-Type: multipart/encrypted; protocol=\"application/pgp-signature\"; boundary=e\n\n--e\nx\n--e--\n",
      std::nullopt, ctx);
  EXPECT_FALSE(other_protocol.security);

  const std::string smime = "Content-Type: application/pkcs7-mime; smime-type=";
  auto env = analyse_security(smime + "enveloped-data\nContent-Transfer-Encoding: base64\n\n" +
                                  base64_encode("ENVELOPED"),
                              std::nullopt, ctx);
  ASSERT_TRUE(env.security && env.security->encryption);
  EXPECT_EQ(env.security->encryption->scheme, Scheme::Smime);
  EXPECT_EQ(env.security->encryption->recipients, std::vector<std::string>{"CN=Bob"});
  EXPECT_FALSE(env.security->signature);

  // The enveloped message above has already raised the counter.
  calls->recipients = 0;
  // This body would be answered with a recipient if it were asked about, so a count of zero shows
  // that the smime-type decided.
  auto sd = analyse_security(smime + "signed-data\n\nENVELOPED", std::nullopt, ctx);
  EXPECT_EQ(calls->recipients, 0) << "signed-data is never asked for recipients";
  ASSERT_TRUE(sd.security && sd.security->signature);
  EXPECT_EQ(sd.security->signature->scheme, Scheme::Smime);

  // Content without signers yields no security result, but the entity inside is handed back for
  // display. Compressed data, next, yields neither.
  auto nosig = analyse_security(smime + "signed-data\n\nNOSIGNERS", std::nullopt, ctx);
  EXPECT_FALSE(nosig.security);
  EXPECT_EQ(nosig.inner_content, "inner entity");
  auto comp = analyse_security(smime + "signed-data\n\nCOMPRESSED", std::nullopt, ctx);
  EXPECT_FALSE(comp.security);
  EXPECT_FALSE(comp.inner_content);
}

TEST(Recognition, CompletingTheResult) {
  Encryption pgp;
  pgp.scheme = Scheme::Openpgp;
  MailSecurity sec{std::nullopt, pgp, std::nullopt, std::nullopt};
  const std::string payload = "-----BEGIN PGP MESSAGE-----\n...";
  // The expected index is 1: the version part is passed over and the payload's type matches
  // despite its capitals. The armor is cut short, so the choice does not depend on decoding it.
  std::vector<AttachmentView> atts = {{"application/pgp-encrypted", "Version: 1"},
                                      {"Application/Octet-Stream", payload}};
  auto done = complete_message_security(sec, atts, std::nullopt);
  ASSERT_TRUE(done && done->encryption);
  EXPECT_EQ(done->encryption->payloadAttachment, 1u);

  // An armor header line alone is not enough for inline encryption. The next call has complete
  // armor around a readable packet and is recognised, with its recipient.
  EXPECT_FALSE(complete_message_security(std::nullopt, {}, std::string("-----BEGIN PGP MESSAGE-----\nabc")));
  auto inline_pgp = complete_message_security(std::nullopt, {},
                                              armored(pkesk_v3("\x01\x02\x03\x04\x05\x06\x07\x08")));
  ASSERT_TRUE(inline_pgp && inline_pgp->encryption);
  EXPECT_TRUE(inline_pgp->encryption->inline_);
  EXPECT_EQ(inline_pgp->encryption->recipients, std::vector<std::string>{"0102030405060708"});
}

TEST(Recognition, AutocryptNeedsASenderAndAnOrdinaryMessage) {
  const std::string key = std::string("\xC6\x06\x04\x00\x00\x00\x01\x16", 8);
  const std::string header = "Autocrypt: addr=a@b.c; keydata=" + base64_encode(key) + "\n";
  auto calls = std::make_shared<Calls>();
  auto ctx = fake_context(calls);
  // The same header counts when a sender is known, and is ignored without one or in a
  // multipart/report.
  EXPECT_TRUE(analyse_security(header + "Content-Type: text/plain\n\nx", std::string("a@b.c"), ctx).security);
  EXPECT_FALSE(analyse_security(header + "Content-Type: text/plain\n\nx", std::nullopt, ctx).security);
  EXPECT_FALSE(analyse_security(header + "Content-Type: multipart/report; boundary=r\n\n--r--\n",
                                std::string("a@b.c"), ctx)
                   .security);
  EXPECT_FALSE(message_security("From: a@b.c\nSubject: hi\n\nplain text\n", std::string("a@b.c")).security);
}

TEST(Decrypted, RebuiltEntityKeepsOnlyContentHeaders) {
  struct Case {
    const char* name;
    std::string plaintext;
    std::optional<std::string> sender;
    bool inline_;
    std::string want;
  };
  // The From line comes from the sender argument, never from the plaintext. Content and
  // MIME-Version headers stay, folded lines included, and get CRLF, while Subject and X-Other go
  // and the body keeps its line ends. Text that does not start with a header, or a line that is
  // not one, begins the body and is kept. Inline text is not searched for headers. In the last row
  // line breaks and angle brackets are removed from the sender, so "Bcc:" stays inside the From
  // line.
  const Case cases[] = {
      {"content headers kept",
       "Subject: hidden\nContent-Type: text/plain;\n charset=utf-8\nMIME-Version: 1.0\nX-Other: y\n\nbody\n",
       "a@b.c", false,
       "From: <a@b.c>\r\nContent-Type: text/plain;\r\n charset=utf-8\r\nMIME-Version: 1.0\r\n\r\nbody\n"},
      {"no header block", " starts with a blank\nmore\n", std::nullopt, false,
       "From: <>\r\n\r\n starts with a blank\nmore\n"},
      {"body line ends the headers", "Content-Type: text/plain\nnot a header\nrest\n", std::nullopt, false,
       "From: <>\r\nContent-Type: text/plain\r\n\r\nnot a header\nrest\n"},
      {"inline", "Subject: looks like one\n\nhi", std::nullopt, true,
       "From: <>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSubject: looks like one\n\nhi"},
      {"hostile sender", "\nx", std::string("a@b.c>\r\nBcc: <evil@x.y"), false, "From: <a@b.cBcc: evil@x.y>\r\n\r\nx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rebuild_decrypted_entity(c.plaintext, c.sender, c.inline_), c.want) << c.name;
  }
}


TEST(Decrypted, SmimeTamperProtection) {
  auto sig = [](SignatureStatus st, SignatureReason rs, bool partial = false) {
    SignatureCheck c;
    c.scheme = Scheme::Smime;
    c.status = st;
    c.reason = rs;
    c.partial = partial;
    return std::optional<SignatureCheck>(c);
  };
  using S = SignatureStatus;
  using R = SignatureReason;
  // Authenticated encryption is enough alone. Otherwise a signature inside must cover everything
  // and match the content: an expired signer or an untrusted key still shows that the bytes are
  // unchanged, whereas no verifier shows nothing. A partial signature fails even when verified,
  // because the rest could have been altered.
  const std::tuple<const char*, bool, std::optional<SignatureCheck>, bool> cases[] = {
      {"authenticated, unsigned", true, std::nullopt, true},
      {"enveloped, unsigned", false, std::nullopt, false},
      {"verified", false, sig(S::Verified, R::Trusted), true},
      {"signer expired", false, sig(S::Unverifiable, R::Expired), true},
      {"untrusted key", false, sig(S::Unverifiable, R::UntrustedKey), true},
      {"no verifier", false, sig(S::Unverifiable, R::NoVerifier), false},
      {"invalid", false, sig(S::Invalid, R::BadSignature), false},
      {"partial", false, sig(S::Verified, R::Trusted, true), false},
  };
  for (const auto& [name, authenticated, inner, want] : cases) {
    EXPECT_EQ(smime_tamper_protected(authenticated, inner), want) << name;
  }
  auto done = finish_smime_decryption("Content-Type: text/plain\r\nSubject: x\r\n\r\nhello\r\n", true, std::nullopt);
  ASSERT_TRUE(done) << done.error();
  // The final line break stays, as no multipart delimiter follows that could claim it.
  EXPECT_EQ(done->body_text, "hello\r\n");
  EXPECT_TRUE(done->tamper_protected);
}

TEST(DecryptionStatus, IntegrityAndSignerFingerprint) {
  // The first number after DECRYPTION_INFO tells of a modification check and the third of
  // authenticated encryption; one of them must be non-zero. So "0 9 2" passes while "0 9 0" and "0
  // 9" fail despite DECRYPTION_OKAY. A failure line counts whether it comes before or after the
  // okay, and a status line must start with the [GNUPG:] prefix.
  const std::pair<const char*, bool> cases[] = {
      {"[GNUPG:] DECRYPTION_INFO 2 9 0\n[GNUPG:] DECRYPTION_OKAY\n", true},
      {"[GNUPG:] DECRYPTION_INFO 0 9\n[GNUPG:] DECRYPTION_OKAY\n", false},
      {"[GNUPG:] DECRYPTION_INFO 0 9 0\n[GNUPG:] DECRYPTION_OKAY\n", false},
      {"[GNUPG:] DECRYPTION_INFO 0 9 2\n[GNUPG:] DECRYPTION_OKAY\n", true},
      {"[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] BADMDC\n", false},
      {"[GNUPG:] DECRYPTION_FAILED\n[GNUPG:] DECRYPTION_OKAY\n", false},
      {"gpg: [GNUPG:] DECRYPTION_OKAY\n", false},
      {"", false},
  };
  for (const auto& [status, ok] : cases) EXPECT_EQ(gpg_decryption_succeeded(status), ok) << status;
  const std::string fpr40(40, 'A');
  EXPECT_EQ(gpg_validsig_fingerprint("[GNUPG:] VALIDSIG X 1 2 3 " + fpr40 + "\n"), fpr40);
  // The last field here has 31 characters, too short for a fingerprint. The valid second line must
  // not make up for it.
  EXPECT_EQ(gpg_validsig_fingerprint("[GNUPG:] VALIDSIG X " + std::string(31, 'A') + "\n[GNUPG:] VALIDSIG " +
                                     fpr40 + "\n"),
            std::nullopt)
      << "only the first VALIDSIG counts";
  // Forty characters, but G is not a hex digit, so length alone does not qualify.
  EXPECT_EQ(gpg_validsig_fingerprint("[GNUPG:] VALIDSIG X " + std::string(39, 'A') + "G\n"), std::nullopt);
  // Damage outranks a missing key: the NO_SECKEY line comes first and still loses.
  EXPECT_EQ(classify_decrypt_failure("[GNUPG:] NO_SECKEY 1\n[GNUPG:] BADMDC\n"), DecryptFailure::Tampered);
  EXPECT_EQ(classify_decrypt_failure("[GNUPG:] NO_SECKEY 1\n"), DecryptFailure::NoSecretKey);
  EXPECT_EQ(classify_decrypt_failure("gpg: [GNUPG:] BADMDC\n"), DecryptFailure::Other);
  // The error number carries its source above the low 24 bits and the code at the bottom: 67108875
  // is 4 * 16777216 + 11, and 83886179 is 5 * 16777216 + 99. The source does not matter, as code
  // 99 means cancelled from either. A number with trailing letters, or none, falls to Other. A
  // wrong passphrase or a closed prompt outranks NO_SECKEY, and BADMDC outranks the passphrase.
  const std::pair<const char*, DecryptFailure> passphrase_cases[] = {
      {"[GNUPG:] NO_SECKEY 1\n[GNUPG:] BAD_PASSPHRASE 2\n", DecryptFailure::BadPassphrase},
      // The agent's code for a bad passphrase after its retries (source 4, code 11).
      {"[GNUPG:] ERROR pkdecrypt_failed 67108875\n[GNUPG:] DECRYPTION_FAILED\n", DecryptFailure::BadPassphrase},
      // The prompt closed (99, and 198 fully cancelled): the key is there,
      // whatever NO_SECKEY the run left behind.
      {"[GNUPG:] ERROR pkdecrypt_failed 67108963\n", DecryptFailure::Cancelled},
      {"[GNUPG:] NO_SECKEY 1\n[GNUPG:] ERROR pkdecrypt_failed 83886179\n[GNUPG:] DECRYPTION_FAILED\n",
       DecryptFailure::Cancelled},
      {"[GNUPG:] ERROR pkdecrypt_failed 83886278\n", DecryptFailure::Cancelled},
      {"[GNUPG:] ERROR pkdecrypt_failed 11x\n", DecryptFailure::Other},
      {"[GNUPG:] ERROR pkdecrypt_failed\n", DecryptFailure::Other},
      {"[GNUPG:] BADMDC\n[GNUPG:] BAD_PASSPHRASE 2\n", DecryptFailure::Tampered},
  };
  for (const auto& [status, want] : passphrase_cases) EXPECT_EQ(classify_decrypt_failure(status), want) << status;
}

// Missing content gives an empty string and undecodable content a marker text, so the two look
// different in a failed comparison.
std::string attachment_bytes(const records::Attachment& a) {
  if (!a.contentBase64) return {};
  auto bytes = base64_decode(*a.contentBase64, true);
  return bytes.value_or("<not base64>");
}

TEST(DecryptedEntity, BodiesAndAttachmentsInOrder) {
  // The outer parts cover each choice: an alternative gives both bodies, and the two parts marked
  // as attachments become files in message order, even the text/plain one. The byte E9 in
  // iso-8859-1 has to come out as UTF-8 é, and AAEC decodes to the bytes 0, 1, 2.
  const std::string raw =
      "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
      "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n"
      "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "caf=E9\r\n--a\r\nContent-Type: text/html\r\n\r\n<b>x</b>\r\n--a--\r\n--m\r\n"
      "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nAAEC\r\n--m\r\n"
      "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nnotes\r\n--m--\r\n";
  auto shown = parse_decrypted_entity(raw, std::nullopt, nullptr);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(shown->body_text, "café");
  EXPECT_EQ(shown->body_html, "<b>x</b>");
  ASSERT_EQ(shown->attachments.size(), 2u);
  EXPECT_EQ(shown->attachments[0].name, "a.bin");
  EXPECT_EQ(attachment_bytes(shown->attachments[0]), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(shown->attachments[1].mime, "text/plain");
  EXPECT_FALSE(shown->signature);

  // Deep nesting is cut off rather than followed.
  std::string deep;
  // Each round opens a multipart inside the previous one and none is closed. The check below asks
  // just for a result, so it does not fix the depth at which parsing stops.
  for (int i = 0; i < 200; ++i) deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) + "\r\n";
  deep += "Content-Type: text/plain\r\n\r\nbottom\r\n";
  EXPECT_TRUE(parse_decrypted_entity(deep, std::nullopt, nullptr));
}

// The reader shows the same bodies and files for a decrypted message as it
// did when decrypted content went through a separate GMime walk: the values
// below were taken from that walk.
TEST(DecryptedEntity, SameBodiesAndFilesAsBefore) {
  const char* root = std::getenv("KELV_TEST_DATA");
  // Must stop the test here, since building a string from a null pointer is undefined.
  ASSERT_NE(root, nullptr);
  std::ifstream in(std::string(root) + "/decrypt/entity.eml", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string plaintext = ss.str();
  // A file that cannot be opened leaves the stream empty, so this also catches a wrong data
  // folder.
  ASSERT_FALSE(plaintext.empty());
  // Takes the route of real decrypted content: rebuilt first, then parsed, so a header lost in
  // rebuilding would show up in the values below.
  const std::string rebuilt = rebuild_decrypted_entity(plaintext, std::string("alice@example.org"), false);
  auto shown = parse_decrypted_entity(rebuilt, std::string("alice@example.org"), nullptr);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(shown->body_text, "Bonjour, voici le café promis.");
  EXPECT_EQ(base::text::sha256_hex(shown->body_text), "d6cdee009bb1c2faeae38172e2404fd49431be0769f3e70fc42835e953deab6d");
  EXPECT_EQ(shown->body_html, "<p>Bonjour, voici le <b>café</b> promis.<img src=\"cid:logo@x\"></p>");

  struct Want {
    const char* name;
    const char* mime;
    std::size_t size;
    const char* sha256;
  };
  const Want want[] = {
      {"", "image/png", 70, "497790947d4666760ce38f3c00e852c71fdb66cae849bae8e9ede352719e1581"},
      {"devis 2026.pdf", "application/pdf", 82, "36dc4d8396e18eff67cf01ca1121f420465e698179be0d927351dbe6ac07884d"},
      {"chiffres.csv", "text/csv", 26, "d72cb24b57603369f887fd186234b21f570fc1eab0a77d86489a9b199729d70b"},
      {"", "message/rfc822", 86, "7242aa2dc26dfb43823c754a251d9fcb1c9ac43d12de5468c33ad6737b11bf76"},
  };
  // Fatal on purpose: the loop and the access to index 3 rely on four attachments being there. A
  // new row in the table needs a new count here.
  ASSERT_EQ(shown->attachments.size(), 4u);
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& a = shown->attachments[i];
    const std::string bytes = attachment_bytes(a);
    EXPECT_EQ(a.mime, want[i].mime) << i;
    // A row without a name skips the comparison, so that attachment may carry any name.
    if (*want[i].name) {
      EXPECT_EQ(a.name, want[i].name) << i;
    }
    EXPECT_EQ(bytes.size(), want[i].size) << i;
    EXPECT_EQ(base::text::sha256_hex(bytes), want[i].sha256) << a.name;
  }
  // The forwarded message is kept in two forms: its bytes, measured in the loop, and a parsed
  // message whose subject can be read.
  const auto& forwarded = shown->attachments[3];
  ASSERT_TRUE(forwarded.message);
  EXPECT_EQ(forwarded.message->subject, "earlier");
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
