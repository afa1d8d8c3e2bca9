// Read receipts, delivery reports and calendar answers in the reader.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/receipt_texts.h"

namespace kelv::app::texts {
namespace {

TEST(ReceiptTexts, ReceiptsAndDelivery) {
  struct Case {
    std::string got, expected;
  };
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

TEST(ReceiptTexts, CalendarAnswers) {
  struct Case {
    std::string got, expected;
  };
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
