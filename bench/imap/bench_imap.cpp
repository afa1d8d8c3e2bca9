// IMAP figures:
//   parse_10000_fetch_items_ms     framer + parser + rows of 10,000 FETCH items
//                                  with envelope, structure and preview (goal ≤ 150 ms)
//   rows_10000_list_headers_ms     rows alone from 10,000 items with a list
//                                  mail's header block (CPU time)
//   dovecot_fetch_20000_summaries_ms  UID FETCH of the list attributes for 20,000
//                                  messages from a local Dovecot, rows included
//   imaplib_fetch_20000_ms         the same FETCH issued by Python's imaplib
//                                  (goal: ours faster)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/protocol/framing.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/mail/imap/summary.h"
#include "shim/runtime.h"
#include "support/python_timing.h"

using namespace kelv::core::mail::imap;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The thread's CPU time in milliseconds.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::string fetch_item(int i) {
  std::string hdr = "References: <r" + std::to_string(i) + "@example.org>\r\nList-Id: <news.example.org>\r\n\r\n";
  std::string preview = "Bonjour, voici le compte rendu de la réunion numéro " + std::to_string(i) +
                        " avec les décisions prises et les prochaines étapes pour l'équipe.";
  return "* " + std::to_string(i) + " FETCH (UID " + std::to_string(1000 + i) +
         " FLAGS (\\Seen) RFC822.SIZE 4412 ENVELOPE (\"Tue, 1 Jul 2025 10:00:00 +0200\" "
         "\"=?utf-8?q?R=C3=A9union_hebdomadaire?=\" ((\"=?utf-8?q?Zo=C3=A9?=\" NIL \"zoe\" \"example.org\")) NIL NIL "
         "((NIL NIL \"alice\" \"example.test\")) NIL NIL \"<p@example.org>\" \"<m" + std::to_string(i) +
         "@example.org>\") BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"8bit\" 1200 30 NIL NIL "
         "NIL NIL)(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 4000 80 NIL NIL NIL NIL) "
         "\"alternative\" (\"boundary\" \"b\") NIL NIL NIL) BODY[1]<0> {" + std::to_string(preview.size()) + "}\r\n" +
         preview + " BODY[HEADER.FIELDS (REFERENCES LIST-ID)] {" + std::to_string(hdr.size()) + "}\r\n" + hdr + ")\r\n";
}

// The FETCH items of a stream of untagged answers: framer and parser.
std::vector<FetchItem> parse_items(const std::string& stream) {
  ResponseFramer framer;
  framer.feed(stream);
  std::vector<FetchItem> items;
  items.reserve(10000);
  for (;;) {
    auto n = framer.next();
    if (!n || !*n) break;
    auto r = parse_response(**n);
    if (r)
      if (auto* u = std::get_if<Untagged>(&*r))
        if (auto* f = std::get_if<FetchResponse>(u)) items.push_back(std::move(f->item));
  }
  return items;
}

// One pass over the stream: framer, parser, rows. Returns the rows made.
std::size_t parse_pass(const std::string& stream) {
  return summaries_from_fetches("INBOX", parse_items(stream)).size();
}

void bench_parse() {
  std::string stream;
  for (int i = 1; i <= 10000; ++i) stream += fetch_item(i);
  // The machine is shared: the figure is the thread's CPU time, best of
  // five passes, so that other programs' load does not count as ours.
  double best = 1e9;
  for (int pass = 0; pass < 5; ++pass) {
    double t = thread_cpu_ms();
    std::size_t rows = parse_pass(stream);
    best = std::min(best, thread_cpu_ms() - t);
    if (rows != 10000) std::fprintf(stderr, "parsed %zu rows\n", rows);
  }
  std::printf("parse_10000_fetch_items_ms %.1f ms\n", best);
}

// A list row's header block as a mailing list's message brings it, with the
// fields the list attributes ask for.
std::string list_header_block(int i) {
  return "Content-Type: multipart/alternative;\r\n boundary=\"b" + std::to_string(i) +
         "\"\r\nReferences: <r" + std::to_string(i) + "@example.org>\r\n\t<q" + std::to_string(i) +
         "@example.org>\r\nList-Unsubscribe: <https://news.example.org/u/" + std::to_string(i) +
         ">, <mailto:leave@news.example.org>\r\nList-Id: Les nouvelles <news.example.org>\r\n"
         "Precedence: list\r\nX-Mailer: Postale 4.2\r\nImportance: normal\r\nX-Priority: 3\r\n\r\n";
}

