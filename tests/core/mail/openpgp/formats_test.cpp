// Pure readers of the OpenPGP area: MIME structure on raw bytes, colon
// listings, user ids, packets and armor, status lines into signature
// results, Autocrypt headers.
#include <gtest/gtest.h>

#include <string>

#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "core/mail/openpgp/token_lifetime.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/signature_result.h"
#include "core/records/record_helpers.h"
#include "auth_results_fixture.h"

namespace kelv::core::mail::openpgp {
namespace {

TEST(MimeStructure, SplitsHeadersAndValues) {
  // Without a blank line the whole input counts as headers and the body is empty.
  EXPECT_EQ(split_header_body("A: 1\r\nB: 2").first, "A: 1\r\nB: 2");
  EXPECT_EQ(split_header_body("A: 1\r\nB: 2").second, "");
  // The headers keep the line end of their last line, while the blank line itself goes to neither
  // side.
  auto [h, b] = split_header_body("A: 1\r\n\r\nbody\r\n");
  EXPECT_EQ(h, "A: 1\r\n");
  EXPECT_EQ(b, "body\r\n");
  // A leading bare line feed is already the blank line: no headers, and the rest is body.
  EXPECT_EQ(split_header_body("\nbody").second, "body");

  const std::string block =
      "Content-Type: text/plain\r\nautocrypt: addr=a@b.c;\r\n\tkeydata=AAAA\r\n BBBB\r\nX: y\r\n";
  // Names match in any letter case. Each fold, CRLF plus tab or CRLF plus space, becomes one
  // space, so the key data reads "AAAA BBBB" and its reader has to cope with the gap.
  EXPECT_EQ(header_values(block, "Autocrypt"), std::vector<std::string>{"addr=a@b.c; keydata=AAAA BBBB"});
  EXPECT_EQ(header_values(block, "CONTENT-TYPE"), std::vector<std::string>{"text/plain"});
  EXPECT_TRUE(header_values(block, "subject").empty());
}

TEST(MimeStructure, ContentTypeParameters) {
  // The type is lower-cased, while values keep their case. Inside quotes a backslash yields the
  // next character and a semicolon does not end the parameter, so the boundary reads a"b;c.
  auto ct = parse_content_type(R"( Multipart/Signed ; protocol="application/pgp-signature"; boundary="a\"b;c" ; x=1)");
  EXPECT_EQ(ct.mime_type, "multipart/signed");
  EXPECT_EQ(content_type_param(ct, "protocol"), "application/pgp-signature");
  EXPECT_EQ(content_type_param(ct, "boundary"), "a\"b;c");
  EXPECT_EQ(content_type_param(ct, "x"), "1");
  // A piece without an equals sign is dropped rather than kept with an empty value.
  EXPECT_TRUE(parse_content_type("multipart/mixed; junk").params.empty());
  // Both entries of a repeated name are kept and the lookup returns the first, whatever the letter
  // case: n=1 wins over N=2.
  auto dup = parse_content_type("a/b; n=1; N=2");
  EXPECT_EQ(dup.params.size(), 2u);
  EXPECT_EQ(content_type_param(dup, "n"), "1");
}

TEST(MimeStructure, MultipartParts) {
  // "--xxnot" is content, since more than blanks follows the boundary, while "--xx" with trailing
  // spaces is a delimiter. The line end before a delimiter belongs to it, so the parts carry none.
  // "--xx--" closes the list, and the later "--xx" with its C is epilogue.
  const std::string body =
      "preamble\r\n--xx\r\nA\r\n--xxnot\r\n--xx  \r\nB\n--xx--\r\nepilogue\r\n--xx\r\nC\r\n";
  auto parts = split_multipart_body(body, "xx");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], "A\r\n--xxnot");
  EXPECT_EQ(parts[1], "B");
  // Without a closing delimiter the part begun is not returned, so a cut-off message gives no
  // parts.
  EXPECT_TRUE(split_multipart_body("--xx\r\nonly\r\n", "xx").empty());
}

