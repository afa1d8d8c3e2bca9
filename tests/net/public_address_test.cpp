/*
 * Parses address literals, asks is_public_address about the result, and checks the text
 * ip_to_string gives back. One table pairs the edges of refused ranges with neighbours outside
 * them, so a wrong prefix length fails on a named address. The second test covers accepted
 * spellings, their printed form and inputs the parser refuses.
 */
#include "base/text/public_address.h"

#include <gtest/gtest.h>

namespace kelv::base::text {
namespace {

TEST(PublicAddress, RangeEdges) {
  struct Case {
    const char* addr;
    bool public_;
  };
  const Case cases[] = {
      // each refused IPv4 range, with the first address past its edges
      {"0.0.0.0", false}, {"0.255.255.255", false}, {"1.0.0.0", true},
      {"9.255.255.255", true}, {"10.0.0.0", false}, {"10.255.255.255", false}, {"11.0.0.0", true},
      {"100.63.255.255", true}, {"100.64.0.0", false}, {"100.127.255.255", false}, {"100.128.0.1", true},
      {"126.255.255.255", true}, {"127.0.0.1", false}, {"127.255.255.255", false}, {"128.0.0.0", true},
      {"169.253.255.255", true}, {"169.254.0.0", false}, {"169.254.255.255", false}, {"169.255.0.0", true},
      {"172.15.255.255", true}, {"172.16.0.0", false}, {"172.31.255.255", false}, {"172.32.0.1", true},
      {"192.0.0.1", false}, {"192.0.1.1", true}, {"192.0.2.1", false}, {"192.88.99.1", false},
      {"192.88.98.1", true}, {"192.167.255.255", true}, {"192.168.0.0", false}, {"192.169.0.0", true},
      {"198.17.255.255", true}, {"198.18.0.0", false}, {"198.19.255.255", false}, {"198.20.0.1", true},
      {"198.51.100.7", false}, {"203.0.113.9", false}, {"203.0.114.1", true},
      {"223.255.255.255", true}, {"224.0.0.0", false}, {"239.255.255.255", false}, {"255.255.255.255", false},
      {"8.8.8.8", true},
      // IPv6, IPv4 carried inside
      {"::ffff:10.0.0.1", false}, {"::ffff:8.8.8.8", true}, {"::8.8.8.8", true}, {"::10.0.0.1", false},
      {"::2", false}, {"::", false}, {"::1", false}, {"64:ff9b::c0a8:1", false}, {"64:ff9b::808:808", true},
      {"64:ff9b:1::1", false},
      // Tunnels and translated addresses are refused even around a public IPv4
      {"2002:808:808::1", false}, {"2002:a00:1::1", false}, {"2001:0:808:808::f7f7:f7f7", false},
      {"2001::1:808:808", false}, {"::ffff:0:808:808", false}, {"::ffff:0:a00:1", false},
      // IPv6 ranges
      {"2600::1", true}, {"2001:4860::8888", true}, {"2001::1", false}, {"2001:db8::1", false},
      {"2001:10::1", false}, {"2001:1f::1", false}, {"2001:20::1", true}, {"2002::1", false},
      {"3fff:ffff::1", true}, {"4000::1", false}, {"1fff::1", false}, {"fc00::1", false}, {"fdff::1", false},
      {"fe80::1", false}, {"ff02::1", false},
  };
  for (const auto& c : cases) {
    auto a = parse_ip_literal(c.addr);
    // Must stop here on a failed parse, because the next line dereferences the result.
    ASSERT_TRUE(a) << c.addr;
    EXPECT_EQ(is_public_address(*a), c.public_) << c.addr;
  }
}

TEST(PublicAddress, LiteralsAndText) {
  // Brackets go, hex digits turn lower case and the mapped IPv4 tail keeps its dotted form.
  EXPECT_EQ(ip_to_string(*parse_ip_literal("[::FFFF:10.0.0.1]")), "::ffff:10.0.0.1");
  EXPECT_EQ(ip_to_string(*parse_ip_literal("fe80::1%eth0")), "fe80::1");
  // The most significant byte comes first: 0x7f000001 splits into 7f, 00, 00, 01.
  EXPECT_EQ(ip_to_string(IpAddress::v4_of(0x7f000001)), "127.0.0.1");
  for (const char* bad : {"", "example.com", "1.2.3", "1.2.3.4.5", "[1.2.3.4]x", "::g", "[]"}) {
    EXPECT_FALSE(parse_ip_literal(bad)) << bad;
  }
}

}  // namespace
}  // namespace kelv::base::text
