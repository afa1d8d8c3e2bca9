// One exchange and the discovery against a scripted HTTP server: statuses,
// redirects and where the credentials go.
#include <gtest/gtest.h>

#include <thread>

#include "core/carddav/client.h"
#include "core/carddav/discovery.h"
#include "base/text/base64.h"
#include "core/lang/ui_lang.h"
#include "dav_answers.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::core::carddav {
namespace {

using test::HttpStandIn;
using test::StandInRequest;
namespace dav = test::dav;

// Drives single requests, discovery and the address book download against HttpStandIn servers,
// which answer from routes and record the requests that the assertions read back. The fixture
// switches the interface to language 1, whose English texts the expectations quote, and returns it
// to 0 afterwards. Its helpers run the asynchronous calls with block_on and flatten the result of
// the run and that of the call into one. Tests about time spawn the request instead, wait until
// the server was reached and a timer is pending, and only then advance the manual clock.
class CardDavExchange : public ::testing::Test {
 protected:
  void SetUp() override { lang::set_ui_lang(1); }
  void TearDown() override { lang::set_ui_lang(0); }

  // The result of carddav_client_new is dereferenced without a check, so a test may only pass
  // options it accepts. The ä in the password makes the credentials go beyond ASCII.
  CardDavClient client(CardDavClientOptions o = {}) { return std::move(*carddav_client_new("ann", "pässword", o)); }

  Result<DavAnswer> request(const CardDavClient& c, std::string url, std::string method = "PROPFIND") {
    auto r = shim::block_on([&c, url, method]() {
      // Depth 0 and the principal body are fixed here; a test that passes REPORT as the method
      // still sends this body.
      return carddav_request(c, method, url, "0", std::string(kPropfindPrincipal));
    });
    // A run that itself failed is turned into a Message error, so callers have one layer to check.
    return r ? std::move(*r) : fail(CoreError::message(r.error().text()));
  }

  Result<std::vector<AddressBook>> discover(const CardDavClient& c, std::string url) {
    auto r = shim::block_on([&c, url]() { return discover_address_books(c, url); });
    return r ? std::move(*r) : fail(CoreError::message(r.error().text()));
  }

  // The base64 is taken over the UTF-8 bytes of user, colon and password, which is what the header
  // must carry.
  const std::string basic_ = "Basic " + base::text::base64_encode("ann:pässword");
};

TEST_F(CardDavExchange, RequestCarriesMethodHeadersBodyAndCredentials) {
  HttpStandIn server;
  server.route("/dav/", dav::multi(""));
  auto c = client();
  auto r = request(c, server.url("/dav/"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->final_url, server.url("/dav/"));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PROPFIND");
  EXPECT_EQ(reqs[0].header("Depth"), "0");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(reqs[0].header("Authorization"), basic_);
  // The sizes pin the four request bodies by length: a byte added or dropped fails here, while an
  // edit that keeps the length passes.
  EXPECT_EQ(reqs[0].body.size(), 139u);
  EXPECT_EQ(kPropfindHomeSet.size(), 161u);
  EXPECT_EQ(kPropfindBooks.size(), 128u);
  EXPECT_EQ(kReportAddressData.size(), 171u);
}

TEST_F(CardDavExchange, StatusesAndBrokenRedirects) {
  HttpStandIn server;
  struct Case {
    test::StandInReply answer;
    std::string want;
  };
  // Rejected credentials read the same for 401 and 403. A status without a known reason phrase, as
  // 599, still gives its number. A Location with bytes outside ASCII counts as no destination,
  // just like a missing one, and a redirect to plain http on another host is refused by the https
  // rule.
  const Case cases[] = {
      {test::reply(401), "username or password rejected by the contacts server"},
      {test::reply(403), "username or password rejected by the contacts server"},
      {test::reply(404), "no address book at this address"},
      {test::reply(500), "contacts server: response 500 Internal Server Error"},
      {test::reply(599), "contacts server: response 599 <unknown status code>"},
      {test::reply(302), "redirect without a destination"},
      {test::reply(301, {{"Location", "/caf\xc3\xa9/"}}), "redirect without a destination"},
      {test::reply(307, {{"Location", "http://other.example/"}}), "the contacts server must use https"},
  };
  auto c = client();
  int n = 0;
  for (const auto& k : cases) {
    // A route of its own for each row, /case0 to /case7, lets one server and one client serve the
    // whole table.
    const std::string path = "/case" + std::to_string(n++);
    server.route(path, k.answer);
    auto r = request(c, server.url(path));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().text(), k.want) << path;
  }
  auto huge = test::reply(207);
  // The 4096 generated bytes are four times the limit of 1024 set below, so the answer is refused
  // for its size although its status is a success.
  huge.generated_size = 4096;
  server.route("/huge", huge);
  CardDavClientOptions small;
  small.max_answer_bytes = 1024;
  auto bounded = client(small);
  auto too_large = request(bounded, server.url("/huge"));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().text(), "response from the contacts server too large");

