// The warnings, notes and signature line of a message, from the facts the
// message carries: authentication results, a look-alike domain, the
// signature check and the decryption.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/reader/security_notices.h"

namespace {

using namespace kelv;
using app::reader::build_security_chips;
using app::reader::signature_line;
using app::texts::Lang;
using core::records::MailDetail;
using core::records::SignatureCheck;
using core::records::SignatureReason;
using core::records::SignatureStatus;

// Puts the address in the second member of EmailAddress and leaves the first empty. Everything
// else in the detail keeps its defaults, so a chip can only come from what a case's setup adds.
MailDetail from(const std::string& addr) {
  MailDetail d;
  d.from = core::records::EmailAddress{std::nullopt, addr};
  return d;
}

// Sets the two fields that choose the wording and leaves the others at their defaults; a test that
// needs a signer or a partial signature sets it on the returned value.
SignatureCheck signature(SignatureStatus status, SignatureReason reason) {
  SignatureCheck s;
  s.status = status;
  s.reason = reason;
  return s;
}

TEST(SecurityNotices, ChipsFollowTheMessagesFacts) {
  struct Case {
    const char* name;
    std::function<void(MailDetail&)> setup;
    // Handed to the builder beside the message, not stored in it. The last two cases both carry
    // encryption, and only the one with true here gets a chip.
    bool unprotected;
    // Compared as a whole list, so order counts: with a failed DMARC and a look-alike domain
    // together, the unverified sender comes before the misleading address.
    std::vector<std::string> titles;
    // Not the same as having chips: the address mismatch and the missing tamper protection each
    // give a title but leave this false.
    bool warning;
    // Checked against the first chip only, and only where titles are expected; the empty string in
    // the cases without chips is never compared.
    std::string first_detail;
  };
  const Case cases[] = {
      {"nothing to say", [](MailDetail&) {}, false, {}, false, ""},
      {"dmarc fail, domain from the address",
       [](MailDetail& d) { d.meta.auth = core::records::AuthResults{}; d.meta.auth->dmarc = "fail"; }, false,
       {"This sender could not be verified"}, true,
       "Your mail server could not confirm that this message really comes from bank.example. Be wary of links, "
       "attachments and payment requests."},
      {"dmarc FAIL in capitals is a failure (results compare without case)",
       [](MailDetail& d) { d.meta.auth = core::records::AuthResults{}; d.meta.auth->dmarc = "FAIL"; }, false,
       {"This sender could not be verified"}, true,
       "Your mail server could not confirm that this message really comes from bank.example. Be wary of links, "
       "attachments and payment requests."},
      {"dmarc fail with a trailing space is not a failure",
       [](MailDetail& d) { d.meta.auth = core::records::AuthResults{}; d.meta.auth->dmarc = "fail "; }, false, {}, false, ""},
      {"look-alike domain, shown domain explains dmarc",
       [](MailDetail& d) {
         // The sender's address still ends in bank.example, so finding xn--bnk-sna.example in the
         // expected detail proves that the shown domain is preferred to the one in the address.
         d.meta.fromDomain = core::records::DomainDisplay{"xn--bnk-sna.example", true};
         // The results must exist before dmarc is written through the arrow on the next line; a
         // new detail has none.
         d.meta.auth = core::records::AuthResults{};
         d.meta.auth->dmarc = "fail";
       },
       false, {"This sender could not be verified", "Misleading address"}, true,
       "Your mail server could not confirm that this message really comes from xn--bnk-sna.example. Be wary of "
       "links, attachments and payment requests."},
      {"changed after signing",
       [](MailDetail& d) { d.security.signature = signature(SignatureStatus::Invalid, SignatureReason::BadSignature); },
       false, {"This message was changed after it was sent."}, true,
       "The signature does not match: the message or the signature was modified."},
      {"content digest differs",
       [](MailDetail& d) { d.security.signature = signature(SignatureStatus::Invalid, SignatureReason::DigestMismatch); },
       false, {"This message was changed after it was sent."}, true, "The content has changed since it was signed."},
      {"invalid but malformed: no chip",
       [](MailDetail& d) { d.security.signature = signature(SignatureStatus::Invalid, SignatureReason::Malformed); },
       false, {}, false, ""},
      {"signed by another address is a note",
       [](MailDetail& d) {
         // The status alone would be a success; the reason is what brings the chip, and it stays a
         // note because the signature itself holds.
         d.security.signature = signature(SignatureStatus::Verified, SignatureReason::AddressMismatch);
         // Ends up in parentheses in the title, while the detail sentence names no address.
         d.security.signature->signerEmail = "ceo@other.example";
       },
       false, {"Signed by an address other than the sender's (ceo@other.example)"}, false,
       "The signature belongs to an address other than the sender's."},
      {"decrypted without tamper protection",
       [](MailDetail& d) {
         d.security.encryption = core::records::Encryption{};
         // The title spells out the standard, so it is set here and does not depend on the default
         // scheme.
         d.security.encryption->scheme = core::records::Scheme::Openpgp;
       },
       true, {"Encrypted (OpenPGP), not protected against tampering"}, false,
       "Encryption without tamper protection or signature: remote content is never loaded."},
      {"encrypted, protected", [](MailDetail& d) { d.security.encryption = core::records::Encryption{}; }, false, {},
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = from("alerts@bank.example");
    c.setup(d);
    const auto n = build_security_chips(d, c.unprotected, Lang::En);
    std::vector<std::string> titles;
    for (const auto& chip : n.chips) titles.push_back(chip.title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(n.has_security_warning, c.warning);
    if (!c.titles.empty()) {
      EXPECT_EQ(n.chips.front().detail, c.first_detail);
    }
    // Rebuilds the expected summary from the titles, with the separator only between two of them:
    // one title stands alone, two give "This sender could not be verified · Misleading address",
    // none gives an empty string.
    std::string summary;
    for (const auto& t : c.titles) summary += (summary.empty() ? "" : " \u00B7 ") + t;
    EXPECT_EQ(n.security_summary, summary);
  }
}

TEST(SecurityNotices, SignatureLine) {
  struct Case {
    SignatureStatus status;
    SignatureReason reason;
    bool partial;
    std::optional<std::string> name, email;
    Lang lang;
    // Follows status and reason together: 0 for verified and trusted, 2 for invalid, 1 for the
    // doubtful ones, including a verified signature whose address does not match.
    int kind;
    std::string text;
  };
  // A missing signer is worded by case: the partial signature drops "by" altogether, and the
  // unknown issuer gets a sentence without a signer. The malformed one leaves out the name even
  // though Claire is given.
  const Case cases[] = {
      {SignatureStatus::Verified, SignatureReason::Trusted, false, "Claire Martin", std::nullopt, Lang::En, 0,
       "Signed by Claire Martin"},
      {SignatureStatus::Verified, SignatureReason::Trusted, false, std::nullopt, std::nullopt, Lang::En, 0, "Signed by ?"},
      {SignatureStatus::Verified, SignatureReason::Trusted, false, "  ", "claire@example.org", Lang::De, 0,
       "Signiert von claire@example.org"},
      {SignatureStatus::Invalid, SignatureReason::Malformed, false, "Claire", std::nullopt, Lang::Fr, 2,
       "Signature invalide"},
      {SignatureStatus::Unverifiable, SignatureReason::Partial, true, "Claire", std::nullopt, Lang::En, 1,
       "Signed by Claire \u2014 only part of the message"},
      {SignatureStatus::Unverifiable, SignatureReason::Partial, true, std::nullopt, std::nullopt, Lang::En, 1,
       "Signed \u2014 only part of the message"},
      {SignatureStatus::Verified, SignatureReason::AddressMismatch, false, "Claire", std::nullopt, Lang::En, 1,
       "Signed by Claire (cannot be verified)"},
      {SignatureStatus::Unverifiable, SignatureReason::UnknownIssuer, false, std::nullopt, std::nullopt, Lang::En, 1,
       "Signature cannot be verified"},
  };
  for (const auto& c : cases) {
    auto s = signature(c.status, c.reason);
    s.partial = c.partial;
    s.signerName = c.name;
    s.signerEmail = c.email;
    const auto line = signature_line(s, c.lang);
    // The cases have no name of their own, so the expected text identifies the one that failed.
    EXPECT_EQ(line.kind, c.kind) << c.text;
    EXPECT_EQ(line.text, c.text);
  }
}

}  // namespace
