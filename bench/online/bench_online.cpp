// Figures of the online-service code paths:
//   clean_links_per_second         goal >= 10,000 links/s
//   hostile_rule_10kb_ms           goal < 100 ms, the link unchanged
//   deceptive_scan_1mb_ms          goal < 50 ms
//   guarded_fetch_1mb_ms, curl_fetch_1mb_ms, guarded_fetch_vs_curl   goal <= 1.2
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mailview/links/clean_url.h"
#include "mailview/links/deceptive_links.h"
#include "net/fetch.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/http_stand_in.h"

namespace links = kelv::mailview::links;
namespace net = kelv::net;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds 1,000 links, 200 of each of five shapes: tracking parameters beside a real one, two kinds
// of redirect wrapper, a link with nothing but a fragment, and tracking mixed with search terms.
// For i = 6 the wrapped target decodes to a link on dest6.example that carries an fbclid of its
// own, so unwrapping alone does not finish the work.
std::vector<std::string> sample_links() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: out.push_back("https://shop" + n + ".example/p/" + n + "?utm_source=news&utm_medium=mail&id=" + n); break;
      case 1: out.push_back("https://www.google.com/url?sa=t&url=https%3A%2F%2Fdest" + n + ".example%2F%3Ffbclid%3D1&usg=x"); break;
      // The host digit runs from 0 to 8 apart from the link number: i = 12 gives eur03.
      case 2: out.push_back("https://eur0" + std::to_string(i % 9) + ".safelinks.protection.outlook.com/?url=https%3A%2F%2Fa.example%2F" + n + "&data=05"); break;
      case 3: out.push_back("https://news.example/article/" + n + "#section-2"); break;
      default: out.push_back("https://a.example/?gclid=" + n + "&q=search+terms&mc_eid=" + n + "&page=2"); break;
    }
  }
  return out;
}

void bench_cleaning() {
  const auto rules = links::default_clean_url_rules();
  const auto sample = sample_links();
  for (const auto& l : sample) kelv::bench::keep(links::clean_link_url(l, rules));  // compile the patterns
  // 20 rounds over 1,000 links make 20,000 timed calls; the pass above is not counted.
  const int rounds = 20;
  const auto start = Clock::now();
  std::size_t n = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& l : sample) {
      kelv::bench::keep(links::clean_link_url(l, rules));
      ++n;
    }
  }
  // The milliseconds are turned into seconds first: 20,000 links in 500 ms would print as 40,000
  // links/s.
  kelv::bench::print("clean_links_per_second", static_cast<double>(n) / (ms_since(start) / 1000.0), "links/s");
}

void bench_hostile_rule() {
  links::LinkRules rules;
  // Nested repetition: a run of n letters can be split among the two plus signs in 2^(n-1) ways,
  // so a backtracking engine's work doubles with each further letter when the end does not match.
  rules.providers["hostile"].rawRules = {"(a+)+$"};
  rules.providers["hostile"].rules = {"(a+)+$"};
  // The parameter name and the link end in a letter the pattern cannot
  // take: every attempt backtracks until the engine's limit stops it.
  const std::string link = "https://a.example/?" + std::string(10 * 1024, 'a') + "b=1";
  // There is no untimed first call as in bench_cleaning, so whatever these rules cost on first use
  // is in the figure.
  const auto start = Clock::now();
  const auto cleaned = links::clean_link_url(link, rules);
  kelv::bench::print("hostile_rule_10kb_ms", ms_since(start), "ms");
  kelv::bench::print("hostile_rule_link_unchanged", cleaned.url == link ? 1 : 0, "bool");
}

void bench_deceptive_scan() {
  std::string html = "<html><body>";
  int i = 0;
  // The size is checked before each paragraph, so the page ends slightly above 1 MiB. These
  // anchors are honest ones: the text names the same host as the href.
  while (html.size() < 1024 * 1024) {
    const std::string n = std::to_string(i++);
    html += "<p>Paragraph " + n + " with <b>some</b> text and a <a href=\"https://site" + n +
            ".example/page?x=" + n + "\">site" + n + ".example</a> link.</p>\n";
  }
  // The one anchor whose text names another host than its target stands at the very end, so a scan
  // from the top meets it last.
  html += "<a href=\"https://evil.example/pay\">bank.example</a></body></html>";
  auto start = Clock::now();
  kelv::bench::keep(links::collect_anchors(html));
  kelv::bench::print("collect_anchors_1mb_ms", ms_since(start), "ms");
  start = Clock::now();
  auto found = links::check_clicked_link(html, "https://evil.example/pay");
  kelv::bench::print("deceptive_scan_1mb_ms", ms_since(start), "ms");
  kelv::bench::keep(found);
}

void bench_fetch() {
  kelv::test::HttpStandIn server;
  kelv::test::StandInReply big = kelv::test::reply(200, {{"Content-Type", "image/png"}});
  big.generated_size = 1024 * 1024;
  server.route("/big.png", big);
  net::FetchConfig config;
  config.allowed_ports = std::vector<std::uint16_t>{server.port()};
  // Accepts IPv4 addresses whose first byte is 127 and refuses everything else, IPv6 loopback
  // included.
  config.address_filter = std::make_shared<const std::function<bool(const net::IpAddress&)>>(
      [](const net::IpAddress& a) { return !a.v6 && a.bytes[0] == 127; });
  auto client = *net::FetchClient::create(config);
  const std::string url = server.url("/big.png");
  const int n = 20;
  (void)kelv::shim::block_on([&client, url]() { return client.fetch(url); });  // warm up
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto r = kelv::shim::block_on([&client, url]() { return client.fetch(url); });
    // The body size is checked too, since a short answer would make the time look better than it
    // is.
    if (!r || !*r || (*r)->body.size() != 1024 * 1024) {
      std::fprintf(stderr, "guarded fetch failed\n");
      std::exit(1);
    }
  }
  const double ours = ms_since(start) / n;
  // The curl program fetching the same URL n times in one run (so its start
  // is paid once, as our client's is).
  std::string cmd = "curl -s --noproxy '*'";
  // curl pairs each -o with one URL, so it is repeated for every transfer; a body without its own
  // would go to standard output.
  for (int i = 0; i < n; ++i) cmd += " -o /dev/null '" + url + "'";
  start = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double theirs = ms_since(start) / n;
  kelv::bench::print("guarded_fetch_1mb_ms", ours, "ms");
  // When the command fails, for instance because curl is not installed, its time means nothing, so
  // the comparison is left out and our own figure stands alone.
  if (rc == 0) {
    kelv::bench::print("curl_fetch_1mb_ms", theirs, "ms");
    kelv::bench::print("guarded_fetch_vs_curl", ours / theirs, "ratio");
  }
}

}  // namespace

int main() {
  bench_cleaning();
  bench_hostile_rule();
  bench_deceptive_scan();
  // Runs last: a failed fetch exits the program, and by then the other figures are printed.
  bench_fetch();
  return 0;
}
