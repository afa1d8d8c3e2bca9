// What the search finds is what the reader showed and what the user typed:
//  - mail with an HTML part only, read and stored as a download stores it:
//    words its page hides are never found, its shown words are;
//  - words written with character references are found by their letters,
//    with or without accents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/mail/imap/detail.h"
#include "base/text/index_text.h"
#include "core/search/hashed.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/search_index.h"
#include "core/storage/search/search_fixture.h"
#include "core/storage/search/search_hybrid.h"

namespace kelv::core::storage {
namespace {

using test::search::SearchStoreTest;

class SearchFoundTest : public SearchStoreTest {
 protected:
  // Stores a message of one HTML part as the download stores it.
  void store_html(std::uint32_t uid, const std::string& html) {
    const std::string raw =
        "From: News <news@example.net>\r\nTo: ana@example.org\r\nSubject: Lettre " + std::to_string(uid) +
        "\r\nMessage-ID: <m" + std::to_string(uid) + "@example.net>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + html + "\r\n";
    auto d = mail::imap::parse_email_detail(uid, "INBOX", raw, false, false);
    ASSERT_TRUE(d) << d.error().text();
    auto r = messages_store_full(*db, "acc", "INBOX", *d);
    ASSERT_TRUE(r) << r.error().text();
  }
  // The uids the list's call finds for `query` by their words (the full-text
  // pass, alone or with the vector pass). These stores hold no vector:
  // every hit comes from the words.
  std::vector<std::uint32_t> found(const std::string& query) {
    auto r = messages_search(*db, {.query = query, .account_id = "acc", .limit = 80}, search::embed_text_hashed);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    std::vector<std::uint32_t> out;
    if (r)
      for (const auto& h : *r) {
        EXPECT_NE(h.matched_by, MatchKind::Vec) << query;
        out.push_back(h.item.uid);
      }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Each page shows one word and hides another in one way.
TEST_F(SearchFoundTest, WordsAPageHidesAreNotFound) {
  struct Case {
    std::string html;
    std::string shown, hidden;
  };
  const Case cases[] = {
      {"<div style=\"display:none\">apercucache</div><p>montrea</p>", "montrea", "apercucache"},
      {"<span style=\"visibility: hidden\">invisimot</span><p>montreb</p>", "montreb", "invisimot"},
      {"<p style=\"font-size:0px\">taillezero</p><p>montrec</p>", "montrec", "taillezero"},
      {"<p style=\"opacity:0\">opacitemot</p><p>montred</p>", "montred", "opacitemot"},
      {"<div style=\"max-height:0;overflow:hidden\">hauteurnulle</div><p>montree</p>", "montree", "hauteurnulle"},
      {"<div style=\"width:0;overflow:hidden\">largeurnulle</div><p>montref</p>", "montref", "largeurnulle"},
      {"<div hidden>attributmot</div><p>montreg</p>", "montreg", "attributmot"},
      {"<html><head><style>.preheader{display:none !important}</style></head><body>"
       "<div class=\"preheader\">classemot</div><p>montreh</p></body></html>",
       "montreh", "classemot"},
      {"<style>#appat{font-size:0}</style><p id=appat>identmot</p><p>montrei</p>", "montrei", "identmot"},
      {"<html><head><title>titremot</title></head><body><p>montrej</p></body></html>", "montrej", "titremot"},
      {"<script>var scriptmot = 1;</script><p>montrek</p>", "montrek", "scriptmot"},
      {"<style>p { font-family: Garamondmot }</style><p>montrel</p>", "montrel", "garamondmot"},
      {"<head><meta name=\"description\" content=\"metamot\"><style>x{}</style></head><p>montrem</p>", "montrem",
       "metamot"},
  };
  std::uint32_t uid = 0;
  for (const auto& c : cases) store_html(++uid, c.html);
  uid = 0;
  for (const auto& c : cases) {
    ++uid;
    EXPECT_EQ(found(c.shown), (std::vector<std::uint32_t>{uid})) << c.html;
    EXPECT_EQ(found(c.hidden), std::vector<std::uint32_t>{}) << c.html;
  }
}

// Mail stored by an older reading keeps, as its text, the page's words
// with the hidden ones: that text is not indexed, the visible text is. A
// plain part of its own (here with its link written out) still is.
TEST_F(SearchFoundTest, TextConvertedFromThePageIsNotIndexed) {
  cache({.uid = 1, .subject = "s", .body_text = "apercucache Offre montrea",
         .body_html = "<div style=\"display:none\">apercucache</div><p>Offre <b>montrea</b></p>"});
  cache({.uid = 2, .subject = "s", .body_text = "Lisez-la en ligne : https://example.net/l",
         .body_html = "<div style=\"display:none\">entetemot</div><p>Lisez</p>"});
  EXPECT_EQ(found("montrea"), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(found("apercucache"), std::vector<std::uint32_t>{});
  EXPECT_EQ(found("ligne"), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(found("entetemot"), std::vector<std::uint32_t>{});
}

// The plain text the download keeps for such a page, which the reader shows
// when it shows the page as text, is the same visible text.
TEST_F(SearchFoundTest, TheTextFormOfAPageIsItsVisibleText) {
  auto d = mail::imap::parse_email_detail(
      1, "INBOX",
      "Subject: s\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
      "<html><head><title>Titre</title></head><body><div style=\"display:none\">cache</div>"
      "<p>Un d&eacute;jeuner</p><p>fra&icirc;che &amp; <b>bonne</b></p></body></html>\r\n",
      false, false);
  ASSERT_TRUE(d) << d.error().text();
  ASSERT_TRUE(d->bodyText);
  EXPECT_EQ(*d->bodyText, "Un déjeuner\nfraîche & bonne");
}

TEST_F(SearchFoundTest, WordsWrittenWithReferencesAreFoundByBothSpellings) {
  struct Case {
    std::string html;
    std::vector<std::string> queries;
  };
  const Case cases[] = {
      {"<p>Un d&eacute;jeuner sur l'herbe</p>", {"déjeuner", "dejeuner", "DÉJEUNER"}},
      {"<p>Cr&egrave;me fra&icirc;che</p>", {"fraîche", "fraiche", "crème", "creme"}},
      {"<p>&Eacute;cole na&iuml;ve</p>", {"école", "ecole", "naïve", "naive"}},
      {"<p>ma&ntilde;ana &uuml;ber</p>", {"mañana", "manana", "über", "uber"}},
      {"<p>&#233;t&#xE9; &#x00E9;tag&#232;re</p>", {"été", "ete", "étagère", "etagere"}},
      {"<p>r&eacute;sum&eacute</p>", {"résumé", "resume"}},  // a legacy reference, without its semicolon
      {"<p>co&shy;op&eacute;rative</p>", {"coopérative", "cooperative"}},
      {"<p>&OElig;uvre &aelig;ther</p>", {"œuvre", "æther"}},
  };
  std::uint32_t uid = 0;
  for (const auto& c : cases) store_html(++uid, c.html);
  uid = 0;
  for (const auto& c : cases) {
    ++uid;
    for (const auto& q : c.queries) EXPECT_EQ(found(q), (std::vector<std::uint32_t>{uid})) << q;
  }
  // A reference the table lacks stays as written.
  EXPECT_EQ(base::text::html_visible_text("<p>a &zorglub; b &amp c</p>"), "a &zorglub; b & c");
}

}  // namespace
}  // namespace kelv::core::storage
