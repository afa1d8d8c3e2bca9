// Contacts servers that answer to exhaust the client: address-book reports
// at the answer's size limit made of as many cards, or as many elements, as
// fit, and a card of megabytes. Each is refused by its budget with its
// reason, with the process under its memory ceiling; a book at the card
// budget is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/carddav/client.h"
#include "core/carddav/discovery.h"
#include "core/carddav/multistatus.h"
#include "support/peak_memory.h"

namespace kelv::core::carddav {
namespace {

constexpr std::size_t kCeilingMib = 400;

const std::string kHead =
    "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:' xmlns:c='urn:ietf:params:xml:ns:carddav'>";
const std::string kEnd = "</d:multistatus>";

std::string card_response(const std::string& card) {
  return "<d:response><d:href>/c/1.vcf</d:href><d:propstat><d:prop><c:address-data>" + card +
         "</c:address-data></d:prop></d:propstat></d:response>";
}
const std::string kSmallCard = "BEGIN:VCARD\r\nFN:A\r\nEMAIL:a@b.c\r\nEND:VCARD\r\n";

// `response` repeated `times` times, or as often as fits in `bytes`.
std::string report_of(const std::string& response, std::size_t times, std::size_t bytes = kMaxAnswerBytes) {
  std::string out = kHead;
  for (std::size_t i = 0; i < times && out.size() + response.size() + kEnd.size() <= bytes; ++i) out += response;
  return out + kEnd;
}

TEST(HostileCardDav, AnswersPastTheirBudgetsAreRefusedUnderTheCeiling) {
  struct Case {
    const char* what;
    std::function<std::string()> body;  // made when its case runs
    std::string refusal;                // empty: read
  };
  const Case cases[] = {
      {"as many small cards as fit in the answer", [] { return report_of(card_response(kSmallCard), SIZE_MAX); },
       "the address book holds more than 100000 cards"},
      {"as many empty elements as fit in the answer", [] { return report_of("<d:x/>", SIZE_MAX); },
       "unreadable response from the contacts server: too many elements"},
      {"a card of two megabytes",
       [] {
         return report_of(card_response("BEGIN:VCARD\r\nFN:A\r\nNOTE:" + std::string(2u << 20, 'n') + "\r\nEND:VCARD\r\n"),
                          1);
       },
       "a card of the address book is larger than 1024 KB"},
      {"the card budget", [] { return report_of(card_response(kSmallCard), kMaxCards); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = c.body();
    test::PeakMemory peak;
    auto cards = [&]() -> Result<std::vector<CardContact>> {
      auto responses = parse_multistatus(body, kMaxCards);
      if (!responses) return std::unexpected(responses.error());
      return cards_of_report(*responses);
    }();
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
    std::printf("%s: peak %zu MiB\n", c.what, peak.mib());
    if (c.refusal.empty()) {
      ASSERT_TRUE(cards) << cards.error().text(1);
      EXPECT_EQ(cards->size(), kMaxCards);
    } else {
      ASSERT_FALSE(cards);
      EXPECT_EQ(cards.error().text(1), c.refusal);
    }
  }
  // The refusals in the other languages.
  DavResponse one;
  one.addressData = kSmallCard;
  auto many = cards_of_report(std::vector<DavResponse>(kMaxCards + 1, one));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().text(0), "le carnet d'adresses compte plus de 100000 fiches");
  EXPECT_EQ(many.error().text(2), "Das Adressbuch enthält mehr als 100000 Karten");
}

}  // namespace
}  // namespace kelv::core::carddav
