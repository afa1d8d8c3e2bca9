// The pure readers of the contacts-server code: typed addresses, redirect
// rules, multistatus answers, vCards and the stored source list.
#include <gtest/gtest.h>

#include "core/carddav/address.h"
#include "core/carddav/multistatus.h"
#include "core/carddav/sources.h"
#include "core/carddav/vcard.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::carddav {
namespace {

// Checks the functions that only turn text into values, with no server involved: address and
// redirect rules, multistatus answers, vCards and the JSON of the source list. The tests work
// mainly from tables of input and wanted result, so a further rule is one more row. A test that
// compares English error texts declares an EnglishTexts at its top; the destructor sets the
// language back to 0 even when an ASSERT leaves the test early, since the setting would otherwise
// last into the next test.
struct EnglishTexts {
  EnglishTexts() { lang::set_ui_lang(1); }
  ~EnglishTexts() { lang::set_ui_lang(0); }
};

TEST(CardDavAddress, TypedAddresses) {
  EnglishTexts en;
  struct Case {
    const char* typed;
    const char* want;  // the normalised URL, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"  ann@example.org ", "https://example.org", true},
      {"dav.example.org/remote.php/dav", "https://dav.example.org/remote.php/dav", true},
      {"https://ann:pw@dav.example.org/", "https://dav.example.org/", true},
      // An address in the path stays: only the authority loses user information.
      {"https://dav.example.org/addressbooks/ann@example.org/", "https://dav.example.org/addressbooks/ann@example.org/",
       true},
      {"HTTPS://Dav.Example.org", "HTTPS://Dav.Example.org", true},
      {"http://localhost:5232/", "http://localhost:5232/", true},
      {"http://127.0.0.1/dav", "http://127.0.0.1/dav", true},
      {"http://dav.example.org/", "the contacts server must use https", false},
      {"http://localhost.example.org/", "the contacts server must use https", false},
      {"   ", "enter the contacts server address", false},
  };
  for (const auto& c : cases) {
    auto r = normalize_carddav_url(c.typed);
    ASSERT_EQ(r.has_value(), c.ok) << c.typed;
    // The wanted text is the URL or the error depending on ok; the assertion above makes sure that
    // the right side of the result is there to read.
    EXPECT_EQ(c.ok ? *r : r.error().text(), c.want) << c.typed;
  }
  // Wrong twice over, with a space in the host and a port above 65535. Only the start of the
  // message is compared, so either reason may follow.
  auto bad = normalize_carddav_url("https://exa mple.org:99999/");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("invalid address: ")) << bad.error().text();
}

// A refusal kept while the interface changes language reads in the new one.
TEST(CardDavAddress, RefusalsReadInTheLanguageOfTheMomentTheyAreShown) {
  lang::set_ui_lang(0);
  // Both refusals are made while the language is 0 and read only later, so the error must keep
  // what happened and not a finished sentence.
  const auto empty = normalize_carddav_url("   ");
  const auto plain = normalize_carddav_url("http://dav.example.org/");
  ASSERT_FALSE(empty);
  ASSERT_FALSE(plain);
  const struct {
    std::uint8_t lang;
    const char* empty;
    const char* plain;
  } cases[] = {
      {1, "enter the contacts server address", "the contacts server must use https"},
      {2, "Geben Sie die Adresse des Kontaktservers an", "Der Kontaktserver muss https verwenden"},
      {0, "indiquez l'adresse du serveur de contacts", "le serveur de contacts doit être en https"},
  };
  // The same two errors are read three times, ending in the language they were made in: reading a
  // text once must not fix it.
  for (const auto& c : cases) {
    lang::set_ui_lang(c.lang);
    EXPECT_EQ(empty.error().text(), c.empty);
    EXPECT_EQ(plain.error().text(), c.plain);
  }
  lang::set_ui_lang(0);
}

TEST(CardDavAddress, RedirectRules) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  // Going to https is allowed from both schemes and to another host. Plain http may only go from
  // one local address to another, where the port may differ. From https no step down is allowed,
  // not even to the same localhost, and a scheme other than the two is refused.
  const Case cases[] = {
      {"https://a.example/", "https://b.example/dav/", true},
      {"http://localhost/", "https://a.example/", true},
      {"http://localhost/", "http://127.0.0.1:8080/", true},
      {"https://a.example/", "http://a.example/", false},
      {"https://localhost/", "http://localhost/", false},
      {"http://localhost/", "http://a.example/", false},
      {"https://a.example/", "ftp://a.example/", false},
  };
  for (const auto& c : cases) {
    // The parsed URLs are dereferenced directly, so each row needs addresses that parse.
    EXPECT_EQ(carddav_redirect_allowed(*net::parse_url(c.from), *net::parse_url(c.to)), c.allowed)
        << c.from << " → " << c.to;
  }
  // The href is resolved as a relative reference: ../books/ leaves principals/ and enters its
  // sibling under /dav/. An absolute href, as in the next line, replaces the base entirely.
  EXPECT_EQ(*resolve_carddav_href("https://h.example/dav/principals/", "../books/"), "https://h.example/dav/books/");
  EXPECT_EQ(*resolve_carddav_href("https://h.example/a/", "https://o.example/b"), "https://o.example/b");
  // The bracket of the IPv6 host is never closed, so there is no address to resolve to.
  EXPECT_FALSE(resolve_carddav_href("https://h.example/", "http://[::1"));
}

