// Decrypting the message open in the reader: S/MIME messages made by
// `openssl cms` (signed then encrypted, and each way decryption can fail),
// OpenPGP messages made by gpg in a temporary home, the choice of payload,
// and the reader's record that drops a late answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/commands/secure/decrypt_message.h"
#include "core/commands/secure/secure_fixture.h"
#include "core/commands/shell_files.h"
#include "base/text/base64.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/features/smime_certs.h"
#include "shim/runtime.h"

namespace kelv::core::commands::secure {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;

// The S/MIME command and the attachment fetch both carry payloads as Base64 text, while openssl
// and gpg leave raw bytes or armor in files. The cast only views the same bytes as unsigned.
std::string b64(const std::string& s) {
  return base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

class DecryptMessage : public test::secure::SecureCommandTest {
 protected:
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  // A test root, Carol's signing certificate under it, and two certificates
  // able to receive encrypted mail: "me" (whose identity is imported) and
  // "other" (whose is not).
  void make_certificates() {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before openssl reads it. The address in it has to be the sender's for the signature to count
    // as Carol's.
    std::ofstream(path("carol.cnf")) << "subjectAltName=email:carol@example.org\n"
                                        "extendedKeyUsage=emailProtection\n"
                                        "keyUsage=digitalSignature,keyEncipherment\n"
                                        "basicConstraints=CA:FALSE\n";
    // An ASSERT_ in this helper leaves only the helper: after a failed openssl call the test
    // itself runs on, and later failures may be mere consequences of the first.
    ASSERT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Root -addext "
                       "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
                       path("root.key") + " -out " + path("root.pem")));
    ASSERT_TRUE(run_ok("openssl req -newkey rsa:2048 -nodes -subj /CN=Carol -keyout " + path("carol.key") +
                       " -out " + path("carol.csr")));
    // The extensions come from the file because `openssl x509 -req` does not take them over from
    // the request by default.
    ASSERT_TRUE(run_ok("openssl x509 -req -in " + path("carol.csr") + " -CA " + path("root.pem") + " -CAkey " +
                       path("root.key") + " -CAcreateserial -days 20 -extfile " + path("carol.cnf") + " -out " +
                       path("carol.pem")));
    ASSERT_TRUE(run_ok("openssl x509 -in " + path("carol.pem") + " -outform DER -out " + path("carol.der")));
    // These two are self-signed: encrypting to someone needs only the public key in the
    // certificate, so no chain to the root is required.
    for (const std::string name : {"me", "other"}) {
      ASSERT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=" + name +
                         " -addext subjectAltName=email:" + name +
                         "@example.org -addext keyUsage=digitalSignature,keyEncipherment -keyout " + path(name + ".key") +
                         " -out " + path(name + ".pem")));
    }
    ASSERT_TRUE(run_ok("openssl x509 -in " + path("me.pem") + " -outform DER -out " + path("me.der")));
    ASSERT_TRUE(run_ok("openssl pkcs8 -topk8 -nocrypt -in " + path("me.key") + " -outform DER -out " + path("me.p8")));
    std::ofstream(path("entity.txt"), std::ios::binary)
        << "Content-Type: text/plain; charset=utf-8\r\nSubject: inner\r\n\r\nRendez-vous jeudi.\r\n";
    // Without -nodetach openssl writes a multipart/signed message, with the text readable and the
    // signature in a part of its own. That part is what later shows up as an attachment.
    ASSERT_TRUE(run_ok("openssl cms -sign -in " + path("entity.txt") + " -signer " + path("carol.pem") + " -inkey " +
                       path("carol.key") + " -out " + path("signed.eml")));
  }

  // Kept apart from make_certificates so that a test can first try to decrypt with no identity
  // stored. It reads me.der and me.p8, so the certificates must be made before it is called.
  void import_me() {
    ASSERT_TRUE(storage::smime_identity_add(*db, "fp-me", bytes_of(read_file(path("me.der"))),
                                            bytes_of(read_file(path("me.p8"))), 1));
  }

  // `openssl cms -encrypt` of `input` to `recipient`, as DER.
  std::string encrypt(const std::string& input, const std::string& recipient, const std::string& cipher) {
    // The name depends on recipient and cipher only, so a second call with the same pair, such as
    // "me" with "-aes-256-gcm", overwrites the file. Earlier results are unaffected, since each
    // call returns the content as a string.
    const auto out = path("enc-" + recipient + cipher + ".der");
    EXPECT_TRUE(run_ok("openssl cms -encrypt " + cipher + " -in " + path(input) + " -outform DER -out " + out + " " +
                       path(recipient + ".pem")));
    return read_file(out);
  }

  // Carol's certificate chains to a root made for this test, so her signature can be verified only
  // when that root is passed as the trust anchor.
  DecryptOptions with_test_root() {
    DecryptOptions o;
    o.anchors = std::make_shared<const mail::security::TrustAnchors>(
        mail::security::TrustAnchors::from_pem(read_file(path("root.pem"))));
    return o;
  }


};