TEST(MimeStructure, LenientBase64AndTransferEncodings) {
  // "aGVsbA" lacks both padding signs and "aGVsbA=" one of them, yet both give "hell". Line breaks
  // are skipped, and input without a single base64 character gives an empty string instead of an
  // error.
  const std::pair<std::string, std::string> cases[] = {
      {"aGVsbG8=", "hello"}, {"aGVs\r\nbG8=", "hello"}, {"aGVsbA=", "hell"}, {"aGVsbA", "hell"},
      {"!!!", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base64_decode_lenient(in), want) << in;
  // The encoding name matches in any letter case. "=3D" becomes "=", and "=" at a line end is a
  // soft break that vanishes, joining b and c.
  EXPECT_EQ(decode_transfer_encoding("Content-Transfer-Encoding:  QUOTED-printable\r\n", "a=3Db=\r\nc"), "a=bc");
  EXPECT_EQ(decode_transfer_encoding("", "raw"), "raw");
  // Bare line feeds gain a carriage return and an existing CRLF is not doubled. Signatures over
  // text are computed on this form, so a doubled one would break them.
  EXPECT_EQ(canonicalize_crlf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
}

TEST(Listing, ChoosesUsableMatchingKey) {
  struct Case {
    const char* name;
    std::string listing;
    std::optional<std::string> want;
  };
  // The address is in capitals here and in lower case in the query, so every match below also
  // relies on ignoring case.
  const std::string uid_a = "uid:u::::1::H::Alice <ALICE@example.org>::::::::::0:\n";
  // Builds a pub line with validity in field 2, creation time in field 6 and capabilities in field
  // 12, followed by the fpr line with the fingerprint in field 10. The caller adds the uid line,
  // which belongs to the key before it.
  auto pub = [](const char* validity, const char* created, const char* caps, const char* fpr) {
    return std::string("pub:") + validity + ":255:22:ID:" + created + ":::u:::" + caps + ":::::ed25519:::0:\n" +
           "fpr:::::::::" + fpr + ":\n";
  };
  // Revoked keys are out wherever they stand. Among usable ones validity decides first: "u" from
  // time 5 beats "f" from time 20. Then the newer wins, and on a full tie the later in the
  // listing. A capital E means the key as a whole can encrypt, even if the primary has no "e" of
  // its own; a capital D disables it. In the last case the sec line starts another key, so the uid
  // after it no longer counts for P.
  const Case cases[] = {
      {"revoked first", pub("r", "10", "scESC", "R1") + uid_a + pub("u", "5", "scESC", "OK") + uid_a, "OK"},
      {"revoked last", pub("u", "5", "scESC", "OK") + uid_a + pub("r", "10", "scESC", "R1") + uid_a, "OK"},
      {"trust beats age", pub("f", "20", "scESC", "F") + uid_a + pub("u", "5", "scESC", "U") + uid_a, "U"},
      {"newer wins", pub("f", "20", "scESC", "NEW") + uid_a + pub("f", "5", "scESC", "OLD") + uid_a, "NEW"},
      {"later wins a tie", pub("f", "5", "scESC", "A") + uid_a + pub("f", "5", "scESC", "B") + uid_a, "B"},
      {"lower-case caps plus E", pub("u", "5", "scaE", "E") + uid_a, "E"},
      {"disabled", pub("u", "5", "scED", "D") + uid_a, std::nullopt},
      {"no encryption", pub("u", "5", "scSC", "S") + uid_a, std::nullopt},
      {"expired uid", pub("u", "5", "scESC", "X") + "uid:e::::1::H::<alice@example.org>::::::::::0:\n",
       std::nullopt},
      {"uid after a foreign key",
       pub("u", "5", "scESC", "P") + "sec:u:255:22:ID:5:::u:::scESC:::\n" + uid_a, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_key_from_listing(c.listing, "alice@example.org", false), c.want) << c.name;
  }
}

TEST(UserIds, NamesAddressesAndEscapes) {
  // The address comes out in lower case, while the name keeps its spelling.
  EXPECT_EQ(user_id_email("Alice Doe <ALICE@Example.ORG>"), "alice@example.org");
  EXPECT_EQ(user_id_name("Alice Doe <ALICE@Example.ORG>"), "Alice Doe");
  EXPECT_EQ(user_id_email(" bob@example.org "), "bob@example.org");
  // A user id that is a bare address has no name, so callers get nothing rather than the address
  // twice.
  EXPECT_EQ(user_id_name("bob@example.org"), std::nullopt);
  // Angle brackets alone do not make an address; without an @ there is none.
  EXPECT_EQ(user_id_email("Carol <carol>"), std::nullopt);
  // An escape needs two hexadecimal digits in either case, so the cut-off "\x4" stays as written.
  EXPECT_EQ(gpg_unescape("a\\x3ab\\x3Ac\\x4"), "a:b:c\\x4");
}

// Writes a new-format packet: 0xC0 plus the tag, so tag 13 gives 0xCD, then a one-byte length.
// That length form ends at 191 bytes, so a longer body would be read wrongly.
std::string new_packet(std::uint8_t tag, const std::string& body) {
  std::string out(1, static_cast<char>(0xC0 | tag));
  out.push_back(static_cast<char>(body.size()));
  return out + body;
}

// A version-4 signature body with the given hashed and unhashed subpacket
// areas.
std::string sig_v4(const std::string& hashed, const std::string& unhashed) {
  // The four bytes are version 4, signature type 0, public-key algorithm 1 (RSA) and hash
  // algorithm 8 (SHA-256). Both areas follow with a two-byte length, high byte first.
  std::string b = {4, 0, 1, 8};
  b.push_back(static_cast<char>(hashed.size() >> 8));
  b.push_back(static_cast<char>(hashed.size() & 0xFF));
  b += hashed;
  b.push_back(static_cast<char>(unhashed.size() >> 8));
  b.push_back(static_cast<char>(unhashed.size() & 0xFF));
  b += unhashed;
  return b + std::string(4, '\0');
}

TEST(Packets, ReadsPacketsSignaturesAndFingerprints) {
  // 0xC2 is a new-format header for tag 2. 0xE1 lies in the range of partial lengths and announces
  // a first chunk of 2 bytes, here "xx". The complete packet before it is still returned.
  const std::string partial = std::string("\xC2\xE1", 2) + "xx";
  auto pk = openpgp_packets(new_packet(13, "uid") + partial);
  ASSERT_EQ(pk.size(), 1u) << "a partial body length stops the list";
  EXPECT_EQ(pk[0].tag, 13);
  const std::string old_format("\xB4\x02hi", 4);  // tag 13, one length byte
  auto old = openpgp_packets(old_format);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].body, "hi");

  // A subpacket's length byte counts its type byte too: 5 is type 2, the creation time, plus four
  // bytes, here 0x00000100 or 256. In the fingerprints 0x16 is 22: type 0x21, the key version 4
  // and 20 bytes.
  const std::string created = std::string("\x05\x02", 2) + std::string("\x00\x00\x01\x00", 4);
  const std::string fpr_a = std::string("\x16\x21\x04", 3) + std::string(20, '\xAA');
  const std::string fpr_b = std::string("\x16\x21\x04", 3) + std::string(20, '\xBB');
  auto info = read_signature_packet(new_packet(2, sig_v4(created + fpr_a, fpr_b)));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->created, 256u);
  // The signature covers just the hashed area; the unhashed one can be changed without breaking
  // it, so its 0xBB fingerprint must not replace the 0xAA one. The 20 bytes become 40 hexadecimal
  // digits.
  EXPECT_EQ(info->issuer_fingerprint, std::string(40, 'A')) << "hashed area wins";
  EXPECT_EQ(algorithm_label(info->public_key_algorithm, info->hash_algorithm), "RSA, SHA-256");
  // An algorithm number without a known name is shown as the number, so the label is never empty.
  EXPECT_EQ(algorithm_label(99, 8), "#99, SHA-256");

  std::string v5key = new_packet(6, std::string("\x05rest", 5));
  // The version 4 fingerprint is a SHA-1, 40 hexadecimal digits. Version 5 keys are hashed
  // differently, so none is given rather than a wrong one.
  EXPECT_EQ(openpgp_key_fingerprint(v5key), std::nullopt);
  auto v4 = openpgp_key_fingerprint(new_packet(6, std::string("\x04rest", 5)));
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->size(), 40u);
}

