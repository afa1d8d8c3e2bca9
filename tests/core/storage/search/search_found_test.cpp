// What the search finds is what the reader showed and what the user typed:
//  - mail with an HTML part only, read and stored as a download stores it:
//    words its page hides are never found, its shown words are;
//  - words written with character references are found by their letters,
//    with or without accents;
//  - misspelt words (letters swapped, two edits in a long word) are found
//    among a vocabulary of 50,000 words, where the words sit far inside the
//    run of words sharing their first three letters;
//  - the close words follow the mail as it is stored and taken out, and
//    are ranked by their edits before their frequency.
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
#include "core/storage/db/search_vocabulary.h"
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
  // The uids found for `query` by the list's call, by kind of hit.
  std::vector<std::uint32_t> found(const std::string& query, MatchKind kind) {
    auto r = messages_search(*db, {.query = query, .account_id = "acc", .limit = 80}, search::embed_text_hashed);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    std::vector<std::uint32_t> out;
    if (r)
      for (const auto& h : *r)
        if (h.matched_by == kind) out.push_back(h.item.uid);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::uint32_t> found_any(const std::string& query) {
    auto a = found(query, MatchKind::Fts);
    auto b = found(query, MatchKind::Vec);
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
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
    EXPECT_EQ(found(c.shown, MatchKind::Fts), (std::vector<std::uint32_t>{uid})) << c.html;
    EXPECT_EQ(found_any(c.hidden), std::vector<std::uint32_t>{}) << c.html;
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
  EXPECT_EQ(found("montrea", MatchKind::Fts), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(found_any("apercucache"), std::vector<std::uint32_t>{});
  EXPECT_EQ(found("ligne", MatchKind::Fts), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(found_any("entetemot"), std::vector<std::uint32_t>{});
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
    for (const auto& q : c.queries) EXPECT_EQ(found(q, MatchKind::Fts), (std::vector<std::uint32_t>{uid})) << q;
  }
  // A reference the table lacks stays as written.
  EXPECT_EQ(base::text::html_visible_text("<p>a &zorglub; b &amp c</p>"), "a &zorglub; b & c");
}

// A deterministic vocabulary of 50,000 words: 2,500 built on each of five
// common beginnings, so that those runs of words hold far more than a few
// hundred words, and the rest on random beginnings; plus the words that
// the misspellings below aim at.
std::vector<std::string> vocabulary() {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  auto letters = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + next() % 26);
    return s;
  };
  std::set<std::string> words = {"conversation", "continue", "provide",      "intrusion",   "xapian",
                                 "emacs",        "memory",   "protection",   "intolerance", "presentation"};
  const std::string beginnings[] = {"con", "pro", "int", "pre", "mem"};
  for (const auto& b : beginnings)
    for (std::size_t added = 0; added < 2500;)
      added += words.insert(b + letters(4 + next() % 7)).second;
  while (words.size() < 50000) words.insert(letters(5 + next() % 8));
  return {words.begin(), words.end()};
}

TEST_F(SearchFoundTest, MisspellingsAreFoundAmongAWholeVocabulary) {
  const auto words = vocabulary();
  ASSERT_EQ(words.size(), 50000u);
  // Fifty words a message, every message holding some of them.
  const std::size_t per_message = 50;
  std::map<std::string, std::uint32_t> message_of;
  {
    auto g = db->lock();
    ASSERT_TRUE(with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
      for (std::size_t i = 0; i < words.size(); i += per_message) {
        const auto uid = static_cast<std::uint32_t>(i / per_message + 1);
        std::string body;
        for (std::size_t k = i; k < std::min(words.size(), i + per_message); ++k) {
          body += words[k] + ' ';
          message_of[words[k]] = uid;
        }
        const std::string id = "acc:INBOX:" + std::to_string(uid);
        KELV_TRY_ASSIGN(auto st, c.prepare_cached(
            "INSERT INTO emails_cache(id, account_id, folder, uid, subject, body_text, body_cached_at) "
            "VALUES (?1, 'acc', 'INBOX', ?2, 'liste', ?3, 1)"));
        KELV_TRY(st.bind_all(id, static_cast<std::int64_t>(uid), body));
        KELV_TRY(st.run());
        KELV_TRY(search_index_upsert(c, id, SearchRowText{"liste", body, ""}, 1));
      }
      return {};
    }));
  }
  struct Case {
    std::string typed, meant;
  };
  const Case cases[] = {
      {"convresation", "conversation"},     // two letters swapped
      {"cnoversation", "conversation"},     // swapped inside the first three letters
      {"convrsatoin", "conversation"},      // a letter dropped and two swapped
      {"conversatino", "conversation"},
      {"contniue", "continue"},
      {"porvide", "provide"},
      {"provdie", "provide"},
      {"intrsuion", "intrusion"},
      {"intursoin", "intrusion"},           // two swaps
      {"intrsuoin", "intrusion"},
      {"xapain", "xapian"},
      {"xpaian", "xapian"},
      {"emcas", "emacs"},
      {"memroy", "memory"},
      {"protcetion", "protection"},
      {"portection", "protection"},
      {"intolernace", "intolerance"},
      {"intoelrnace", "intolerance"},
      {"presentatoin", "presentation"},
      {"prsentatoin", "presentation"},
  };
  for (const auto& c : cases) {
    // The fault this guards against: the meant word is far down the run of
    // words sharing its first three letters.
    const std::string block = c.meant.substr(0, 3);
    const auto first = std::lower_bound(words.begin(), words.end(), block);
    const auto at = std::lower_bound(words.begin(), words.end(), c.meant);
    ASSERT_TRUE(at != words.end() && *at == c.meant);
    if (block != "xap" && block != "ema") {
      EXPECT_GT(at - first, 400) << c.meant;
    }
    const auto close = found(c.typed, MatchKind::Vec);
    EXPECT_TRUE(std::binary_search(close.begin(), close.end(), message_of.at(c.meant))) << c.typed << " for " << c.meant;
  }
}