  auto garbled = test::reply(207, {}, "<!DOCTYPE x><x/>");
  server.route("/doctype", garbled);
  // Goes through discovery because the refusal comes from reading the body as XML; the status 207
  // alone is a success. The reader's reason follows the common prefix.
  auto d = discover(c, server.url("/doctype"));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text(), "unreadable response from the contacts server: document type declaration refused");
}

// The head arrived and the body broke off: a success gives the
// transport's words alone, a refusal or a redirect is read from its head.
TEST_F(CardDavExchange, AnAnswerThatBreaksOffAfterItsHead) {
  HttpStandIn server;
  // Announces 4096 bytes but has a body of only 30, so the connection ends while the client still
  // waits for the rest.
  auto cut = [](int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    auto r = test::reply(status, std::move(headers), "<d:multistatus xmlns:d=\"DAV:\">");
    r.announced_length = 4096;
    return r;
  };
  server.route("/dav/", dav::multi(""));
  struct Case {
    const char* path;
    test::StandInReply answer;
    const char* want;  // empty: success
  };
  const Case cases[] = {
      {"/success", cut(207), "transfer closed with"},
      {"/rejected", cut(401), "username or password rejected by the contacts server"},
      {"/gone", cut(404), "no address book at this address"},
      {"/broken", cut(502), "contacts server: response 502 Bad Gateway"},
      {"/moved", cut(301, {{"Location", "/dav/"}}), ""},
  };
  auto c = client();
  for (const auto& k : cases) {
    server.route(k.path, k.answer);
    auto r = request(c, server.url(k.path));
    // The redirect row: its body broke off too, yet the Location in its head is enough to go on to
    // /dav/.
    if (*k.want == '\0') {
      ASSERT_TRUE(r) << k.path << ": " << r.error().text();
      EXPECT_EQ(r->final_url, server.url("/dav/")) << k.path;
      continue;
    }
    ASSERT_FALSE(r) << k.path;
    // Only the start is compared, since the row for /success lists just the opening words of the
    // transport's text.
    EXPECT_TRUE(r.error().text().starts_with(k.want)) << k.path << ": " << r.error().text();
    EXPECT_EQ(r.error().kind, ErrorKind::Message) << k.path;
  }

  // A success whose body stops coming runs out of time the same way.
  shim::ScopedManualClock clock;
  auto stalled = test::reply(207, {}, std::string(64, ' '));
  // Of the 64 spaces in the body 8 are sent, then the server falls silent with the connection
  // still open.
  stalled.stall_after = 8;
  server.route("/stalled", stalled);
  // The rows above already sent body bytes from this server, so the wait below has to count from
  // here and not from zero.
  const auto sent_before = server.body_bytes_sent();
  auto task = shim::spawn([&c, &server]() {
    return carddav_request(c, "PROPFIND", server.url("/stalled"), "0", std::string(kPropfindPrincipal));
  });
  // The head and the first bytes of the body are out before time runs out.
  for (int i = 0; i < 500 && (server.body_bytes_sent() < sent_before + 8 || clock->pending() == 0); ++i) {
    // Real time, at most 500 rounds of 10 ms or about five seconds; the manual clock stands still
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Bytes sent are not yet bytes read: the pause lets the client take in the head first. A timeout
  // before the head reads differently, with "contacts server unreachable" in front.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  clock->advance(kRequestTimeout);
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "timed out");
}

