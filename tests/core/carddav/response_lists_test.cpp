// The reductions of CardDAV answers the discovery and the download apply.
#include <gtest/gtest.h>

#include "core/carddav/response_lists.h"

namespace kelv::core::carddav {
namespace {

// r[1] sits between a response without a name and a later one with a name, so "Contacts" shows
// that gaps are passed over and the first value found wins.
TEST(ResponseLists, CardDavAnswers) {
  std::vector<WebDavResponse> r(3);
  r[0].href = "/a/";
  r[1].href = "/b/";
  r[1].displayName = "Contacts";
  r[1].homeSetHref = "/home/";
  r[2].displayName = "Later";
  r[2].addressData = "BEGIN:VCARD\nFN:X\nEND:VCARD";
  r[0].addressData = "BEGIN:VCARD\nFN:Y\nEND:VCARD";
  EXPECT_EQ(first_display_name(r), "Contacts");
  EXPECT_EQ(first_home_set(r), "/home/");
  EXPECT_EQ(first_display_name({}), std::nullopt);
  EXPECT_EQ(book_hrefs({{"/x/", "X"}, {"/y/", std::nullopt}}), (std::vector<std::string>{"/x/", "/y/"}));
  const auto contacts = contacts_of_report(r, [](std::string_view card) {
    return std::vector<std::string>{std::string(card.substr(card.find("FN:") + 3, 1)), "again"};
  });
  // Names follow the order of the responses: r[0] gives Y, r[1] has no card and adds nothing, r[2]
  // gives X. The repeated "again" shows that duplicates are kept.
  EXPECT_EQ(contacts, (std::vector<std::string>{"Y", "again", "X", "again"}));
}

}  // namespace
}  // namespace kelv::core::carddav