// The walk of the vocabulary: a swap of two neighbours is one edit, code
// points count and not bytes, beginnings of words come with the words, and
// the typed word's own continuations are left to the exact search.
TEST_F(SearchFoundTest, TheVocabularyWalkCountsEditsAsTheSearchDoes) {
  store_html(1, "<p>memory xapian emacs conversation kitten segfaulted \xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1</p>");
  struct Case {
    std::string typed;
    std::size_t most;
    std::string near;  // empty: none
    std::size_t edits = 0;
    bool is_word = true;
  };
  const Case cases[] = {
      {"memroy", 1, "memory", 1},
      {"xpaian", 1, "xapian", 1},
      {"emcas", 1, "emacs", 1},
      {"convrsatoin", 2, "conversation", 2},
      {"convrsatoin", 1, ""},
      {"sitting", 2, ""},  // three edits from kitten
      {"kitetn", 1, "kitten", 1},
      {"\xCE\xB1\xCE\xB7\xCE\xB8\xCE\xBD\xCE\xB1", 1, "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", 1},  // two letters of two bytes swapped: four bytes moved
      {"segfualt", 1, "segfault", 1, false},  // a beginning of segfaulted
      {"memo", 1, ""},                        // memory goes on from it
  };
  for (const auto& c : cases) {
    auto g = db->lock();
    auto near = search_vocabulary_near(g.conn(), c.typed, c.most);
    ASSERT_TRUE(near) << near.error().text();
    const NearWord* hit = nullptr;
    for (const auto& w : *near)
      if (w.text == c.near) hit = &w;
    if (c.near.empty()) {
      for (const auto& w : *near) EXPECT_FALSE(w.is_word) << c.typed << " found " << w.text;
      continue;
    }
    ASSERT_NE(hit, nullptr) << c.typed;
    EXPECT_EQ(hit->edits, c.edits) << c.typed;
    EXPECT_EQ(hit->is_word, c.is_word) << c.typed;
  }
}

// Words of mail stored after the vocabulary was read are found too, and a
// word whose only message was taken out no longer takes a close word's
// place.
TEST_F(SearchFoundTest, CloseWordsFollowTheMailStoredAndTakenOut) {
  store_html(1, "<p>Le calendrier</p>");
  EXPECT_EQ(found("calendreir", MatchKind::Vec), (std::vector<std::uint32_t>{1}));  // the memory is read here
  store_html(2, "<p>Une chrysanthème</p>");
  EXPECT_EQ(found("chrysantheme", MatchKind::Fts), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(found("chrysanhteme", MatchKind::Vec), (std::vector<std::uint32_t>{2}));
  ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 2));
  EXPECT_EQ(found_any("chrysanhteme"), std::vector<std::uint32_t>{});
  // Nine words one edit from "kalimbaz" (the cap is eight), one of them
  // held by two messages and the one taken out: the eight kept are those
  // messages still hold.
  std::uint32_t uid = 10;
  for (char last = 'a'; last <= 'i'; ++last) store_html(++uid, std::string("<p>kalimba") + last + "</p>");
  store_html(++uid, "<p>kalimbac</p>");
  ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 11));  // kalimbaa's only message
  auto close = found("kalimbaz", MatchKind::Vec);
  EXPECT_EQ(close, (std::vector<std::uint32_t>{12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

// Candidates are ranked by their edits first: a word one edit away is
// kept even when eight words two edits away are held by more messages.
TEST_F(SearchFoundTest, FewerEditsComeBeforeMoreMessages) {
  std::uint32_t uid = 0;
  const std::string two_away[] = {"bbrimbaphoen", "ccrimbaphoen", "ddrimbaphoen", "ffrimbaphoen",
                                  "ggrimbaphoen", "hhrimbaphoen", "jjrimbaphoen", "kkrimbaphoen"};
  for (const auto& w : two_away)
    for (int k = 0; k < 3; ++k) store_html(++uid, "<p>" + w + "</p>");
  store_html(++uid, "<p>marimbaphone</p>");
  const auto close = found("marimbaphoen", MatchKind::Vec);
  ASSERT_FALSE(close.empty());
  EXPECT_TRUE(std::binary_search(close.begin(), close.end(), uid)) << "the word one edit away";
  EXPECT_EQ(close.size(), 1u + 7u * 3u);  // it, then the seven most held of the others
}

}  // namespace
}  // namespace kelv::core::storage
