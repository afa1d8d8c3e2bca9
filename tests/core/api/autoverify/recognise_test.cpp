/*
 * Pins down how a verification mail is recognised: replies and forwards are set aside, a six-digit
 * code is read from subject, text or headers, and a candidate is kept or dropped by its date,
 * sender, subject and the codes already refused. The functions work on plain strings and values,
 * so most checks are tables of input and expected result, with no mailbox involved. Header codes
 * count only together with the request's nonce, whereas classifying a candidate goes by sender and
 * subject.
 */
#include "core/api/autoverify/recognise.h"

#include <gtest/gtest.h>

namespace kelv::core::api::autoverify {
namespace {

using Opt = std::optional<std::string>;

TEST(Recognise, SubjectsRepliesAndCodes) {
  struct Case {
    std::string subject;
    // A reply or forward mark counts only at the start, after optional blanks, and only with its
    // colon. "FWD" without a colon and "re:" in mid-subject therefore leave an ordinary subject,
    // whose code is still read.
    bool reply;
    Opt code;
  };
  // Six digits may be split three and three by a space, U+00A0 or U+202F. The same code twice is
  // one code, two different ones give none, and a run of seven digits holds no code. The service's
  // name must be in the subject, in any letter case.
  const Case cases[] = {
      {"Votre code Kelvaran : 123 456", false, "123456"},
      {"Kelvaran code 123\u00a0456", false, "123456"},
      {"Kelvaran code 123\u202f456", false, "123456"},
      {"Kelvaran 123456 again 123456", false, "123456"},
      {"Kelvaran 123456 or 654321", false, std::nullopt},
      {"Kelvaran 123456 654321", false, "123456"},  // the blank went to the first code
      {"Kelvaran 1234567", false, std::nullopt},
      {"KELVARAN:000042", false, "000042"},
      {"Your code 123456", false, std::nullopt},
      {"Re: Kelvaran 123456", true, std::nullopt},
      {"RE: Kelvaran 123456", true, std::nullopt},
      {"  fwd: Kelvaran 123456", true, std::nullopt},
      {"Fwd: Kelvaran 123456", true, std::nullopt},
      {"re : Kelvaran 123456", true, std::nullopt},
      {"FWD Kelvaran 123456", false, "123456"},
      {"Tr: x", true, std::nullopt},
      {"re", false, std::nullopt},
      {"Kelvaran re: 123456", false, "123456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_reply_or_forward(c.subject), c.reply) << c.subject;
    EXPECT_EQ(code_from_subject(c.subject), c.code) << c.subject;
  }
  // A character between two codes belongs to the first match only.
  EXPECT_EQ(find_verification_codes("111111 222222"), (std::vector<std::string>{"111111"}));
  // Here `b` closes the first match and `c` opens the second, so each code has neighbours of its
  // own and both are found.
  EXPECT_EQ(find_verification_codes("a111111b c222222"), (std::vector<std::string>{"111111", "222222"}));
  // Only the first 4000 characters are searched: 3994 + 6 = 4000 just fits. With 3995 the last
  // digit falls outside, and five digits are no code.
  EXPECT_EQ(single_code_in_text(std::string(3994, 'x') + "123456"), "123456");
  EXPECT_EQ(single_code_in_text(std::string(3995, 'x') + "123456"), std::nullopt);
  // The invalid byte takes up room as well, which pushes the last digit past the limit.
  EXPECT_EQ(single_code_in_text(std::string(3994, 'x') + "\xff" + "123456"), std::nullopt);
}

TEST(Recognise, HeadersAndAddresses) {
  const std::string nonce(64, 'a');
  struct Case {
    std::string header;
    Opt code;
  };
  // Header names match in any case, lines may end in a bare \n, and a folded value is joined. The
  // nonce must match exactly, letter case included, and the code must be six digits without a
  // blank. An empty line ends the headers, so a code after it is not seen.
  const Case cases[] = {
      {"X-Kelvaran-Verify-Nonce: " + nonce + "\r\nX-Kelvaran-Code: 042042\r\n", "042042"},
      {"x-kelvaran-verify-nonce: " + nonce + "\nx-kelvaran-code:\n\t123456\n", "123456"},
      {"X-Kelvaran-Verify-Nonce: " + std::string(64, 'A') + "\r\nX-Kelvaran-Code: 042042\r\n", std::nullopt},
      {"X-Kelvaran-Verify-Nonce: " + nonce + "\r\nX-Kelvaran-Code: 042 042\r\n", std::nullopt},
      {"X-Kelvaran-Verify-Nonce: " + nonce + "\r\n\r\nX-Kelvaran-Code: 042042\r\n", std::nullopt},
      {"X-Kelvaran-Code: 042042\r\n", std::nullopt},
      {"X-Kelvaran-Verify-Nonce: " + nonce + "\r\nX-Kelvaran-Code: 04204\r\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code_from_headers(c.header, nonce), c.code) << c.header;
  EXPECT_EQ(code_from_headers(cases[0].header, std::nullopt), std::nullopt);
  // The first of several headers with the same name wins, and a folded line is joined with one
  // space.
  EXPECT_EQ(raw_header_value("Subject: a\r\n b\r\nSubject: c\r\n", "subject"), "a b");
  // An invalid byte is read as U+FFFD, so the name has to be asked for in that form.
  EXPECT_EQ(raw_header_value("Bad\xff: v\r\n", "Bad\xef\xbf\xbd"), "v");

  EXPECT_EQ(mailbox_address_of("Kelvaran <Verify@Kelvaran.APP>"), "verify@kelvaran.app");
  EXPECT_EQ(mailbox_address_of("  Verify@Kelvaran.APP  "), "verify@kelvaran.app");
  // Without a closing bracket after the opening one, the whole text is taken as the address,
  // trimmed and lower-cased.
  EXPECT_EQ(mailbox_address_of("Name <Verify@X"), "name <verify@x");
  EXPECT_EQ(mailbox_address_of("a> <B@c"), "a> <b@c");
}

TEST(Recognise, ClassifyingCandidates) {
  const VerificationRequest request{"alice@example.com", "verify@kelvaran.app", 1'000'000, std::nullopt};
  struct Case {
    const char* what;
    VerificationCandidate candidate;
    std::set<std::string> tried;
    std::vector<CodeCandidate> want;
  };
  const auto candidate = [](std::optional<std::int64_t> date, Opt sender, Opt subject) {
    return VerificationCandidate{date, std::move(sender), std::move(subject), 7, ""};
  };
  const Opt from = "Kelvaran <VERIFY@kelvaran.app>";
  // The age limit is 600 seconds and inclusive: 1'000'000 - 600 = 999'400 is kept, 999'399 is not.
  // A subject without a code is kept with an empty code and the last field true, so that the body
  // gets read; a subject with two codes is dropped outright.
  const Case cases[] = {
      {"code in subject", candidate(1'000'000, from, "Kelvaran 123456"), {}, {{1'000'000, "123456", "INBOX", 7, false}}},
      {"exactly ten minutes older", candidate(999'400, from, "Kelvaran 123456"), {}, {{999'400, "123456", "INBOX", 7, false}}},
      {"older still", candidate(999'399, from, "Kelvaran 123456"), {}, {}},
      {"refused before", candidate(1'000'000, from, "Kelvaran 123456"), {"123456"}, {}},
      {"code in the body", candidate(1'000'000, from, "Kelvaran: your code"), {}, {{1'000'000, "", "INBOX", 7, true}}},
      {"two codes", candidate(1'000'000, from, "Kelvaran 123456, 654321"), {}, {}},
      {"other sender", candidate(1'000'000, "x@kelvaran.app", "Kelvaran 123456"), {}, {}},
      {"no sender", candidate(1'000'000, std::nullopt, "Kelvaran 123456"), {}, {}},
      {"no date", candidate(std::nullopt, from, "Kelvaran 123456"), {}, {}},
      {"reply", candidate(1'000'000, from, "Re: Kelvaran 123456"), {}, {}},
      {"no Kelvaran", candidate(1'000'000, from, "code 123456"), {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<CodeCandidate> kept;
    classify_verification_candidate(request, c.candidate, "INBOX", c.tried, kept);
    EXPECT_EQ(kept, c.want) << c.what;
  }
  EXPECT_EQ(masked_for_log("Kelvaran 123 456"), "Kelvaran ### ###");
}

}  // namespace
}  // namespace kelv::core::api::autoverify
