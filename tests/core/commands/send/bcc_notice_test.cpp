// The notice of a send that reached its visible recipients but not every
// Bcc recipient.
#include <gtest/gtest.h>

#include "core/commands/send/bcc_notice.h"
#include "core/commands/send/send_email.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::commands::send {
namespace {

TEST(PartialBccNotice, NamesTheAddressesTwiceAndTheErrorsInOrder) {
  const std::vector<BccFailure> one{{"dave@x.org", "SMTP: 550 no"}};
  const std::vector<BccFailure> two{{"dave@x.org", "SMTP: 550 no"}, {"erin@x.org", "SMTP: 452 full"}};
  struct Case {
    // A pointer, so that several languages can share the one-failure list without copying it.
    const std::vector<BccFailure>* failures;
    std::uint8_t lang;
    std::string text;
  };
  // Code 1 reads in English, 2 in German and 0 in French. Code 9 has no texts of its own and must
  // give the same French as 0.
  const Case cases[] = {
      {&one, 1,
       "partial_bcc: Sent to the recipients and saved in “Sent”, but not to dave@x.org (Bcc): SMTP: 550 no. Do not "
       "resend everything: write to dave@x.org separately."},
      {&two, 1,
       "partial_bcc: Sent to the recipients and saved in “Sent”, but not to dave@x.org, erin@x.org (Bcc): SMTP: 550 "
       "no; SMTP: 452 full. Do not resend everything: write to dave@x.org, erin@x.org separately."},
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
  // The language is cast to int because a uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(partial_bcc_notice(*c.failures).render(c.lang), c.text) << int(c.lang);
}

// One outcome is put through twice, and only its list of Bcc failures changes in between, so that
// list alone turns the value into an error.
TEST(PartialBccNotice, OnlyAPartialOutcomeBecomesAFailureText) {
  SendOutcome sent;
  // Even a copy that found no Sent folder counts as a plain result: it comes back as a value, not
  // as a failure.
  sent.sent_copy = records::SentCopyOutcome::NoSentFolder;
  auto plain = sent_copy_or_partial(sent);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, records::SentCopyOutcome::NoSentFolder);
  sent.bcc_failures = {{"dave@x.org", "SMTP: 550 no"}};
  auto partial = sent_copy_or_partial(sent);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().kind, ErrorKind::Message);
  // Only the start of the text is compared, so this holds whichever interface language is set.
  EXPECT_TRUE(partial.error().text().starts_with(kPartialBccMarker));
}

// The partial send is told by its key; made while the interface is in
// French, it reads, with the refusals it names, in the language it is read in.
TEST(PartialBccNotice, ToldByItsKeyAndReadInTheLanguageOfItsReading) {
  lang::set_ui_lang(0);
  SendOutcome sent;
  // The first refusal travels as a text key inside the argument and is translated on each reading.
  // The second is the server's own wording and stays as it is in every language.
  sent.bcc_failures = {{"dave@x.org", CoreError::smtp(base::texts::CoreText::Smtp_auth_refused_without_tls).text_arg()},
                       {"erin@x.org", "SMTP: 452 full"}};
  auto partial = sent_copy_or_partial(sent);
  ASSERT_FALSE(partial);
  EXPECT_TRUE(partial.error().is(base::texts::CoreText::CommandsSend_partial_bcc_notice));
  // French comes last and also changes the separator between the refusals, from "; " to " ; ".
  const std::pair<std::uint8_t, std::string> cases[] = {
      {1,
       "partial_bcc: Sent to the recipients and saved in “Sent”, but not to dave@x.org, erin@x.org (Bcc): SMTP: AUTH "
       "refused without TLS; SMTP: 452 full. Do not resend everything: write to dave@x.org, erin@x.org separately."},
      {2,
       "partial_bcc: An die Empfänger gesendet und unter „Gesendet“ abgelegt, aber nicht an dave@x.org, erin@x.org "
       "(Bcc): SMTP: AUTH ohne TLS abgelehnt; SMTP: 452 full. Nicht alles erneut senden: Schreiben Sie dave@x.org, "
       "erin@x.org separat."},
      {0,
       "partial_bcc: Envoyé aux destinataires et rangé dans « Envoyés », mais pas à dave@x.org, erin@x.org (Cci) : "
       "SMTP: AUTH refusé sans TLS ; SMTP: 452 full. Ne renvoyez pas tout : écrivez à dave@x.org, erin@x.org à part."},
  };
  for (const auto& [language, text] : cases) {
    // The same error object is read again after each switch, so its text cannot have been fixed
    // when it was made.
    lang::set_ui_lang(language);
    EXPECT_EQ(partial.error().text(), text) << int(language);
  }
  // The interface language is shared by the whole process, so it is put back to the value the test
  // began with.
  lang::set_ui_lang(0);
}

}  // namespace
}  // namespace kelv::core::commands::send