TEST_F(CardDavExchange, RedirectsFollowedWithTheSameRequest) {
  HttpStandIn server;
  // A relative destination is resolved against the address that was asked: dav/ seen from / gives
  // /dav/.
  server.route("/", test::reply(301, {{"Location", "dav/"}}));
  server.route("/dav/", dav::multi(""));
  // Each hop points to the one below it, so starting at /hopN takes N redirects to reach /hop0:
  // five from /hop5, six from /hop6.
  for (int i = 1; i <= 6; ++i) {
    server.route("/hop" + std::to_string(i), test::reply(302, {{"Location", "/hop" + std::to_string(i - 1)}}));
  }
  server.route("/hop0", dav::multi(""));
  auto c = client();
  auto relative = request(c, server.url("/"), "REPORT");
  ASSERT_TRUE(relative) << relative.error().text();
  EXPECT_EQ(relative->final_url, server.url("/dav/"));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // A 301 must not turn the request into a GET: method, body, Depth and, on the same origin, the
  // credentials are all repeated.
  EXPECT_EQ(reqs[1].method, "REPORT");
  EXPECT_EQ(reqs[1].body, reqs[0].body);
  EXPECT_EQ(reqs[1].header("Depth"), "0");
  EXPECT_EQ(reqs[1].header("Authorization"), basic_);

  auto five = request(c, server.url("/hop5"));
  ASSERT_TRUE(five) << five.error().text();
  EXPECT_EQ(five->final_url, server.url("/hop0"));
  auto six = request(c, server.url("/hop6"));
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().text(), "too many redirects");
  // The one hit comes from the chain that began at /hop5. The chain from /hop6 follows five
  // redirects as far as /hop1, and the answer there is the sixth, so /hop0 is not asked again.
  EXPECT_EQ(server.hits("/hop0"), 1u) << "the sixth redirect ends the exchange";
}

TEST_F(CardDavExchange, CredentialsStayWithTheServerOrigin) {
  HttpStandIn home, elsewhere;
  home.route("/away", test::reply(307, {{"Location", elsewhere.url("/dav/")}}));
  elsewhere.route("/dav/", dav::multi(""));
  auto c = client();
  // Here the credentials belong to the origin of the first URL, home; the 307 then leads away from
  // it.
  ASSERT_TRUE(request(c, home.url("/away")));
  // A book URL the server named on another host gets no credentials either.
  CardDavClientOptions o;
  // Binds the credentials to home before anything is sent, so even a first request that goes
  // straight to the other server carries none.
  o.credential_url = home.url("/");
  auto bound = client(o);
  ASSERT_TRUE(request(bound, elsewhere.url("/dav/")));
  auto reqs = elsewhere.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) EXPECT_EQ(r.header("Authorization"), "");
  // Shows that this client does send credentials to home; without this line the empty headers
  // above would also pass for a client that never sends any.
  EXPECT_EQ(home.requests().at(0).header("Authorization"), basic_);
}

// The whole text is in the interface language, its detail included.
TEST_F(CardDavExchange, EachRequestHasThirtySecondsOnTheProcessClock) {
  struct Case {
    std::uint8_t lang;
    const char* want;
  } cases[] = {
      {0, "serveur de contacts injoignable : délai dépassé"},
      {1, "contacts server unreachable: timed out"},
      {2, "Kontaktserver nicht erreichbar: Zeitüberschreitung"},
  };
  for (const Case& k : cases) {
    lang::set_ui_lang(k.lang);
    // Must be in place before the request starts, because the request's timer has to be set on
    // this clock for advance to reach it.
    shim::ScopedManualClock clock;
    HttpStandIn server;
    server.route("/silent", test::silent_reply());
    auto c = client();
    auto task = shim::spawn([&c, &server]() {
      return carddav_request(c, "PROPFIND", server.url("/silent"), "0", std::string(kPropfindPrincipal));
    });
    // Both conditions count. A hit shows that the request arrived, a pending timer that its time
    // is running; a timer set after the advance would start later and the thirty seconds would not
    // add up.
    for (int i = 0; i < 500 && (server.hits("/silent") == 0 || clock->pending() == 0); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    clock->advance(std::chrono::seconds(29));
    // Gives a timeout that fires too early the real time it needs to finish the task, so that the
    // check below can notice it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(task.is_finished());
    // 29 + 1 reaches exactly thirty seconds, the point where the request has to give up.
    clock->advance(std::chrono::seconds(1));
    auto r = task.wait();
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().text(), k.want);
  }
}

