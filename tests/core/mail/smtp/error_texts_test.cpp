// What an SMTP client failure reads as once it is the core's error: the
// kind of failure named first, then the server's words or the cause.
#include <gtest/gtest.h>

#include "core/lang/ui_lang.h"
#include "core/mail/smtp/client.h"
#include "core/records/client_errors.h"

namespace kelv::core::mail::smtp {
namespace {

using Kind = SmtpError::Kind;

// A reply code moves from the front of the server's words into the parentheses: "451 4.3.0 try
// later" becomes "transient error (451): 4.3.0 try later". Codes from 400 read as transient and
// from 500 as permanent, for sign-in as for other commands. Code 0 means that no reply is behind
// the error, and the kind alone picks the words.
TEST(SmtpErrorTexts, KindNamedBeforeTheCause) {
  struct Case {
    const char* what;
    SmtpError error;
    std::string shown;
  } cases[] = {
      {"temporary refusal", {Kind::Reply, 451, "451 4.3.0 try later"}, "SMTP: transient error (451): 4.3.0 try later"},
      {"permanent refusal, two lines", {Kind::Reply, 550, "550 5.1.1 no such user / bye"},
       "SMTP: permanent error (550): 5.1.1 no such user / bye"},
      {"refused sign-in", {Kind::Auth, 535, "535 5.7.8 bad credentials"}, "SMTP: permanent error (535): 5.7.8 bad credentials"},
      {"refusal without words", {Kind::Reply, 554, "554"}, "SMTP: permanent error (554)"},
      {"no usable mechanism", {Kind::Auth, 0, "No compatible authentication mechanism was found"},
       "SMTP: internal client error: No compatible authentication mechanism was found"},
      {"connect", {Kind::Connect, 0, "connect h:25 — Connection refused"}, "SMTP: Connection error: connect h:25 — Connection refused"},
      {"time-out", {Kind::Timeout, 0, "EHLO — timed out"}, "SMTP: network error: EHLO — timed out"},
      {"closed", {Kind::Closed, 0, "DATA — connection closed by the server"},
       "SMTP: network error: DATA — connection closed by the server"},
      {"other read failure", {Kind::Io, 0, "RCPT — Broken pipe"}, "SMTP: network error: RCPT — Broken pipe"},
      {"malformed reply", {Kind::Protocol, 0, "EHLO — reply line too long"}, "SMTP: response error: EHLO — reply line too long"},
      {"handshake", {Kind::Tls, 0, "certificate verify failed"}, "SMTP: tls error: certificate verify failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(map_smtp_error(c.error).text(), c.shown) << c.what;
}

// The client's own causes are texts of the tables: a failure made under one
// interface language reads in the language of the moment it is read.
TEST(SmtpErrorTexts, ATableCauseReadsInTheLanguageOfItsReading) {
  using base::texts::CoreText;
  // Both errors are made while language 0 is set. The loop below reads these same objects again,
  // so text fixed at creation would stay French and fail the first two cases.
  lang::set_ui_lang(0);
  const auto timed_out = map_smtp_error({Kind::Timeout, 0, base::texts::TextArg{"EHLO", {CoreText::Smtp_timed_out}}});
  // An empty first part leaves out the dash as well, so the cause follows the kind directly.
  const auto refused = map_smtp_error({Kind::Auth, 0, base::texts::TextArg{{}, {CoreText::Smtp_auth_refused_without_tls}}});
  struct Case {
    std::uint8_t lang;
    std::string timed_out;
    std::string refused;
  } cases[] = {
      {1, "SMTP: network error: EHLO — timed out", "SMTP: internal client error: AUTH refused without TLS"},
      {2, "SMTP: network error: EHLO — Zeitüberschreitung", "SMTP: internal client error: AUTH ohne TLS abgelehnt"},
      {0, "SMTP: network error: EHLO — délai dépassé", "SMTP: internal client error: AUTH refusé sans TLS"},
  };
  for (const auto& c : cases) {
    lang::set_ui_lang(c.lang);
    EXPECT_EQ(timed_out.text(), c.timed_out) << int(c.lang);
    EXPECT_EQ(refused.text(), c.refused) << int(c.lang);
  }
  // The language is shared by the whole process; later tests start from 0 again.
  lang::set_ui_lang(0);
}

// The way back from the shown text to the server's reply: the code in parentheses returns to the
// front and the colon goes. A code must have three digits, so "(55)" is left alone, as is text
// that holds no code or already starts with one.
TEST(SmtpErrorTexts, ReplyCodeReadBackFromTheText) {
  struct Case {
    const char* detail;
    std::string reply;
  } cases[] = {
      {"permanent error (535): 5.7.8 bad", "535 5.7.8 bad"},
      {"transient error (421)", "421"},
      {"535 5.7.8 bad", "535 5.7.8 bad"},
      {"network error: EHLO — timed out", "network error: EHLO — timed out"},
      {"permanent error (55): x", "permanent error (55): x"},
  };
  for (const auto& c : cases) EXPECT_EQ(records::smtp_reply_form(c.detail), c.reply) << c.detail;
}

}  // namespace
}  // namespace kelv::core::mail::smtp
