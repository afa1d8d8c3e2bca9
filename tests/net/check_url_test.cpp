/*
 * Checks which URLs and resolved addresses are accepted, and how each refusal reads. Scheme, port
 * and literal hosts are judged from the parsed URL, while host names go through guarded_resolve
 * with a lookup supplied by the test. The expected values are complete French display texts, so
 * rewording a message breaks these tests even if the decision behind it is unchanged.
 */
#include "net/fetch.h"

#include <gtest/gtest.h>

namespace kelv::net {
namespace {

std::optional<FetchError> check(const char* text, const FetchConfig& config = {}) {
  auto u = parse_url(text);
  EXPECT_TRUE(u) << text;
  return check_url(*u, config);
}

TEST(CheckUrl, SchemePortAndLiteralHosts) {
  struct Case {
    const char* url;
    std::optional<std::string> error;  // display text, none when allowed
  };
  // The refusal shows the parsed address, not the spelling in the URL: 2130706433 is 0x7f000001,
  // hence 127.0.0.1. IPv6 forms that carry an IPv4 address count too: 64:ff9b::c0a8:1 ends in
  // c0a8:0001, which is 192.168.0.1. Ports are not tied to their scheme, so https on port 80
  // passes.
  const Case cases[] = {
      {"ftp://example.com/x", "schéma non autorisé : ftp"},
      {"file:///etc/passwd", "schéma non autorisé : file"},
      {"HTTPS://example.com/", std::nullopt},
      {"http://example.com:8080/", "port non autorisé : 8080"},
      {"https://example.com:80/", std::nullopt},
      {"http://2130706433/", "adresse non publique refusée : 127.0.0.1"},
      {"http://127.0.0.1/", "adresse non publique refusée : 127.0.0.1"},
      {"http://[::1]/", "adresse non publique refusée : ::1"},
      {"http://[::ffff:10.0.0.1]/", "adresse non publique refusée : ::ffff:10.0.0.1"},
      {"http://[64:ff9b::c0a8:1]/", "adresse non publique refusée : 64:ff9b::c0a8:1"},
      {"http://[2002::1]/", "adresse non publique refusée : 2002::1"},
      {"http://100.64.0.1/", "adresse non publique refusée : 100.64.0.1"},
      {"http://169.254.169.254/latest", "adresse non publique refusée : 169.254.169.254"},
      {"http://224.0.0.1/", "adresse non publique refusée : 224.0.0.1"},
      {"http://0.1.2.3/", "adresse non publique refusée : 0.1.2.3"},
      {"http://[2600::1]/", std::nullopt},
      {"http://93.184.216.34/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = check(c.url);
    if (!c.error) {
      EXPECT_FALSE(e) << c.url << ": " << e->text();
    } else {
      ASSERT_TRUE(e) << c.url;
      EXPECT_EQ(e->text(), *c.error) << c.url;
    }
  }
}

TEST(CheckUrl, NoPortListAllowsEveryPort) {
  FetchConfig open;
  // An allowed_ports without a value lifts the port check; the default configuration refuses 8080,
  // as the table above shows.
  open.allowed_ports.reset();
  EXPECT_FALSE(check("http://example.com:8080/", open));
  EXPECT_FALSE(check("https://example.com:1/", open));
}

TEST(FetchError, Texts) {
  // The last field depends on the kind: here it is the size limit in bytes, for HttpStatus it is
  // the status code.
  EXPECT_EQ((FetchError{FetchErrorKind::BodyTooLarge, {}, 12582912}).text(),
            "réponse trop volumineuse (> 12582912 octets)");
  EXPECT_EQ((FetchError{FetchErrorKind::TooManyRedirects, {}, 0}).text(), "trop de redirections");
  EXPECT_EQ((FetchError{FetchErrorKind::Timeout, {}, 0}).text(), "délai dépassé");
  EXPECT_EQ((FetchError{FetchErrorKind::HttpStatus, {}, 404}).text(), "réponse HTTP 404");
  EXPECT_EQ((FetchError{FetchErrorKind::InvalidUrl, "x", 0}).text(), "URL invalide : x");
  EXPECT_EQ((FetchError{FetchErrorKind::Network, "y", 0}).text(), "erreur réseau : y");
}

TEST(GuardedResolve, AllOrNothing) {
  // Builds a lookup that ignores the host name and returns the given literals in order.
  auto fixed = [](std::vector<const char*> addrs) {
    return HostLookup([addrs](const std::string&) -> std::expected<std::vector<IpAddress>, std::string> {
      std::vector<IpAddress> out;
      for (auto a : addrs) out.push_back(*base::text::parse_ip_literal(a));
      return out;
    });
  };
  auto filter = public_address_filter();
  // The first address is public, but one private address refuses the whole name, and the text
  // names that address.
  auto mixed = guarded_resolve("mixed.example", fixed({"93.184.216.34", "10.0.0.1"}), filter);
  ASSERT_FALSE(mixed);
  ASSERT_TRUE(std::holds_alternative<ResolveRefused>(mixed.error()));
  EXPECT_EQ(std::get<ResolveRefused>(mixed.error()).text, "mixed.example → 10.0.0.1");
  auto v6 = guarded_resolve("v6.example", fixed({"2600::1", "::ffff:127.0.0.1"}), filter);
  ASSERT_FALSE(v6);
  EXPECT_EQ(std::get<ResolveRefused>(v6.error()).text, "v6.example → ::ffff:127.0.0.1");
  auto none = guarded_resolve("none.example", fixed({}), filter);
  ASSERT_FALSE(none);
  // An empty answer is a plain string error, not a ResolveRefused; std::get would throw on the
  // other alternative.
  EXPECT_EQ(std::get<std::string>(none.error()), "aucune adresse pour none.example");
  auto ok = guarded_resolve("ok.example", fixed({"93.184.216.34", "2600::1"}), filter);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 2u);
}

}  // namespace
}  // namespace kelv::net