// Rows alone (no framing or parsing) from 10,000 items whose header blocks
// are those of list mail: the header reading the category, the kind, the
// references and the priority share.
void bench_rows() {
  std::string stream;
  for (int i = 1; i <= 10000; ++i) {
    const std::string hdr = list_header_block(i);
    stream += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i) + " FLAGS () ENVELOPE (NIL \"News " +
              std::to_string(i) + "\" ((\"Nouvelles\" NIL \"news\" \"example.org\")) NIL NIL NIL NIL NIL NIL \"<m" +
              std::to_string(i) + "@example.org>\") BODY[HEADER.FIELDS (CONTENT-TYPE REFERENCES)] {" +
              std::to_string(hdr.size()) + "}\r\n" + hdr + ")\r\n";
  }
  const auto items = parse_items(stream);
  double best = 1e9;
  for (int pass = 0; pass < 5; ++pass) {
    const double t = thread_cpu_ms();
    const auto rows = summaries_from_fetches("INBOX", items);
    best = std::min(best, thread_cpu_ms() - t);
    if (rows.size() != 10000 || rows.front().references.size() != 2)
      std::fprintf(stderr, "made %zu rows\n", rows.size());
  }
  std::printf("rows_10000_list_headers_ms %.1f ms\n", best);
}

void bench_dovecot() {
  constexpr int kMessages = 20000;
  std::string why;
  auto server = kelv::test::DovecotServer::start(why, [](const std::filesystem::path& md) {
    for (int i = 1; i <= kMessages; ++i) {
      std::ofstream f(md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2,S"),
                      std::ios::binary);
      f << "From: Sender " << i << " <s" << i << "@example.org>\r\nTo: alice@example.test\r\nSubject: Message "
        << i << "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0200\r\nMessage-ID: <m" << i
        << "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of message " << i << ".\r\n";
    }
  });
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return;
  }
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, kelv::test::DovecotServer::user};
  const SessionCredential cred{SessionCredential::Password{kelv::test::DovecotServer::password}};
  const std::string attrs(kListAttributes);
  double ours = -1;
  auto run = [&](bool timed) {
    (void)kelv::shim::block_on([&]() -> asio::awaitable<int> {
      auto c = co_await connect_imap(target, cred);
      if (!c) co_return 0;
      (void)co_await c->examine("INBOX", std::chrono::seconds(60));
      auto t = Clock::now();
      auto out = co_await c->fetch("1:*", attrs, true, std::chrono::seconds(120));
      if (out) {
        auto items = collect_fetch_stream(std::move(*out));
        if (items) {
          auto rows = summaries_from_fetches("INBOX", *items);
          if (rows.size() != kMessages) std::fprintf(stderr, "fetched %zu rows\n", rows.size());
        }
      }
      if (timed) ours = ours < 0 ? ms_since(t) : std::min(ours, ms_since(t));
      (void)co_await c->logout(std::chrono::seconds(5));
      co_return 0;
    });
  };
  auto imaplib = [&]() -> double {
  std::string script =
      "import imaplib, ssl, time, sys\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)\n"
      "m.login(sys.argv[3], sys.argv[4])\n"
      "m.select('INBOX', readonly=True)\n"
      "t = time.perf_counter()\n"
      "typ, data = m.uid('FETCH', '1:*', sys.argv[5])\n"
      "print('%.1f' % ((time.perf_counter() - t) * 1000))\n"
      "m.logout()\n";
  return kelv::bench::python_timing_ms(script, {std::to_string(server->imaps_port()), server->cert_file().string(),
                                                 kelv::test::DovecotServer::user, kelv::test::DovecotServer::password,
                                                 attrs});
  };
  run(false);
  (void)imaplib();
  double theirs = 1e9;
  for (int i = 0; i < 3; ++i) {
    run(true);
    theirs = std::min(theirs, imaplib());
  }
  std::printf("dovecot_fetch_20000_summaries_ms %.1f ms\n", ours);
  std::printf("imaplib_fetch_20000_ms %.1f ms\n", theirs);
}

}  // namespace

int main(int argc, char**) {
  bench_parse();
  bench_rows();
  if (argc > 1) return 0;
  bench_dovecot();
  return 0;
}
