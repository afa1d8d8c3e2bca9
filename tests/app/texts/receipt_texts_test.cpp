// Read receipts, delivery reports and calendar answers in the reader.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/receipt_texts.h"

namespace kelv::app::texts {
namespace {

// Checks the texts for read receipts, delivery reports and calendar answers, along with the
// classification behind the delivery reports. classify_delivery_status reduces a status such as
// "5.1.1" to a reason number, and delivery_failure_reason puts a reason number into words. The
// tests take these two steps apart, so the numbers 0 to 10 have to keep the same meaning on both
// sides.
TEST(ReceiptTexts, ReceiptsAndDelivery) {
  struct Case {
    std::string got, expected;
  };
  // A flag decides whether the extra arguments appear: "2" and "3" are shown as "2/3" only when it
  // is true, and the receipt address is named only on the same condition. French again writes zero
  // in the singular ("+0 autre").
  const Case cases[] = {
      {read_status_text(Lang::En, false, "2", "3"), "Read"},
      {read_status_text(Lang::Fr, false, "2", "3"), "Lu"},
      {read_status_text(Lang::De, true, "2", "3"), "Gelesen 2/3"},
      {read_by_text(Lang::Fr, "Ana", "3 mai"), "Lu par Ana le 3 mai"},
      {deleted_without_reading_text(Lang::En, "Ana", ""), "Ana deleted it without reading it ()"},
      {others_count_text(Lang::En, 1), "+1 other"},
      {others_count_text(Lang::De, 1), "+1 weitere Person"},
      {others_count_text(Lang::Fr, 0), "+0 autre"},
      {others_count_text(Lang::En, 0), "+0 others"},
      {receipt_request_text(Lang::En, false, "x@y"), "The sender is asking for a read receipt."},
      {receipt_request_text(Lang::Fr, true, "x@y"), "L'expéditeur demande un accusé de lecture, à envoyer à x@y."},
      {relayed_text(Lang::De, "a@b", "3. Mai"), "Für a@b am 3. Mai weitergeleitet, Zustellung nicht bestätigt"},
      {retrying_text(Lang::En, "Mailbox full"), "Mailbox full, retrying"},
      {not_delivered_text(Lang::De, "a@b"), "Nicht zugestellt an a@b"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReceiptTexts, DeliveryReports) {
  struct Case {
    std::string status;
    int reason;
  };
  // Parts are compared as whole numbers, not as text: "5.1.1" gives 0 but "5.1.10" gives 1. A
  // missing part is allowed, so "5.7" still gives 6 and "4" gives 9. A second number of 4 wins
  // over the leading 4, which is why "4.4.7" gives 8 and "4.2.0" gives 9. A part that isn't a
  // number, or is as long as 99999999999, makes the whole status fall back to 10.
  const Case cases[] = {
      {"5.1.1", 0}, {"5.1.10", 1}, {"5.1.2", 1}, {"5.1.3", 2}, {"5.2.2", 3}, {"5.2.1", 4}, {"5.2.3", 5},
      {"5.3.4", 5}, {"5.7.1", 6},  {"5.7", 6},   {"5.7.26", 7}, {"5.7.20", 7}, {"5.7.28", 6}, {"4.4.7", 8},
      {"5.4", 8},   {"4.2.0", 9},  {"5.0.0", 10}, {"", 10},     {"x.y.z", 10}, {"4", 9},      {"5.1.x", 10},
      {"5.99999999999.1", 10},
      // Blanks around a number and its sign are part of how it is written.
      {" 5.1.1 ", 0}, {"5 . 1 . 1", 0}, {"+5.+1.+1", 0}, {"5.x.1", 10}, {"5.+.1", 10}, {"5.+-1.1", 10},
  };
  // The status is printed on failure because the two reason numbers alone don't tell which row
  // went wrong.
  for (const Case& c : cases) EXPECT_EQ(classify_delivery_status(c.status), c.reason) << c.status;
  EXPECT_EQ(delivery_state_label(Lang::En, 4), "Relayed");
  // State 0 gives the same label as 4.
  EXPECT_EQ(delivery_state_label(Lang::En, 0), "Relayed");
  EXPECT_EQ(delivery_state_label(Lang::De, 2), "Ausstehend");
  EXPECT_EQ(delivery_failure_reason(Lang::En, 10), "could not be delivered");
  // An unknown reason reads like 10, the general failure, so a report still says something.
  EXPECT_EQ(delivery_failure_reason(Lang::En, -1), "could not be delivered");
  EXPECT_EQ(delivery_failure_reason(Lang::Fr, 7), "refusé : l'envoi n'a pas pu être authentifié (SPF, DKIM)");
  EXPECT_EQ(not_delivered_count_text(Lang::En, "3"), "Not delivered (3)");
  EXPECT_EQ(not_delivered_count_text(Lang::Fr, "3"), "Non distribué (3)");
  EXPECT_EQ(delivered_to_text(Lang::En, "a@b", ""), "Delivered to a@b on ");
}

TEST(ReceiptTexts, CalendarAnswers) {
  struct Case {
    std::string got, expected;
  };
  // The detail is inserted with its own punctuation and none is added: "Timeout." brings its full
  // stop, while "refus" ends the line without one. An empty recipient leaves its place blank.
  const Case cases[] = {
      {answer_sent_text(Lang::En, ""), "Answer sent to ."},
      {answer_sent_text(Lang::De, ""), "Antwort an  gesendet."},
      {answer_sent_text(Lang::Fr, "o@x"), "Réponse envoyée à o@x."},
      {answer_not_sent_text(Lang::En, "Timeout."), "Answer not sent: Timeout."},
      {cancellation_not_sent_text(Lang::Fr, "refus"), "Annulation non envoyée : refus"},
      {organized_by_text(Lang::En, ""), "Organized by "},
      {save_event_title(language_of(3)), "Enregistrer l'événement"},
      {cancellation_sent_text(Lang::De), "Absage gesendet."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace kelv::app::texts