TEST_F(DecryptMessage, SignedThenEncryptedSmimeKeepsTheSignersCertificate) {
  make_certificates();
  import_me();
  const std::string der = encrypt("signed.eml", "me", "-aes256");
  auto d = run(decrypt_smime_command(*app_, b64(der), std::string("carol@example.org"), with_test_root()));
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(d->body_text, "Rendez-vous jeudi.\r\n");
  // As in any signed message the reader opens, the signature is listed.
  ASSERT_EQ(d->attachments.size(), 1u);
  EXPECT_TRUE(d->attachments[0].mime.ends_with("pkcs7-signature")) << d->attachments[0].mime;
  ASSERT_TRUE(d->signature);
  EXPECT_EQ(d->signature->status, records::SignatureStatus::Verified);
  // -aes256 is a CBC cipher, which does not detect changes by itself; the protection reported here
  // comes from the verified signature.
  EXPECT_TRUE(d->tamper_protected);

  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // The result has two layers: the outer one says whether the query worked, the inner one whether
  // a certificate valid at `now` was found. Hence the double dereference below.
  auto kept = storage::smime_peer_cert_for(*db, "carol@example.org", now);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(*kept) << "the signer's certificate is kept for replies";
  EXPECT_EQ(**kept, bytes_of(read_file(path("carol.der"))));

  // Checked against roots that do not hold the test root, the signature is
  // not verified and nothing is kept for another sender.
  auto unknown = run(decrypt_smime_command(*app_, b64(der), std::string("dave@example.org")));
  // Decryption still succeeds. What could not be confirmed shows only in the signature's status,
  // so the reader can display the text all the same.
  ASSERT_TRUE(unknown) << unknown.error().text;
  ASSERT_TRUE(unknown->signature);
  EXPECT_NE(unknown->signature->status, records::SignatureStatus::Verified);
  // Dave's address is new to the database, so the certificate kept for Carol by the first call
  // cannot answer this lookup.
  auto none = storage::smime_peer_cert_for(*db, "dave@example.org", now);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// Each way of failing has its own kind: 0 no identity stored, 1 encrypted to someone else, 2 a
// cipher that is not supported, 3 content that fails its integrity check, 4 not a CMS object, and
// -1 for input that is not valid Base64.
TEST_F(DecryptMessage, SmimeFailureKinds) {
  make_certificates();
  // Encrypting needs only the certificate file, so this message can exist before the identity is
  // imported.
  const std::string to_me = encrypt("entity.txt", "me", "-aes256");
  // Without any identity first: kind 0.
  auto no_identity = run(decrypt_smime_command(*app_, b64(to_me), std::nullopt));
  ASSERT_FALSE(no_identity);
  EXPECT_EQ(no_identity.error().kind, 0);
  import_me();

  // GCM carries an authentication tag, so a single flipped bit is certain to be noticed. With CBC
  // the same change could pass as damaged text.
  std::string altered = encrypt("entity.txt", "me", "-aes-256-gcm");
  // The index below is unsigned: for a result shorter than 30 bytes the subtraction would wrap
  // round to a huge position.
  ASSERT_GT(altered.size(), 40u);
  altered[altered.size() - 30] ^= 0x01;  // inside the encrypted content or its tag

  struct Case {
    const char* name;
    std::string payload;
    int kind;
    std::string text_has;
  };
  // For the last case, "ab" encodes to "YWI=", and cutting at the "=" leaves "YWI", which is
  // refused.
  const Case cases[] = {
      {"to someone else", b64(encrypt("entity.txt", "other", "-aes256")), 1, ""},
      {"cipher not offered", b64(encrypt("entity.txt", "me", "-camellia128")), 2, ""},
      {"altered in transit", b64(altered), 3, ""},
      {"not CMS", b64("not a CMS object at all"), 4, ""},
      {"not Base64", "@@@@", -1, "invalid: "},
      // Two bytes always need one "=": without it the text is refused. (A
      // random message body may need no padding at all.)
      {"Base64 without its padding", b64("ab").substr(0, b64("ab").find('=')), -1, "invalid: "},
  };
  for (const auto& c : cases) {
    auto r = run(decrypt_smime_command(*app_, c.payload, std::nullopt));
    // This has to stop the test, because reading error() from a result that holds a value is
    // undefined behaviour.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().text;
    EXPECT_TRUE(r.error().text.starts_with(c.text_has)) << c.name << ": " << r.error().text;
  }
  // Spaces and line ends around the Base64 are accepted. It is the message that failed for want of
  // an identity, so the import alone made the difference.
  auto ok = run(decrypt_smime_command(*app_, "  " + b64(to_me) + "\r\n", std::nullopt));
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->body_text, "Rendez-vous jeudi.\r\n");
  EXPECT_FALSE(ok->signature);
  EXPECT_FALSE(ok->tamper_protected) << "enveloped without a signature";

  // Authenticated encryption alone protects the content.
  auto gcm = run(decrypt_smime_command(*app_, b64(encrypt("entity.txt", "me", "-aes-256-gcm")), std::nullopt));
  // This is the same kind of message as the altered one, left intact, which ties kind 3 above to
  // the flipped bit and not to the cipher.
  ASSERT_TRUE(gcm) << gcm.error().text;
  EXPECT_TRUE(gcm->tamper_protected);
}

