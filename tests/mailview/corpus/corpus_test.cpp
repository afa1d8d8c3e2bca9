// The generated corpus holds what the differential test counts on: the same
// pages for a seed, each at its size, every family at every size, and
// pages the sanitiser leaves their shape (its images are data: addresses,
// which it keeps).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mailview/corpus/mail_corpus.h"
#include "mailview/page/sanitize.h"

namespace kelv::mailview::corpus {
namespace {

TEST(MailCorpus, PagesAreReproducibleAndReachTheirSizes) {
  const auto first = generate_corpus(7, 48);
  const auto again = generate_corpus(7, 48);
  ASSERT_EQ(first.size(), 48u);
  std::set<std::pair<int, std::size_t>> kinds;
  std::set<std::string> names;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const GeneratedPage& p = first[i];
    EXPECT_EQ(p.html, again[i].html) << p.name;
    EXPECT_GE(p.html.size(), p.target_size) << p.name;
    EXPECT_LT(p.html.size(), p.target_size + p.target_size / 10 + 8192) << p.name;
    kinds.insert({static_cast<int>(p.family), p.target_size});
    names.insert(p.name);
  }
  EXPECT_EQ(kinds.size(), std::size(kFamilies) * std::size(kSizes));
  EXPECT_EQ(names.size(), first.size());
  EXPECT_NE(generate_page(Family::Reply, kSizes[0], 1).html, generate_page(Family::Reply, kSizes[0], 2).html);
}

TEST(MailCorpus, SanitisingKeepsTheShapeOfThePages) {
  struct Case {
    Family family;
    const char* kept;  // a mark of the family's shape
    bool images;
  };
  const Case cases[] = {
      {Family::CentredNewsletter, "width=\"600\"", true},
      {Family::HybridColumns, "max-width:300px", true},
      {Family::NestedTables, "valign=\"middle\"", true},
      {Family::RightToLeft, "dir=\"rtl\"", false},
      {Family::Cjk, "<mark>", false},
      {Family::Preformatted, "<pre", false},
  };
  for (const auto& c : cases) {
    const GeneratedPage p = generate_page(c.family, kSizes[0], 3);
    const std::string prepared = page::prepare_html(p.html, {}).html;
    EXPECT_NE(prepared.find(c.kept), std::string::npos) << p.name;
    if (c.images) {
      EXPECT_NE(prepared.find("src=\"data:image/png;base64,"), std::string::npos) << p.name;
    }
  }
}

}  // namespace
}  // namespace kelv::mailview::corpus