std::string multistatus(std::string_view responses) {
  return R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">)" +
         std::string(responses) + "</D:multistatus>";
}

TEST(CardDavMultistatus, PropertiesByNamespaceAndStatus) {
  // The first response mixes a 404 propstat with one that has no status. The second uses a default
  // namespace and declares its own prefix on each CardDAV element. The third has no href and only
  // blanks for a name.
  const std::string body = multistatus(R"(
    <D:response><D:href> /dav/ann/ </D:href>
      <D:propstat><D:prop><D:displayname>Gone</D:displayname></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
      <D:propstat><D:prop>
        <D:current-user-principal><D:href>/principals/ann/</D:href></D:current-user-principal>
        <D:resourcetype><D:collection/><D:addressbook/></D:resourcetype>
      </D:prop></D:propstat>
    </D:response>
    <response xmlns="DAV:"><href>/dav/ann/work/</href>
      <propstat><prop>
        <resourcetype><collection/><x:addressbook xmlns:x="urn:ietf:params:xml:ns:carddav"/></resourcetype>
        <displayname>  Work  </displayname>
        <x:addressbook-home-set xmlns:x="urn:ietf:params:xml:ns:carddav"><href>/dav/ann/</href></x:addressbook-home-set>
        <x:address-data xmlns:x="urn:ietf:params:xml:ns:carddav"><![CDATA[BEGIN:VCARD
EMAIL:a@b.example
END:VCARD
]]></x:address-data>
      </prop><status>HTTP/1.1 200 OK</status></propstat>
    </response>
    <D:response><D:propstat><D:prop><D:displayname>   </D:displayname></D:prop></D:propstat></D:response>)");
  auto r = parse_multistatus(body);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 3u);
  const auto& first = (*r)[0];
  // The blanks around the href in the answer are trimmed, as are those around the name Work
  // further down.
  EXPECT_EQ(first.href, "/dav/ann/");
  EXPECT_EQ(first.displayName, std::nullopt) << "a 404 propstat is skipped";
  EXPECT_EQ(first.principalHref, "/principals/ann/") << "a propstat without status is read";
  EXPECT_FALSE(first.isAddressBook) << "addressbook in the DAV: namespace is not a CardDAV book";
  const auto& second = (*r)[1];
  EXPECT_EQ(second.href, "/dav/ann/work/");
  EXPECT_TRUE(second.isAddressBook);
  EXPECT_EQ(second.displayName, "Work");
  EXPECT_EQ(second.homeSetHref, "/dav/ann/");
  // Card data from a CDATA section keeps its line breaks, the last one included, because the vCard
  // reader works line by line.
  EXPECT_EQ(second.addressData, "BEGIN:VCARD\nEMAIL:a@b.example\nEND:VCARD\n");
  EXPECT_EQ((*r)[2], DavResponse{}) << "no href and a blank name give empty fields";
}