TEST_F(DecryptMessage, OpenPgpPayloadsFromTheReader) {
  const auto home = dir.path() / "gnupg";
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  const auto gpg = "gpg --homedir " + home.string() + " --batch --pinentry-mode loopback --passphrase '' ";
  ASSERT_TRUE(run_ok(gpg + "--quick-gen-key 'Me <me@example.org>' future-default default never"));
  // Zoe's secret key stays in this second keyring. Only her public key is imported into the first,
  // which can therefore encrypt to her but not read the result.
  const auto other = dir.path() / "gnupg-other";
  fs::create_directories(other);
  fs::permissions(other, fs::perms::owner_all);
  const auto gpg_other = "gpg --homedir " + other.string() + " --batch --pinentry-mode loopback --passphrase '' ";
  ASSERT_TRUE(run_ok(gpg_other + "--quick-gen-key 'Zoe <zoe@example.org>' future-default default never"));
  ASSERT_TRUE(run_ok(gpg_other + "--armor -o " + path("zoe.asc") + " --export zoe@example.org"));
  ASSERT_TRUE(run_ok(gpg + "--import " + path("zoe.asc")));

  std::ofstream(path("mime.txt"), std::ios::binary)
      << "Content-Type: multipart/mixed; boundary=b\r\nSubject: hidden\r\n\r\n--b\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\nLe code est 4711.\r\n--b\r\n"
         "Content-Type: application/octet-stream; name=k.bin\r\nContent-Disposition: attachment; filename=k.bin\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b--\r\n";
  std::ofstream(path("inline.txt"), std::ios::binary) << "Subject: looks like a header\r\n\r\nplain words\r\n";
  // "--trust-model always" is needed because gpg in batch mode will not encrypt to a key whose
  // ownership is not established, as with Zoe's imported one.
  ASSERT_TRUE(run_ok(gpg + "--armor --trust-model always -r me@example.org -o " + path("mime.asc") + " --encrypt " +
                     path("mime.txt")));
  ASSERT_TRUE(run_ok(gpg + "--armor --trust-model always -r me@example.org -o " + path("inline.asc") +
                     " --encrypt " + path("inline.txt")));
  ASSERT_TRUE(run_ok(gpg + "--armor --trust-model always -r zoe@example.org -o " + path("zoe.msg") + " --encrypt " +
                     path("inline.txt")));

  DecryptOptions options;
  options.gpg_home = home;
  // The callback counts its calls through a reference to this local. That works because run()
  // returns only after the command has ended.
  int fetched = 0;
  // A PGP/MIME message as the reader holds it: the encrypted part without
  // its content, fetched when asked.
  options.fetch_attachment = [&](std::size_t index, std::optional<std::string> name) -> asio::awaitable<Result<std::string>> {
    ++fetched;
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(name, "encrypted.asc");
    co_return b64(read_file(path("mime.asc")));
  };
  DecryptRequest pgp_mime;
  pgp_mime.account_id = "a1";
  pgp_mime.folder = "INBOX";
  pgp_mime.uid = 7;
  pgp_mime.sender = "alice@example.org";
  // The 1 is the index of the attachment holding the payload, and the callback must receive the
  // same number. In PGP/MIME part 0 is only the control part, and the encrypted data follows it.
  pgp_mime.message.security.encryption = records::Encryption{records::Scheme::Openpgp, {}, true, 1, false};
  pgp_mime.message.attachments.resize(2);
  pgp_mime.message.attachments[0].mime = "application/pgp-encrypted";
  pgp_mime.message.attachments[1].name = "encrypted.asc";
  pgp_mime.message.attachments[1].mime = "application/octet-stream";
  auto d = run(decrypt_open_message(*app_, pgp_mime, options));
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(fetched, 1);
  // The text has no final line break: in MIME the CRLF before a boundary belongs to the boundary.
  EXPECT_EQ(d->body_text, "Le code est 4711.");
  ASSERT_EQ(d->attachments.size(), 1u);
  EXPECT_EQ(d->attachments[0].contentBase64, "AAECAw==");
  // There is no signature here, so the protection reported comes from OpenPGP's own integrity
  // check on the encrypted data.
  EXPECT_TRUE(d->tamper_protected);
  EXPECT_FALSE(d->signature);

  // Held content is used as it is; a fetch that fails, or an index outside
  // the list, is kind 4.
  auto held = pgp_mime;
  held.message.attachments[1].contentBase64 = b64(read_file(path("mime.asc")));
  EXPECT_TRUE(run(decrypt_open_message(*app_, held, options)));
  // `options` still has its callback, so a count that stays at 1 shows that held content is not
  // fetched again.
  EXPECT_EQ(fetched, 1);
  auto refusing = options;
  refusing.fetch_attachment = [](std::size_t, std::optional<std::string>) -> asio::awaitable<Result<std::string>> {
    co_return fail(CoreError::invalid("pièce jointe introuvable"));
  };
  auto refused = run(decrypt_open_message(*app_, pgp_mime, refusing));
  ASSERT_FALSE(refused);
  // The callback's own error text is passed on, so the user learns why the fetch failed.
  EXPECT_EQ(refused.error(), (DecryptFailed{4, "invalid: pièce jointe introuvable"}));
  auto outside = pgp_mime;
  // The list has two entries, 0 and 1, so 2 is the first index outside it. With no index at all
  // the answer is the same, as long as the message is not marked inline.
  outside.message.security.encryption->payloadAttachment = 2;
  EXPECT_EQ(run(decrypt_open_message(*app_, outside, options)).error(), (DecryptFailed{4, "message mal formé"}));
  outside.message.security.encryption->payloadAttachment.reset();
  EXPECT_EQ(run(decrypt_open_message(*app_, outside, options)).error(), (DecryptFailed{4, "message mal formé"}));

  // Inline: the text body itself goes to gpg, and comes back as text even
  // when it starts like a header block.
  DecryptRequest in_body = pgp_mime;
  in_body.message.attachments.clear();
  // Here a missing index is correct: the last flag marks the payload as being in the body, and the
  // attachments are cleared so that nothing else could supply it.
  in_body.message.security.encryption = records::Encryption{records::Scheme::Openpgp, {}, true, std::nullopt, true};
  in_body.message.bodyText = read_file(path("inline.asc"));
  auto inl = run(decrypt_open_message(*app_, in_body, options));
  ASSERT_TRUE(inl) << inl.error().text;
  // In the PGP/MIME case the leading headers are parsed away; here the "Subject:" line must
  // survive as part of the text.
  EXPECT_EQ(inl->body_text, "Subject: looks like a header\r\n\r\nplain words\r\n");

  // A message for a key the user lacks.
  in_body.message.bodyText = read_file(path("zoe.msg"));
  auto lacking = run(decrypt_open_message(*app_, in_body, options));
  ASSERT_FALSE(lacking);
  // Unlike S/MIME, where a message for someone else is kind 1, a missing OpenPGP key gives -1 and
  // a readable explanation.
  EXPECT_EQ(lacking.error(), (DecryptFailed{-1, "This message is encrypted for a key that is not in your GnuPG "
                                                "keyring."}));
}

