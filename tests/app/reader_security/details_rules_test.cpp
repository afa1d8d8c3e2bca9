// The security details of a message: which rows a signature gives and how,
// the status level and explanation code, the encryption-only summary, the
// sender's key on offer and the question asked before a key is replaced,
// and what reads as a fingerprint.
// g++ 12 reports the copy of a moved-in optional's vector in these tests as
// maybe uninitialised once they are inlined together; a false positive.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/helpers/folding.h"
#include "app/reader_security/security_details.h"

namespace kelv::app::reader_security {
namespace {

using core::records::AutocryptKey;
using core::records::Encryption;
using core::records::MailDetail;
using core::records::Scheme;
using core::records::SignatureCheck;
using core::records::SignatureReason;
using core::records::SignatureStatus;
using texts::Lang;

MailDetail signed_by(SignatureCheck sig) {
  MailDetail d;
  d.security.signature = std::move(sig);
  return d;
}

std::vector<int> kinds(const SecurityDetailsContent& c) {
  std::vector<int> out;
  for (const auto& r : c.rows) out.push_back(r.kind);
  return out;
}

TEST(DetailsRules, NothingToShowWithoutSignatureOrEncryption) {
  MailDetail d;
  d.security.autocrypt = AutocryptKey{"a@example.org", false, std::nullopt, "key"};
  EXPECT_TRUE(build_security_details(d, false, std::nullopt, Lang::En).empty);
}

// The standard goes with the header; the rows are the signature's own facts,
// each only when it has a value once trimmed.
TEST(DetailsRules, SignatureRowsKeepOnlyPresentValuesInOrder) {
  SignatureCheck s;
  s.scheme = Scheme::Smime;
  s.signerName = "   ";
  s.signerEmail = " alice@example.org ";
  s.issuer = "Example CA";
  s.validFrom = 1700000000;  // no end: no validity row
  s.serial = "01AF";
  s.fingerprint = "abcdef0123456789";
  s.detail = "";
  const auto c = build_security_details(signed_by(s), false, std::nullopt, Lang::En);
  EXPECT_EQ(kinds(c), (std::vector<int>{3, 5, 7, 9}));
  EXPECT_EQ(c.scheme, "S/MIME");
  EXPECT_EQ(c.rows[0].value, "alice@example.org");
  // Only the fingerprint is set in fixed-width digits.
  for (const auto& r : c.rows) EXPECT_EQ(r.mono, r.kind == 9) << r.kind;
  EXPECT_EQ(c.rows.back().value, "ABCD EF01 2345 6789");
  EXPECT_TRUE(c.title_as_notice);
  EXPECT_EQ(c.title, "Signed by alice@example.org");
  EXPECT_EQ(c.level, ui::SecurityLevel::Good);
  EXPECT_EQ(c.reason, 0);
}

TEST(DetailsRules, OpenPgpFingerprintIsAKeyFingerprintAndAFullPeriodIsShown) {
  SignatureCheck s;
  s.scheme = Scheme::Openpgp;
  s.fingerprint = "0123456789ABCDEF0123456789ABCDEF01234567";
  s.validFrom = 1700000000;
  s.validUntil = 1800000000;
  const auto c = build_security_details(signed_by(s), false, std::nullopt, Lang::En);
  EXPECT_EQ(kinds(c), (std::vector<int>{6, 10}));
  EXPECT_EQ(c.scheme, "OpenPGP");
  EXPECT_EQ(c.rows[0].value.rfind("from ", 0), 0u) << c.rows[0].value;
}

// A signature that tells nothing but its fingerprint has that one row, in
// groups of four, whatever its standard and whether it covers the whole
// message: the coverage is the explanation's (`partial`), never a row.
TEST(DetailsRules, AFingerprintAloneIsOneRow) {
  const struct {
    Scheme scheme;
    bool partial;
    Lang lang;
    int kind;
    const char* scheme_label;
  } cases[] = {
      {Scheme::Smime, false, Lang::En, 9, "S/MIME"},
      {Scheme::Openpgp, false, Lang::Fr, 10, "OpenPGP"},
      {Scheme::Smime, true, Lang::De, 9, "S/MIME"},
      {Scheme::Openpgp, true, Lang::En, 10, "OpenPGP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme_label) + (c.partial ? " partial" : ""));
    SignatureCheck s;
    s.scheme = c.scheme;
    s.partial = c.partial;
    s.fingerprint = " 0123456789abcdef0123 ";
    const auto d = build_security_details(signed_by(s), false, std::nullopt, c.lang);
    ASSERT_EQ(kinds(d), std::vector<int>{c.kind});
    EXPECT_EQ(d.rows[0].value, "0123 4567 89AB CDEF 0123");
    EXPECT_TRUE(d.rows[0].mono);
    EXPECT_EQ(d.scheme, c.scheme_label);
    EXPECT_EQ(d.partial, c.partial);
  }
}

TEST(DetailsRules, StatusGivesLevelAndReasonGivesTheExplanationCode) {
  struct Case {
    SignatureStatus status;
    SignatureReason reason;
    bool partial;
    int level, code;
    bool partial_out;
  };
  for (const auto& c : {
           Case{SignatureStatus::Verified, SignatureReason::Trusted, false, 0, 0, false},
           Case{SignatureStatus::Unverifiable, SignatureReason::UnknownIssuer, false, 1, 1, false},
           Case{SignatureStatus::Invalid, SignatureReason::BadSignature, false, 2, 10, false},
           Case{SignatureStatus::Invalid, SignatureReason::DigestMismatch, false, 2, 11, false},
           // A malformed signature reads as unreadable; a partial one says so
           // once, not twice.
           Case{SignatureStatus::Invalid, SignatureReason::Malformed, false, 2, 17, false},
           Case{SignatureStatus::Verified, SignatureReason::Partial, true, 1, 16, false},
           Case{SignatureStatus::Verified, SignatureReason::Trusted, true, 1, 0, true},
       }) {
    SignatureCheck s;
    s.status = c.status;
    s.reason = c.reason;
    s.partial = c.partial;
    const auto out = build_security_details(signed_by(s), false, std::nullopt, Lang::Fr);
    EXPECT_EQ(static_cast<int>(out.level), c.level) << static_cast<int>(c.reason);
    EXPECT_EQ(out.reason, c.code) << static_cast<int>(c.reason);
    EXPECT_EQ(out.partial, c.partial_out) << static_cast<int>(c.reason);
  }
}

// A message that is only encrypted shows its standard and nothing else; the
// sentence tells who can read it, or warns when the decrypted content was
// not protected against tampering.
TEST(DetailsRules, EncryptionOnlyShowsItsStandardAndWhoCanReadIt) {
  struct Case {
    const char* name;
    Scheme scheme;
    bool can_decrypt;
    bool unprotected;
    Lang lang;
    int level, reason;
    const char* title;
  };
  const Case cases[] = {
      {"S/MIME", Scheme::Smime, true, false, Lang::En, 3, 12, "Encrypted (S/MIME)"},
      {"OpenPGP with the key here", Scheme::Openpgp, true, false, Lang::En, 3, 13, "Encrypted (OpenPGP)"},
      {"OpenPGP without it", Scheme::Openpgp, false, false, Lang::Fr, 3, 14, "Chiffré (OpenPGP)"},
      {"decrypted without protection", Scheme::Openpgp, true, true, Lang::De, 1, 15,
       "Verschlüsselt (OpenPGP), ohne Schutz vor Veränderung"},
  };
  for (const auto& c : cases) {
    MailDetail d;
    d.security.encryption = Encryption{c.scheme, {"me@example.org", "you@example.org"}, c.can_decrypt, std::nullopt,
                                       false};
    const auto out = build_security_details(d, c.unprotected, std::nullopt, c.lang);
    EXPECT_EQ(static_cast<int>(out.level), c.level) << c.name;
    EXPECT_EQ(out.reason, c.reason) << c.name;
    EXPECT_FALSE(out.title_as_notice) << c.name;
    EXPECT_EQ(out.title, c.title) << c.name;
    ASSERT_EQ(kinds(out), (std::vector<int>{0})) << c.name;
    const char* label = c.scheme == Scheme::Openpgp ? "OpenPGP" : "S/MIME";
    EXPECT_EQ(out.rows[0].value, label) << c.name;
    EXPECT_EQ(out.scheme, label) << c.name;
    EXPECT_FALSE(out.rows[0].mono) << c.name;
  }
  // Signed and encrypted: the rows tell the signature, not the recipients,
  // and the header the signature's standard.
  SignatureCheck s;
  s.scheme = Scheme::Smime;
  s.signerEmail = "alice@example.org";
  auto both = signed_by(s);
  both.security.encryption = Encryption{Scheme::Openpgp, {"me@example.org"}, true, std::nullopt, false};
  const auto signed_and_encrypted = build_security_details(both, false, std::nullopt, Lang::En);
  EXPECT_EQ(kinds(signed_and_encrypted), (std::vector<int>{3}));
  EXPECT_EQ(signed_and_encrypted.scheme, "S/MIME");
}

TEST(DetailsRules, TheSenderKeyIsOfferedOnlyWithoutAKnownSigningKey) {
  const AutocryptKey key{"bob@example.org", true, std::nullopt, "data"};
  struct Case {
    std::optional<Scheme> scheme;
    SignatureReason reason;
    bool with_key, offered;
  };
  for (const auto& c : {Case{std::nullopt, SignatureReason::Trusted, true, true},
                        Case{Scheme::Openpgp, SignatureReason::UnknownKey, true, true},
                        Case{Scheme::Openpgp, SignatureReason::UnknownKey, false, false},
                        Case{Scheme::Openpgp, SignatureReason::Trusted, true, false},
                        Case{Scheme::Smime, SignatureReason::UnknownKey, true, false}}) {
    core::records::MailSecurity m;
    if (c.scheme) {
      SignatureCheck s;
      s.scheme = *c.scheme;
      s.reason = c.reason;
      m.signature = s;
    } else {
      m.encryption = Encryption{};
    }
    if (c.with_key) m.autocrypt = key;
    EXPECT_EQ(offers_sender_key(m), c.offered);
    MailDetail d;
    d.security = m;
    EXPECT_EQ(build_security_details(d, false, std::nullopt, Lang::En).key_state,
              c.offered ? ui::SenderKeyState::Offered : ui::SenderKeyState::None);
  }
}

TEST(DetailsRules, KeyProgressGivesTheRowAndTheReplacementQuestion) {
  MailDetail d;
  d.security.encryption = Encryption{};
  d.security.autocrypt = AutocryptKey{"bob@example.org", true, std::nullopt, "data"};
  KeyProgress adding;
  adding.stage = KeyProgress::Stage::Adding;
  EXPECT_EQ(build_security_details(d, false, adding, Lang::En).key_state, ui::SenderKeyState::Adding);
  KeyProgress done;
  done.stage = KeyProgress::Stage::Done;
  done.outcome = "Key added";
  const auto finished = build_security_details(d, false, done, Lang::En);
  EXPECT_EQ(finished.key_state, ui::SenderKeyState::Done);
  EXPECT_EQ(finished.key_detail, "Key added");
  KeyProgress asked;
  asked.held_fingerprint = "aaaabbbb";
  asked.fresh_fingerprint = "ccccdddd";
  const auto question = build_security_details(d, false, asked, Lang::En);
  EXPECT_TRUE(question.key_change_pending);
  EXPECT_EQ(question.key_change_text,
            "Your keyring already has a key for bob@example.org:\nAAAA BBBB\n\nThis message announces another one:\n"
            "CCCC DDDD\n\nOnly add it if this contact told you they changed keys.");
}

// A message whose only security is the key it brings has no details: its
// replacement question is asked on its own, and only then.
TEST(DetailsRules, TheKeyQuestionAloneIsForAMessageWithoutDetails) {
  KeyProgress asked;
  asked.held_fingerprint = "aaaabbbb";
  asked.fresh_fingerprint = "ccccdddd";
  KeyProgress offered;
  MailDetail key_only;
  key_only.security.autocrypt = AutocryptKey{"bob@example.org", true, std::nullopt, "data"};
  MailDetail encrypted = key_only;
  encrypted.security.encryption = Encryption{};
  MailDetail signed_unknown = key_only;
  signed_unknown.security.signature = SignatureCheck{};
  signed_unknown.security.signature->scheme = Scheme::Openpgp;
  signed_unknown.security.signature->reason = SignatureReason::UnknownKey;
  const MailDetail no_key;
  struct Case {
    const char* name;
    const MailDetail& detail;
    std::optional<KeyProgress> key;
    bool asked;
  };
  for (const auto& c : {Case{"key only, asked", key_only, asked, true},
                        Case{"key only, not asked", key_only, offered, false},
                        Case{"key only, never pressed", key_only, std::nullopt, false},
                        Case{"encrypted: its details ask", encrypted, asked, false},
                        Case{"signed: its details ask", signed_unknown, asked, false},
                        Case{"no key", no_key, asked, false}}) {
    const auto q = standalone_key_question(c.detail, c.key, Lang::De);
    ASSERT_EQ(q.has_value(), c.asked) << c.name;
    if (!q) continue;
    EXPECT_TRUE(q->key_change_pending);
    EXPECT_EQ(q->key_state, ui::SenderKeyState::Offered);
    EXPECT_TRUE(q->title.empty() && q->rows.empty()) << "nothing but the question";
    EXPECT_EQ(q->key_change_text,
              key_change_text(Lang::De, "bob@example.org", "aaaabbbb", "ccccdddd"));
    EXPECT_NE(q->key_change_text.find("CCCC DDDD"), std::string::npos) << q->key_change_text;
  }
}

TEST(DetailsRules, WhatReadsAsAFingerprint) {
  struct Case {
    const char* text;
    bool yes;
  };
  for (const auto& c : {Case{"0123456789ABCDE", false}, Case{"0123456789ABCDEF", true},
                        Case{"AB:CD:AB:CD:AB:CD", true}, Case{"0123456789abcdef", false},
                        Case{"0123 4567 89AB CDEF", true}, Case{"0123\u00A04567\u00A089AB\u00A0CDEF", true},
                        Case{"0123456789ABCDEG", false}}) {
    EXPECT_EQ(looks_like_fingerprint(c.text), c.yes) << c.text;
  }
  // A finished check that left a fingerprint shows it grouped; a sentence
  // stays as it is.
  KeyProgress done;
  done.stage = KeyProgress::Stage::Done;
  done.outcome = "0123456789ABCDEF01234567";
  EXPECT_EQ(key_result_text(done), helpers::group_fingerprint(done.outcome));
  EXPECT_NE(key_result_text(done), done.outcome);
  done.outcome = "Key added to your GnuPG keyring: 0123 4567.";
  EXPECT_EQ(key_result_text(done), done.outcome);
}

// A message read again without its key header still asks the question it
// was asking, naming no address.
TEST(DetailsRules, AKeyQuestionWithoutTheKeyHeaderNamesNoAddress) {
  const MailDetail keyless = signed_by(SignatureCheck{});
  KeyProgress asked;
  asked.stage = KeyProgress::Stage::Done;
  asked.held_fingerprint = "aaaabbbb";
  asked.fresh_fingerprint = "ccccdddd";
  const auto without = build_security_details(keyless, false, asked, Lang::En);
  EXPECT_TRUE(without.key_change_pending);
  EXPECT_EQ(without.key_change_text.substr(0, 41), "Your keyring already has a key for :\nAAAA");
}

}  // namespace
}  // namespace kelv::app::reader_security
