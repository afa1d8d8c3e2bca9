// The notice of a send that reached its visible recipients but not every
// Bcc recipient.
#include <gtest/gtest.h>

#include "core/commands/send/bcc_notice.h"
#include "core/commands/send/send_email.h"

namespace kelv::core::commands::send {
namespace {

TEST(PartialBccNotice, NamesTheAddressesTwiceAndTheErrorsInOrder) {
  const std::vector<BccFailure> one{{"dave@x.org", "SMTP: 550 no"}};
  const std::vector<BccFailure> two{{"dave@x.org", "SMTP: 550 no"}, {"erin@x.org", "SMTP: 452 full"}};
  struct Case {
    const std::vector<BccFailure>* failures;
    std::uint8_t lang;
    std::string text;
  };
  const Case cases[] = {
      {&one, 1,
       "partial_bcc: Sent to the recipients and saved in “Sent”, but not to dave@x.org (Bcc): SMTP: 550 no. Do not "
       "resend everything: write to dave@x.org separately."},
      {&two, 1,
       "partial_bcc: Sent to the recipients and saved in “Sent”, but not to dave@x.org, erin@x.org (Bcc): SMTP: 550 "
       "no ; SMTP: 452 full. Do not resend everything: write to dave@x.org, erin@x.org separately."},
      {&one, 0,
       "partial_bcc: Envoyé aux destinataires et rangé dans « Envoyés », mais pas à dave@x.org (Cci) : SMTP: 550 no. "
       "Ne renvoyez pas tout : écrivez à dave@x.org à part."},
      {&one, 9,
       "partial_bcc: Envoyé aux destinataires et rangé dans « Envoyés », mais pas à dave@x.org (Cci) : SMTP: 550 no. "
       "Ne renvoyez pas tout : écrivez à dave@x.org à part."},
      {&one, 2,
       "partial_bcc: An die Empfänger gesendet und unter „Gesendet“ abgelegt, aber nicht an dave@x.org (Bcc): SMTP: "
       "550 no. Nicht alles erneut senden: Schreiben Sie dave@x.org separat."},
  };
  for (const auto& c : cases) EXPECT_EQ(partial_bcc_notice(*c.failures, c.lang), c.text) << int(c.lang);
}

TEST(PartialBccNotice, OnlyAPartialOutcomeBecomesAFailureText) {
  SendOutcome sent;
  sent.sent_copy = records::SentCopyOutcome::NoSentFolder;
  auto plain = sent_copy_or_partial(sent, 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, records::SentCopyOutcome::NoSentFolder);
  sent.bcc_failures = {{"dave@x.org", "SMTP: 550 no"}};
  auto partial = sent_copy_or_partial(sent, 1);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().kind, ErrorKind::Message);
  EXPECT_TRUE(partial.error().text().starts_with(kPartialBccMarker));
}

}  // namespace
}  // namespace kelv::core::commands::send
