// The settings window's contacts page reading a server that answers at the
// limits of what the client takes: an address book of as many cards as a
// book may hold, an answer that fills the answer's size limit with cards,
// one an element past the element limit. A timer of the window's thread,
// every 10 ms, never waits more than 100 ms from the sync's start to the
// page showing what it brought (the count, or the refusal on the server's
// row), and the process stays under its memory ceiling.
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/carddav/client.h"
#include "core/carddav/discovery.h"
#include "core/carddav/multistatus.h"
#include "base/texts/coded_text.h"
#include "general_fixture.h"
#include "support/http_stand_in.h"
#include "window_watch.h"

namespace kelv::test::settings {
namespace {

using core::carddav::kMaxAnswerBytes;
using core::carddav::kMaxCards;
using core::carddav::kMaxXmlElements;


const std::string kHead =
    "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:' xmlns:c='urn:ietf:params:xml:ns:carddav'>";
const std::string kEnd = "</d:multistatus>";

std::string card_response(std::size_t i) {
  const std::string n = std::to_string(i);
  return "<d:response><d:href>/book/" + n + ".vcf</d:href><d:propstat><d:prop><c:address-data>BEGIN:VCARD\r\nFN:C" +
         n + "\r\nEMAIL:c" + n + "@example.org\r\nEND:VCARD\r\n</c:address-data></d:prop></d:propstat></d:response>";
}

// Cards numbered from 0, `count` of them or as many as fit in the answer.
std::string cards_report(std::size_t count) {
  std::string out = kHead;
  for (std::size_t i = 0; i < count; ++i) {
    std::string one = card_response(i);
    if (out.size() + one.size() + kEnd.size() > kMaxAnswerBytes) break;
    out += one;
  }
  return out + kEnd;
}

// The book's own answer to the client's first look: an address book.
const std::string kBookItself =
    kHead +
    "<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:addressbook/>"
    "</d:resourcetype><d:displayname>Work</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
    "</d:propstat></d:response>" +
    kEnd;

TEST(HostileContactsPage, AnswersAtTheLimitsAreShownWhileTheWindowKeepsAnswering) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  // The address book's report, made when the server is asked for it so that
  // the test holds no copy of its own.
  std::function<std::string()> report = [] { return cards_report(3); };
  HttpStandIn server;
  server.route("/book/", [&](const StandInRequest& request) {
    if (request.method == "REPORT") return reply(207, {{"Content-Type", "application/xml; charset=utf-8"}}, report());
    return reply(207, {{"Content-Type", "application/xml; charset=utf-8"}}, kBookItself);
  });

  GeneralFixture f;
  // The window and the texts the core gives its errors in, both in English.
  f.main().set_language(1);
  base::texts::set_interface_lang(1);
  f.open_at(6, 0);
  const auto idle = [&] { return !f.state().get_contacts_busy(); };
  const auto detail = [&] { return text_of(in(f.item("contact_server_row_0"), "contact_server_text"), "description"); };

  // The server added with a small book.
  f.click(f.item("add_server_button"));
  ASSERT_NE(f.slot("server_form_slot"), nullptr);
  in(f.slot("server_form_slot"), "server_url_field")->setProperty("text", QString::fromStdString(server.url("/book/")));
  in(f.slot("server_form_slot"), "server_user_field")->setProperty("text", QStringLiteral("ann"));
  in(f.slot("server_form_slot"), "server_password_field")->setProperty("text", QStringLiteral("pw"));
  f.settle();
  f.click(f.item("server_add"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_contact_servers()->count() == 1; }, 30000));
  ASSERT_TRUE(f.wait_for([&] { return detail().startsWith(QStringLiteral("ann · 3 addresses")); }, 10000))
      << detail().toStdString();

  struct Case {
    const char* what;
    std::function<std::string()> report;
    QString shown;  // the start of the server row's description
  };
  const Case cases[] = {
      {"as many cards as a book may hold", [] { return cards_report(kMaxCards); },
       QStringLiteral("ann · 100000 addresses, read ")},
      {"as many cards as fit in the answer", [] { return cards_report(SIZE_MAX); },
       QStringLiteral("ann · the address book holds more than 100000 cards")},
      {"an element past the element limit",
       [] {
         std::string out = kHead;
         for (std::size_t i = 0; i < kMaxXmlElements; ++i) out += "<d:x/>";
         return out + kEnd;
       },
       QStringLiteral("ann · unreadable response from the contacts server: too many elements")},
  };
  test::WindowWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    report = c.report;
    watch.start();
    press(f.item("servers_sync"));
    const bool came = f.wait_for([&] { return idle() && detail().startsWith(c.shown); }, 120000);
    if (came) f.settle(500);
    watch.stop();
    ASSERT_TRUE(came) << "the row shows " << detail().toStdString();
    watch.expect_within_budgets(c.what);
  }
}

}  // namespace
}  // namespace kelv::test::settings