TEST(Packets, Dearmor) {
  // Text before the BEGIN line is skipped, and the armor headers end at the blank line. The two
  // data lines are joined before decoding, and the "=abcd" checksum line is not part of the data.
  const std::string good =
      "junk\n-----BEGIN PGP MESSAGE-----\nVersion: x\n\naGVs\nbG8=\n=abcd\n-----END PGP MESSAGE-----\n";
  EXPECT_EQ(dearmor(good), "hello");
  // Armor whose data decodes to nothing is a failure here, although the lenient decoder returns an
  // empty string for such input.
  EXPECT_EQ(dearmor("-----BEGIN PGP MESSAGE-----\n\n%%%%\n-----END PGP MESSAGE-----\n"), std::nullopt);
  EXPECT_EQ(dearmor("no armor"), std::nullopt);
}

TEST(SignatureResult, StatusListingAndSender) {
  // The user id in GOODSIG differs on purpose from those in the listings, so a result shows which
  // source was used. VALIDSIG ends with the primary key's fingerprint and starts with that of the
  // signing key.
  const std::string good = "[GNUPG:] GOODSIG 1122 Someone Else <x@y.z>\n"
                           "[GNUPG:] VALIDSIG ABCD 2024-01-01 1700000000 0 4 0 22 8 00 FPRPRIMARY\n";
  auto listing = [](const char* validity, const char* uid) {
    return std::string("pub:u:255:22:ID:1:::u:::scSC:::\nuid:") + validity + "::::1::H::" + uid + "::::\n";
  };
  struct Case {
    const char* name;
    std::string status, listing;
    SignatureStatus st;
    SignatureReason rs;
    std::optional<std::string> signer_email;
  };
  const Case cases[] = {
      {"trusted", good, listing("u", "Alice <ALICE@example.org>"), SignatureStatus::Verified,
       SignatureReason::Trusted, "alice@example.org"},
      {"marginal", good, listing("m", "Alice <alice@example.org>"), SignatureStatus::Unverifiable,
       SignatureReason::UntrustedKey, "alice@example.org"},
      {"other address", good, listing("u", "Mallory <m@example.org>"), SignatureStatus::Unverifiable,
       SignatureReason::AddressMismatch, "x@y.z"},
      {"unknown key", "[GNUPG:] ERRSIG 11 22 8 00 1 9 FPR\n[GNUPG:] NO_PUBKEY 11\n", "",
       SignatureStatus::Unverifiable, SignatureReason::UnknownKey, std::nullopt},
      {"unsupported", "[GNUPG:] ERRSIG 11 22 8 00 1 4 FPR\n", "", SignatureStatus::Unverifiable,
       SignatureReason::Unsupported, std::nullopt},
      {"expired then bad", "[GNUPG:] EXPKEYSIG 1 a\n[GNUPG:] BADSIG 1 a\n", "", SignatureStatus::Invalid,
       SignatureReason::BadSignature, std::nullopt},
      {"bad then expired", "[GNUPG:] BADSIG 1 a\n[GNUPG:] EXPKEYSIG 1 a\n", "", SignatureStatus::Invalid,
       SignatureReason::BadSignature, std::nullopt},
      {"validsig only", "[GNUPG:] VALIDSIG A B 5 0 4 0 1 8 00 FPR\n", "", SignatureStatus::Unverifiable,
       SignatureReason::Malformed, std::nullopt},
      {"quoted status is not status", "gpg: [GNUPG:] GOODSIG 1 a\n [GNUPG:] GOODSIG 1 a\n", "",
       SignatureStatus::Unverifiable, SignatureReason::Malformed, std::nullopt},
  };
  for (const auto& c : cases) {
    // The sender is given with blanks and capitals, so the comparison has to trim it and ignore
    // case.
    auto check = openpgp_signature_check(c.status, c.listing, std::nullopt, std::string(" Alice@Example.org "));
    EXPECT_EQ(check.status, c.st) << c.name;
    EXPECT_EQ(check.reason, c.rs) << c.name;
    EXPECT_EQ(check.signerEmail, c.signer_email) << c.name;
  }
  // Full validity "f" is enough as well as ultimate "u". The fingerprint must be the primary
  // key's, from the end of VALIDSIG, not ABCD from its start.
  auto trusted = openpgp_signature_check(good, listing("f", "Alice <alice@example.org>"), std::nullopt,
                                         std::string("alice@example.org"));
  EXPECT_EQ(trusted.fingerprint, "FPRPRIMARY");
  EXPECT_EQ(trusted.signedAt, 1700000000);
  EXPECT_EQ(trusted.signerName, "Alice");
  // From the status alone, VALIDSIG without GOODSIG gives no check at all; openpgp_signature_check
  // turns that same input into Unverifiable with reason Malformed.
  EXPECT_FALSE(openpgp_check_from_status("[GNUPG:] VALIDSIG A B 5 0 4 0 1 8 00 FPR\n", "", std::nullopt));

  // With no status lines and no issuer fingerprint, the key id from the signature packet is the
  // last means to name the signer.
  SignaturePacketInfo v3;
  v3.version = 3;
  v3.issuer_key_id = "0011223344556677";
  v3.public_key_algorithm = 1;
  v3.hash_algorithm = 8;
  EXPECT_EQ(openpgp_signature_check("", "", v3, std::nullopt).fingerprint, "0011223344556677");
}