// The token given to show() names the message on screen, and apply() takes an outcome only under
// that same token. A slow decryption can therefore not put its text under another message.
TEST(ShownDecryptionTest, OnlyTheShownMessageTakesItsAnswer) {
  mail::openpgp::DecryptedMessage first;
  first.body_text = "first";
  ShownDecryption shown;
  shown.show(1);
  // The user moves on before the answer for message 1 arrives.
  shown.show(2);
  EXPECT_FALSE(shown.apply(1, first));
  EXPECT_FALSE(shown.decrypted());
  EXPECT_FALSE(shown.failure());

  // The flag is true for kinds 0 and 1 alone, where the user has no identity that fits. The other
  // failures are kept without that mark.
  const std::pair<int, bool> kinds[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {-1, false}};
  for (auto [kind, marked] : kinds) {
    // Each kind gets a token of its own, 10 to 14. For -1 the cast gives the largest 64-bit value
    // and the sum wraps round to 9, which is well defined for unsigned numbers.
    shown.show(10 + static_cast<std::uint64_t>(kind));
    EXPECT_TRUE(shown.apply(10 + static_cast<std::uint64_t>(kind), std::unexpected(DecryptFailed{kind, "x"})));
    EXPECT_EQ(shown.not_decryptable_here(), marked) << kind;
    EXPECT_EQ(shown.failure()->kind, kind);
  }
  // A late success for an earlier message does not clear the shown one's
  // failure; its own answer does.
  EXPECT_FALSE(shown.apply(2, first));
  EXPECT_TRUE(shown.failure());
  EXPECT_TRUE(shown.apply(shown.token(), first));
  EXPECT_EQ(shown.decrypted()->body_text, "first");
  EXPECT_FALSE(shown.failure());
}

}  // namespace
}  // namespace kelv::core::commands::secure