TEST(CardDavMultistatus, HostileAndBrokenAnswers) {
  EnglishTexts en;
  const std::string prefix = "unreadable response from the contacts server: ";
  // Apart from its document type this would be an ordinary answer, so the refusal is due to the
  // declaration, before the entity could be used as an href.
  const std::string doctype = R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY x "boom">]><D:multistatus xmlns:D="DAV:"><D:response><D:href>&x;</D:href></D:response></D:multistatus>)";
  const std::string external = R"(<?xml version="1.0"?><!DOCTYPE m SYSTEM "file:///etc/passwd"><m/>)";
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<D:a xmlns:D=\"DAV:\">";
  std::string wide = "<m>";
  // Counting up to and including the limit gives kMaxXmlElements + 1 children, so the answer is
  // over it whether or not the root is counted.
  for (std::size_t i = 0; i <= kMaxXmlElements; ++i) wide += "<a/>";
  wide += "</m>";
  // An unclosed root, text that is no XML and an empty body belong here too: each must give an
  // error, not an empty list of responses.
  for (const std::string& body : {doctype, external, deep, wide, std::string("<D:multistatus xmlns:D=\"DAV:\">"),
                                  std::string("not xml"), std::string()}) {
    auto r = parse_multistatus(body);
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().text().starts_with(prefix)) << r.error().text();
  }
  // The message has to name the reason, as the common prefix alone would be there for any broken
  // answer.
  EXPECT_NE(parse_multistatus(doctype).error().text().find("document type"), std::string::npos);
  // The counterpart to the empty body: a multistatus without responses is a valid answer and gives
  // an empty list.
  auto empty = parse_multistatus(R"(<D:multistatus xmlns:D="DAV:"/>)");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CardDavVcard, AddressesAndNames) {
  struct Case {
    // Printed when a row fails, as the texts themselves are hard to tell apart.
    const char* name;
    std::string text;
    std::vector<CardContact> want;
  };
  // A name applies to its whole card, wherever FN stands, and does not pass to the next card; the
  // end of the text closes a card too. In the escaped name the comma loses its backslash, the
  // escaped line break becomes a space and the double backslash a single one. In the folded
  // address the line break and the blank after it vanish, joining exa and mple.org. A later blank
  // FN removes an earlier name, and an address without an @ is dropped.
  const Case cases[] = {
      {"group, type and mailto keep the case",
       "BEGIN:VCARD\r\nFN:Ann\r\nitem1.EMAIL;TYPE=work:mailto:mailto:Ann.Lee@Example.ORG\r\nEND:VCARD\r\n",
       {{"Ann.Lee@Example.ORG", "Ann"}}},
      {"escaped name", "FN:Lee\\, Ann\\nSr\\\\\nEMAIL:a@x.example\n", {{"a@x.example", "Lee, Ann Sr\\"}}},
      {"no at sign", "FN:Ann\nEMAIL:nobody\nemail:  b@x.example \n", {{"b@x.example", "Ann"}}},
      {"two addresses share the name", "FN:Ann\nEMAIL:a@x.example\nEMAIL:b@x.example\n",
       {{"a@x.example", "Ann"}, {"b@x.example", "Ann"}}},
      {"folded address", "EMAIL:ann.lee@exa\r\n mple.org\r\nFN:Ann\r\n", {{"ann.lee@example.org", "Ann"}}},
      {"blank name removes it", "FN:Ann\nFN:  \nEMAIL:a@x.example\n", {{"a@x.example", std::nullopt}}},
      {"each card names its own addresses",
       "BEGIN:VCARD\nEMAIL:a@x.example\nFN:Ann\nEND:VCARD\nBEGIN:VCARD\nEMAIL:b@x.example\nEND:VCARD\n"
       "BEGIN:VCARD\nFN:Cy\nEMAIL:c@x.example\nEND:VCARD\n",
       {{"a@x.example", "Ann"}, {"b@x.example", std::nullopt}, {"c@x.example", "Cy"}}},
      {"nothing readable", "garbage\n\n:\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_vcard(c.text), c.want) << c.name;
}

TEST(CardDavSources, StoredForm) {
  // One source with all fields set and one with the optional ones empty. Both are filled by
  // position, so the order here has to follow that of the fields in Source.
  Source full{"0123456789ab", "Work (dav.example)", "https://dav.example/", "ann", "acc-1",
              {"https://dav.example/a/", "https://dav.example/b/"}, 1700000000, 42u, "boom", "0A:1B"};
  Source bare{"ba9876543210", "dav.example", "https://dav.example/", "bob", std::nullopt, {}, std::nullopt,
              std::nullopt, std::nullopt, std::nullopt};
  const std::string text = write_sources_json({full, bare});
  // Compares the start as text, which fixes the order of the keys as well as their names.
  const std::string head =
      R"x([{"id":"0123456789ab","label":"Work (dav.example)","url":"https://dav.example/","username":"ann","accountId":"acc-1",)x";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // An accepted certificate is written only where there is one.
  EXPECT_NE(text.find(R"("accountId":null,"books":[],"lastSync":null,"lastCount":null,"lastError":null})"),
            std::string::npos);
  // With a fingerprint present, its key comes last, after lastError; the source without one ends
  // at lastError instead.
  EXPECT_NE(text.find(R"("lastError":"boom","certificateSha256":"0A:1B"})"), std::string::npos) << text;
  auto back = sources_from_json(text);
  ASSERT_TRUE(back);
  // Writing and reading back must lose nothing: empty fields come back as nullopt and the two
  // sources in the same order.
  EXPECT_EQ(*back, (std::vector<Source>{full, bare}));

  // Absent optional keys are accepted and read like null, so a stored list need not have all of
  // them.
  auto trailing_absent = sources_from_json(R"([{"id":"a","label":"l","url":"u","username":"n","books":[]}])");
  ASSERT_TRUE(trailing_absent);
  EXPECT_EQ(trailing_absent->front().lastSync, std::nullopt);
  // In turn: an object in place of the list, an entry that is no object, a missing username, a
  // number among the books, a negative count, a list that is cut off, and empty text. Each gives a
  // failed result, not a list with the bad part left out.
  for (const char* bad : {"{}", "[1]", R"([{"id":"a","label":"l","url":"u","books":[]}])",
                          R"([{"id":"a","label":"l","url":"u","username":"n","books":[3]}])",
                          R"([{"id":"a","label":"l","url":"u","username":"n","books":[],"lastCount":-1}])", "[", ""}) {
    EXPECT_FALSE(sources_from_json(bad)) << bad;
  }
}

}  // namespace
}  // namespace kelv::core::carddav