TEST(Autocrypt, HeaderReading) {
  // A minimal v4 public-key packet, so that the fingerprint can be computed.
  const std::string key = new_packet(6, std::string("\x04\x00\x00\x00\x01\x16", 6));
  const std::string kd = base64_encode(key);
  // The fold falls inside the base64 text, after its fourth character, so the space left by
  // unfolding has to be removed before keydata equals kd.
  const std::string folded = kd.substr(0, 4) + "\r\n " + kd.substr(4);
  struct Case {
    const char* name;
    std::string headers;
    bool found;
    bool prefer = false;
  };
  // An attribute starting with an underscore may be ignored, but any other unknown one voids the
  // header, and so does an empty name. Two headers for one sender void each other even when they
  // are identical, as there is no rule for choosing. prefer-encrypt counts only as "mutual", in
  // any letter case.
  const Case cases[] = {
      {"plain", "Autocrypt: addr=alice@example.org; keydata=" + kd + "\r\n", true},
      {"folded key data", "Autocrypt: addr=alice@example.org; keydata=" + folded + "\r\n", true},
      {"letter case of addr", "Autocrypt: addr=Alice@Example.org; prefer-encrypt=Mutual; keydata=" + kd + "\r\n",
       true, true},
      {"prefer other", "Autocrypt: addr=alice@example.org; prefer-encrypt=nopreference; keydata=" + kd + "\r\n",
       true, false},
      {"underscore attribute", "Autocrypt: addr=alice@example.org; _x=1; keydata=" + kd + "\r\n", true},
      {"unknown critical attribute", "Autocrypt: addr=alice@example.org; x=1; keydata=" + kd + "\r\n", false},
      {"empty name", "Autocrypt: addr=alice@example.org; =1; keydata=" + kd + "\r\n", false},
      {"other address", "Autocrypt: addr=bob@example.org; keydata=" + kd + "\r\n", false},
      {"two headers", "Autocrypt: addr=alice@example.org; keydata=" + kd + "\r\nAutocrypt: addr=alice@example.org; keydata=" + kd + "\r\n", false},
      {"bad base64", "Autocrypt: addr=alice@example.org; keydata=@@@@\r\n", false},
  };
  for (const auto& c : cases) {
    // The sender's address has a leading blank and capitals, so both it and addr are normalized
    // before they are compared; the result carries the lower-case form.
    auto got = read_autocrypt(c.headers, " ALICE@example.org");
    ASSERT_EQ(got.has_value(), c.found) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->addr, "alice@example.org") << c.name;
    EXPECT_EQ(got->keydata, kd) << c.name;
    EXPECT_EQ(got->preferEncrypt, c.prefer) << c.name;
    EXPECT_EQ(got->fingerprint, openpgp_key_fingerprint(key)) << c.name;
  }
}