TEST_F(CardDavExchange, DiscoveryFollowsPrincipalAndHomeSet) {
  HttpStandIn server;
  server.route("/", dav::multi(dav::response("/", dav::principal("/principals/ann/"))));
  // The home set is relative to the principal's address: ../../books/ann/ seen from
  // /principals/ann/ gives /books/ann/.
  server.route("/principals/ann/", dav::multi(dav::response("/principals/ann/", dav::home_set("../../books/ann/"))));
  // Three kinds of entry: the home itself, a plain collection that must not be listed as a book, a
  // book with a relative href, and a book without a name, whose name comes back as nullopt.
  server.route("/books/ann/", dav::multi(dav::response("/books/ann/", "<d:resourcetype><d:collection/></d:resourcetype>") +
                                         dav::response("work/", dav::book("Work")) +
                                         dav::response("/books/ann/family/", dav::book())));
  server.route("/books/ann/work/", dav::multi(dav::response("/books/ann/work/", dav::book("Work")) +
                                              dav::response("/books/ann/work/x", "<d:displayname>Other</d:displayname>")));
  server.route("/empty/", dav::multi(dav::response("/empty/", "")));
  auto c = client();
  auto books = discover(c, server.url("/"));
  ASSERT_TRUE(books) << books.error().text();
  EXPECT_EQ(*books, (std::vector<AddressBook>{{server.url("/books/ann/work/"), "Work"},
                                              {server.url("/books/ann/family/"), std::nullopt}}));
  // Read before the discoveries below add their own requests. The principal and the home set are
  // asked for first, then the books with Depth 1, since they lie one level under the home set.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].header("Depth"), "0");
  EXPECT_EQ(reqs[1].body, std::string(kPropfindHomeSet));
  EXPECT_EQ(reqs[2].header("Depth"), "1");
  EXPECT_EQ(reqs[2].body, std::string(kPropfindBooks));

  // The address given may itself be a book. Its answer names neither principal nor home set, and
  // the second entry, which has a name but no resource type, is not taken for a book.
  auto itself = discover(c, server.url("/books/ann/work/"));
  ASSERT_TRUE(itself) << itself.error().text();
  EXPECT_EQ(*itself, (std::vector<AddressBook>{{server.url("/books/ann/work/"), "Work"}}));

  // A readable answer that leads to no book is an error, not an empty list.
  auto none = discover(c, server.url("/empty/"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "this server does not offer an address book (CardDAV)");
}

TEST_F(CardDavExchange, DownloadReadsEveryCard) {
  HttpStandIn server;
  // The entry for b.vcf has an etag but no card data; it is passed over without spoiling the cards
  // around it.
  server.route("/book/", dav::multi(dav::response("/book/a.vcf", dav::card_data(dav::vcard("Ann", "ann@x.example"))) +
                                    dav::response("/book/b.vcf", "<d:getetag>\"1\"</d:getetag>") +
                                    dav::response("/book/c.vcf", dav::card_data(dav::vcard("Cy", "cy@x.example")))));
  server.route("/none/", dav::multi(""));
  auto c = client();
  auto cards = shim::block_on([&c, &server]() { return download_address_book(c, server.url("/book/")); });
  // The outer result is that of the run and the inner one that of the download, hence the double
  // dereference below.
  ASSERT_TRUE(cards && *cards);
  EXPECT_EQ(**cards, (std::vector<CardContact>{{"ann@x.example", "Ann"}, {"cy@x.example", "Cy"}}));
  EXPECT_EQ(server.requests().at(0).method, "REPORT");
  EXPECT_EQ(server.requests().at(0).header("Depth"), "1");
  // An empty book is a success with no contacts, unlike discovery, where finding nothing is an
  // error.
  auto none = shim::block_on([&c, &server]() { return download_address_book(c, server.url("/none/")); });
  ASSERT_TRUE(none && *none);
  EXPECT_TRUE((*none)->empty());
}

}  // namespace
}  // namespace kelv::core::carddav
