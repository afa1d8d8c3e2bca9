/*
 * Runs strings through parse_url and resolve_url and compares the normalized href, the host and
 * the other parts. The resolution test parses a base URL first and applies references to it. The
 * table tests assert success before reading a result and print the parser's error text when that
 * fails.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace kelv::net {
namespace {

TEST(Url, ParsesTheWayTheWebDoes) {
  struct Case {
    const char* in;
    const char* href;
    const char* host;
  };
  // Numeric hosts become dotted IPv4: 2130706433 is 127 × 16777216 + 1, and in 0x7f.1 the last
  // part fills the remaining three bytes, so both give 127.0.0.1. A default port is dropped, which
  // is why :443 vanishes under https while :8080 stays under http.
  const Case cases[] = {
      {"HTTP://Example.COM", "http://example.com/", "example.com"},
      {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
      {"http://0x7f.1/x", "http://127.0.0.1/x", "127.0.0.1"},
      {"https://münchen.de/a", "https://xn--mnchen-3ya.de/a", "xn--mnchen-3ya.de"},
      {"https://example.com:443/p", "https://example.com/p", "example.com"},
      {"http://example.com:8080", "http://example.com:8080/", "example.com"},
      {"https://[::FFFF:10.0.0.1]/", "https://[::ffff:10.0.0.1]/", "[::ffff:10.0.0.1]"},
      {"  http://a.example/b c?d e#f g\n", "http://a.example/b%20c?d%20e#f%20g", "a.example"},
      {"http://a.example/é", "http://a.example/%C3%A9", "a.example"},
      {"http:\\\\a.example\\p", "http://a.example/p", "a.example"},
      {"mailto:someone@example.com", "mailto:someone@example.com", ""},
  };
  for (const auto& c : cases) {
    auto u = parse_url(c.in);
    ASSERT_TRUE(u) << c.in << ": " << u.error();
    EXPECT_EQ(u->href, c.href) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
  }
}

TEST(Url, Parts) {
  auto u = parse_url("https://user:pw@Host.example:8443/a/b?x=1&y=2#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "user");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->path, "/a/b");
  EXPECT_EQ(u->query, "x=1&y=2");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_EQ(u->origin(), "https://host.example:8443");
  // No port is written, so the value comes from the scheme's default.
  EXPECT_EQ(parse_url("http://h.example/")->effective_port(), 80);
  EXPECT_FALSE(parse_url("http://h.example/")->query);
}

TEST(Url, Refusals) {
  for (const char* bad : {"", "no scheme", "/relative/path", "http://", "http://exa mple.com/", "https://a..b\xff/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
  EXPECT_FALSE(parse_url(std::string(70000, 'a')));
}

TEST(Url, Resolve) {
  auto base = parse_url("https://a.example/dir/page?q=1");
  ASSERT_TRUE(base);
  struct Case {
    const char* ref;
    const char* want;
  };
  // From /dir/page the last segment is dropped first, so ../up climbs from /dir/ to /up. A lone
  // query keeps the whole path, and a reference with its own scheme replaces the base entirely.
  const Case cases[] = {
      {"other", "https://a.example/dir/other"},
      {"/root", "https://a.example/root"},
      {"../up", "https://a.example/up"},
      {"?z=2", "https://a.example/dir/page?z=2"},
      {"//b.example/x", "https://b.example/x"},
      {"http://c.example", "http://c.example/"},
      {"file:///etc/passwd", "file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    auto r = resolve_url(*base, c.ref);
    ASSERT_TRUE(r) << c.ref << ": " << r.error();
    EXPECT_EQ(r->href, c.want) << c.ref;
  }
}

}  // namespace
}  // namespace kelv::net