// The OpenPGP checks use the text library's dmarc_aligned.
TEST(DmarcPassed, DomainsAndIdna) {
  // The verdict must be exactly "pass" in lower case, while domains ignore case. A missing DMARC
  // domain or an address without an @ is not aligned. The xn-- form and the UTF-8 form of one
  // domain are equal. That literal is split after \xBC because the "c" of "cher" is a hexadecimal
  // digit and would be drawn into the escape.
  const std::tuple<AuthResults, std::string, bool> cases[] = {
      {dmarc("pass", "example.org"), "a@EXAMPLE.org", true},
      {dmarc("pass", "example.org"), "<a@example.org>", true},
      {dmarc("Pass", "example.org"), "a@example.org", false},
      {dmarc("pass", "xn--bcher-kva.example"), "a@b\xC3\xBC" "cher.example", true},
      {dmarc("pass", std::nullopt), "a@example.org", false},
      {dmarc("pass", "example.org"), "no-at-sign", false},
  };
  for (const auto& [res, addr, want] : cases) EXPECT_EQ(records::dmarc_aligned(res, addr), want) << addr;
}


TEST(KeyringListing, FieldsOfKeysAndSubkeys) {
  using namespace transfer;
  EXPECT_EQ(gpg_algorithm_label("1", "4096"), "RSA-4096");
  // Without a size the name stands alone, and an unlisted number is shown as Algo(n).
  EXPECT_EQ(gpg_algorithm_label("1", ""), "RSA");
  EXPECT_EQ(gpg_algorithm_label("22", ""), "EdDSA");
  EXPECT_EQ(gpg_algorithm_label("25", ""), "Algo(25)");
  EXPECT_EQ(gpg_capabilities("scESC"), (std::vector<std::string>{"sign", "encrypt", "certify"}));
  // The exact text "0" means no time, while "00" is parsed as a number and gives the epoch. A sign
  // is accepted if digits follow: -86400 is one day before 1970. Trailing letters and values too
  // large for a date give nothing.
  const std::pair<std::string, std::optional<std::string>> times[] = {
      {"0", std::nullopt}, {"00", "1970-01-01T00:00:00+00:00"}, {"1700000000", "2023-11-14T22:13:20+00:00"},
      {"+", std::nullopt}, {"", std::nullopt}, {"-86400", "1969-12-31T00:00:00+00:00"},
      {"99999999999999", std::nullopt}, {"12a", std::nullopt},
  };
  for (const auto& [in, want] : times) EXPECT_EQ(gpg_time_text(in), want) << in;

  // The tru line belongs to no key. The second pub line stops after its algorithm, so the fields
  // missing from it must read as empty. The colon in the last name is escaped, so a line has to be
  // split into fields before unescaping, or the name would end at "Bare Name".
  const std::string listing =
      "tru::1:1:0:3:1:5\n"
      "pub:u:4096:1:AAAA:1700000000:0:::::scESC:::\n"
      "fpr:::::::::PRIMARY:\n"
      "uid:u::::1::H::Alice Doe (work) <alice@example.org>::::\n"
      "sub:u:255:18:BBBB:1700000000:1800000000:::::e:::\n"
      "fpr:::::::::SUBKEY:\n"
      "pub:r:255:22\n"
      "fpr:::::::::SECOND:\n"
      "uid:r::::::::Bare Name\\x3a x::::\n";
  // The second argument lists the fingerprints that have a secret key. PRIMARY is among them and
  // SECOND is not, which sets has_secret below.
  auto keys = parse_key_listing(listing, {"PRIMARY", "SUBKEY"});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].fingerprint, "PRIMARY");
  EXPECT_TRUE(keys[0].has_secret);
  EXPECT_EQ(keys[0].validity, "ultimate");
  EXPECT_EQ(keys[0].algorithm, "RSA-4096");
  EXPECT_EQ(keys[0].created, "2023-11-14T22:13:20+00:00");
  // The expiry field holds "0", which means the key does not expire.
  EXPECT_EQ(keys[0].expires, std::nullopt);
  ASSERT_EQ(keys[0].user_ids.size(), 1u);
  // The user id is taken apart into name, comment in parentheses and address in angle brackets.
  EXPECT_EQ(keys[0].user_ids[0].name, "Alice Doe");
  EXPECT_EQ(keys[0].user_ids[0].comment, "work");
  EXPECT_EQ(keys[0].user_ids[0].email, "alice@example.org");
  ASSERT_EQ(keys[0].subkeys.size(), 1u);
  EXPECT_EQ(keys[0].subkeys[0].fingerprint, "SUBKEY") << "an fpr after sub belongs to the subkey";
  EXPECT_EQ(keys[0].subkeys[0].capabilities, std::vector<std::string>{"encrypt"});
  EXPECT_EQ(keys[1].validity, "revoked");
  EXPECT_FALSE(keys[1].has_secret);
  // The size 255 is given for this key but left out of the label; for RSA the size is part of it.
  EXPECT_EQ(keys[1].algorithm, "EdDSA");
  EXPECT_EQ(keys[1].user_ids[0].name, "Bare Name: x");
  EXPECT_EQ(keys[1].user_ids[0].email, std::nullopt);
}


TEST(TokenLifetime, ReadsWholeSeconds) {
  using nlohmann::json;
  // A number or a string of whole decimal digits with an optional sign is kept, negative ones
  // included, so a token that has already run out stays so. Whatever is not a whole number falls
  // back to 3600: "1e3" is not read as 1000, nor 2.5 rounded. The last value, 2^64 - 1, does not
  // fit a signed 64-bit integer and must not wrap to -1.
  const std::pair<json, std::int64_t> cases[] = {
      {json{{"expires_in", "3599"}}, 3599}, {json{{"expires_in", "+60"}}, 60},
      {json{{"expires_in", "-5"}}, -5},     {json{{"expires_in", "1e3"}}, 3600},
      {json{{"expires_in", 2.5}}, 3600},    {json::object(), 3600},
      {json{{"expires_in", 120}}, 120},     {json{{"expires_in", -7}}, -7},
      {json{{"expires_in", nullptr}}, 3600}, {json{{"expires_in", ""}}, 3600},
      {json{{"expires_in", 18446744073709551615ull}}, 3600},
  };
  for (const auto& [in, want] : cases) {
    // The result is JSON with expires_in stored as a number, even when the input held a string or
    // lacked the field.
    EXPECT_EQ(lifetime_seconds(in)["expires_in"].get<std::int64_t>(), want) << in.dump();
  }
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
