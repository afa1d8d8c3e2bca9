// The remote-content rules: the stored choices, who counts as a trusted and
// authenticated sender, what is loaded and how, the trusted-domain list
// after a trust, and the banner's situation after a fetch.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/reader_security/reader_security.h"
#include "app/reader_security/remote_content.h"
#include "app/common/remote_state.h"
#include "app/texts/remote_image_texts.h"

namespace kelv::app::reader_security {
namespace {

using nlohmann::json;

TEST(RemoteRules, ImageCacheSizeReadsSignedNumbers) {
  struct Case {
    std::optional<std::string> text;
    std::int64_t mb;
  };
  // One leading sign is accepted, and the rest must be digits to the end. A unit, a lone or
  // doubled sign, an empty text or a number too large for 64 bits gives the default of 100,
  // whereas the smallest 64-bit value is still read exactly.
  for (const auto& c : {Case{std::nullopt, 100}, Case{"", 100}, Case{"+250", 250}, Case{"250", 250},
                        Case{"-5", -5}, Case{"25 MB", 100}, Case{"+", 100}, Case{"99999999999999999999", 100},
                        Case{"0", 0}, Case{"-9223372036854775808", INT64_MIN}, Case{"+-5", 100},
                        Case{"-", 100}}) {
    EXPECT_EQ(parse_image_cache_mb(c.text), c.mb) << c.text.value_or("(none)");
  }
}

// The storage page stores 0 for "Unlimited": the fetch must then keep the
// cache, not empty it; the budget's bytes must still fit the store's count.
TEST(RemoteRules, ImageCacheBudgetKeepsEverythingWhenUnlimited) {
  // The division rounds down to 8796093022207 MiB, so multiplying back by 1048576 stays within
  // INT64_MAX. One MiB more would overflow a signed 64-bit byte count.
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX / 1048576);
  struct Case {
    std::int64_t mb;
    std::uint64_t budget;
  };
  // Zero and negative sizes part ways here: 0 means no limit and gives the largest budget, while
  // -5 gives a budget of 0. Sizes beyond the largest budget are cut down to it.
  for (const auto& c : {Case{-5, 0}, Case{0, kLargest}, Case{50, 50}, Case{500, 500}, Case{INT64_MAX, kLargest}}) {
    EXPECT_EQ(image_cache_budget_mib(c.mb), c.budget) << c.mb;
  }
  EXPECT_EQ(kImageCacheSetting, "image_cache_limit_mb") << "the key the storage page writes";
}

TEST(RemoteRules, PreferencesOfAnotherTypeTakeTheirDefaults) {
  EXPECT_EQ(read_remote_settings(std::nullopt, std::nullopt), RemoteContentSettings{});
  // A wrong type costs only its own setting. A single string in place of the domain list is not
  // taken as a list of one, so it trusts nobody.
  const auto s = read_remote_settings(
      json{{"remoteImagesMode", 1}, {"alwaysShowRemoteImages", "yes"}, {"trustedDomains", "news.example"}},
      std::string("-5"));
  EXPECT_EQ(s.mode, "proxy");
  EXPECT_FALSE(s.alwaysShow);
  EXPECT_TRUE(s.trustedDomains.empty());
  // Reading keeps the negative number as stored; it becomes a budget of 0 only in
  // image_cache_budget_mib.
  EXPECT_EQ(s.imageCacheMb, -5);
  // Entries are normalised one by one: the number 3 is skipped, and case, a trailing dot and
  // surrounding blanks are removed. Later comparisons with a sender's domain rely on this form.
  const auto t = read_remote_settings(
      json{{"remoteImagesMode", "direct"}, {"alwaysShowRemoteImages", true},
           {"trustedDomains", json::array({"News.Example.", 3, " shop.example "})}},
      std::nullopt);
  EXPECT_EQ(t.mode, "direct");
  EXPECT_TRUE(t.alwaysShow);
  EXPECT_EQ(t.trustedDomains, (std::vector<std::string>{"news.example", "shop.example"}));
}

// The account's address is at mail.example; only its provider's verdict counts.
TEST(RemoteRules, OnlyTheAccountsServerCanVouchForTheSendersDomain) {
  // The arguments are the authserv-id, the DMARC result and the From domain it was given for;
  // std::nullopt stands for a part the results did not contain.
  auto auth = [](std::optional<std::string> id, std::optional<std::string> dmarc,
                 std::optional<std::string> from) {
    core::records::AuthResults a;
    a.authservId = std::move(id);
    a.dmarc = std::move(dmarc);
    a.dmarcFrom = std::move(from);
    return std::optional<core::records::AuthResults>(a);
  };
  struct Case {
    const char* name;
    std::optional<core::records::AuthResults> results;
    std::string domain;
    bool authenticated;
  };
  // "mx.mail.example" counts as the account's server because it lies under "mail.example", the
  // last argument of the call below. A pass that names no From domain is accepted for the sender,
  // but one naming another domain is not, and an empty sender domain is refused even with a pass.
  const Case cases[] = {
      {"pass from the account's server", auth("mx.mail.example", "pass", "news.example"), "news.example", true},
      {"result in capitals", auth("mx.mail.example", "PASS", std::nullopt), "news.example", true},
      {"domain in capitals", auth("mx.mail.example", "pass", "NEWS.example"), "news.EXAMPLE", true},
      {"another server's verdict", auth("relay.attacker.example", "pass", "news.example"), "news.example", false},
      {"no authserv-id", auth(std::nullopt, "pass", "news.example"), "news.example", false},
      {"dmarc fail", auth("mx.mail.example", "fail", "news.example"), "news.example", false},
      {"dmarc none", auth("mx.mail.example", "none", "news.example"), "news.example", false},
      {"pass for another From domain", auth("mx.mail.example", "pass", "other.example"), "news.example", false},
      {"no results", std::nullopt, "news.example", false},
      {"no domain", auth("mx.mail.example", "pass", std::nullopt), "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sender_domain_authenticated(c.results, c.domain, "mail.example"), c.authenticated) << c.name;
}

TEST(RemoteRules, WhatIsLoadedAndHow) {
  RemoteContentSettings trusting;
  trusting.trustedDomains = {"news.example"};
  // Copied from the trusting settings and given alwaysShow as well, so that its row has several
  // reasons to load and "never" still has to win.
  RemoteContentSettings never = trusting;
  never.mode = "never";
  never.alwaysShow = true;
  RemoteContentSettings always;
  always.alwaysShow = true;
  RemoteContentSettings direct_mode = trusting;
  direct_mode.mode = "direct";
  // The mode is compared with its case, so "Direct" is not the direct mode and must not make the
  // device contact the sender's server itself.
  RemoteContentSettings odd_mode = trusting;
  odd_mode.mode = "Direct";
  auto facts = [](std::string domain, bool authenticated) {
    RemoteFacts f;
    f.sender_domain = std::move(domain);
    f.authenticated = authenticated;
    return f;
  };
  struct Case {
    const char* name;
    RemoteContentSettings settings;
    RemoteFacts facts;
    // The rows give three values in order: the status, whether to load, and whether to do so
    // directly. Status 0 goes with loading; 1, 2 and 3 are held back, turned off by the mode, and
    // decrypted.
    RemoteDecision decision;
  };
  // The sender is neither trusted nor authenticated, so the explicit request is the only thing
  // that can make this load.
  RemoteFacts asked = facts("shop.example", false);
  asked.remote_load_requested = true;
  RemoteFacts asked_direct = asked;
  asked_direct.remote_direct_requested = true;
  // These facts are used with settings whose mode is not "direct": the account type alone turns
  // the proxy off.
  RemoteFacts google = facts("news.example", true);
  google.account_google_oauth = true;
  // Trusted-looking and authenticated, and paired below with alwaysShow, yet the decrypted state
  // outranks them and nothing is loaded.
  RemoteFacts decrypted = facts("news.example", true);
  decrypted.decrypted = true;
  RemoteFacts never_everything = facts("news.example", true);
  never_everything.remote_load_requested = true;
  const Case cases[] = {
      {"nothing trusted: held back", RemoteContentSettings{}, facts("news.example", true), {1, false, false}},
      {"trusted and authenticated: through the proxy", trusting, facts("news.example", true), {0, true, false}},
      {"trusted domain written in capitals by the sender", trusting, facts("NEWS.Example", true), {0, true, false}},
      {"trusted domain but forged sender: held back", trusting, facts("news.example", false), {1, false, false}},
      {"another domain", trusting, facts("shop.example", true), {1, false, false}},
      {"always show", always, facts("shop.example", false), {0, true, false}},
      {"load asked", RemoteContentSettings{}, asked, {0, true, false}},
      {"load asked directly", RemoteContentSettings{}, asked_direct, {0, true, true}},
      {"direct mode", direct_mode, facts("news.example", true), {0, true, true}},
      {"an unknown mode acts as proxy", odd_mode, facts("news.example", true), {0, true, false}},
      {"google account: directly, never through the proxy", trusting, google, {0, true, true}},
      {"never, whatever else", never, never_everything, {2, false, false}},
      {"decrypted: never", always, decrypted, {3, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_remote(c.settings, c.facts), c.decision) << c.name;
}

TEST(RemoteRules, TrustingADomainAddsItOnce) {
  auto once = add_trusted_domain(json::object(), "news.example");
  EXPECT_EQ(once["trustedDomains"], json::array({"news.example"}));
  // The comparison ignores case, so "NEWS.example" finds the stored entry and the list keeps one
  // element.
  auto twice = add_trusted_domain(once, "NEWS.example");
  EXPECT_EQ(twice["trustedDomains"], json::array({"news.example"}));
  // A value that is not a list is replaced, not converted: "news.example" is lost and only the new
  // domain remains. Other preferences in the same object, here linkConfirm, must survive the
  // change.
  auto replaced = add_trusted_domain(json{{"trustedDomains", "news.example"}, {"linkConfirm", false}}, "shop.example");
  EXPECT_EQ(replaced["trustedDomains"], json::array({"shop.example"}));
  EXPECT_EQ(replaced["linkConfirm"], false);
  // Entries that are not strings are dropped when the list is written again, and the remaining
  // ones keep their order with the new domain at the end.
  auto mixed = add_trusted_domain(json{{"trustedDomains", json::array({1, "a.example"})}}, "b.example");
  EXPECT_EQ(mixed["trustedDomains"], json::array({"a.example", "b.example"}));
}

TEST(RemoteRules, SituationAfterAFetch) {
  auto outcome = [](bool failed, bool proxy_error, bool quota, bool direct) {
    FetchOutcome o;
    o.failed = failed;
    o.proxy_error = proxy_error;
    o.quota_reached = quota;
    o.direct = direct;
    return o;
  };
  // No call sets more than one flag, so these lines fix the status of each flag but not which
  // would win if two were set. A proxy error and a reached quota share status 5, and no flag at
  // all gives 7.
  EXPECT_EQ(status_after_fetch(outcome(true, false, false, false)), 4);
  EXPECT_EQ(status_after_fetch(outcome(false, true, false, false)), 5);
  EXPECT_EQ(status_after_fetch(outcome(false, false, true, false)), 5);
  EXPECT_EQ(status_after_fetch(outcome(false, false, false, true)), 6);
  EXPECT_EQ(status_after_fetch(outcome(false, false, false, false)), 7);
  // The domain is taken from inside the angle brackets and put in lower case, ready to be compared
  // with the trusted list. Without an "@" the result is empty, which sender_domain_authenticated
  // refuses.
  EXPECT_EQ(address_domain("Claire <claire@News.Example>"), "news.example");
  EXPECT_EQ(address_domain("nobody"), "");
}

// The banner says what the fetch did: pixels kept back told the sender
// nothing, a tracker the fetch itself reached did.
TEST(RemoteRules, TheBannerSaysWhatTheFetchDid) {
  struct Case {
    int status;
    int pixels_kept_back, trackers_reached;
    bool gmail;
    std::string expected;
  };
  // The first two rows differ only in trackers_reached, which is enough to change the sentence. In
  // a direct load outside Gmail the three pixels kept back are not counted in the text, while the
  // Gmail, proxied and hidden rows do count them, with a singular for one.
  const Case cases[] = {
      {common::kRemoteDirect, 3, 0, false, "Images loaded directly \u00b7 the sender can see your IP address"},
      {common::kRemoteDirect, 3, 1, false, "Images loaded directly \u00b7 the sender was told you opened it"},
      {common::kRemoteDirect, 2, 0, true, "Images loaded from your device \u00b7 2 trackers blocked"},
      {common::kRemoteProxied, 1, 0, false, "Images shown \u00b7 1 tracker blocked"},
      {common::kRemoteHidden, 4, 0, false, "Images hidden \u00b7 4 trackers blocked"},
  };
  for (const auto& c : cases) {
    common::RemoteState s;
    s.status = c.status;
    s.tracker_count = c.pixels_kept_back;
    s.trackers_reached = c.trackers_reached;
    s.account_google_oauth = c.gmail;
    // The state passes through the map under string keys, and a key missing there would silently
    // read as 0 or false. trackers_reached is not copied below, so its effect must already be in
    // the values read from the map.
    const QVariantMap m = common::remote_content_map(s);
    texts::RemoteImageFacts facts;
    facts.kind = m.value("status").toDouble();
    facts.trackers = m.value("tracker_count").toInt();
    facts.gmail = m.value("gmail_via_google").toBool();
    EXPECT_EQ(texts::remote_images_status(texts::Lang::En, facts), c.expected) << c.status;
  }
}

}  // namespace
// Only a decryption without protection against tampering keeps the remote
// content blocked; a protected one, a running or failed one, and a message
// that was never encrypted leave it to the preferences.
TEST(RemoteRules, OnlyAnUnprotectedDecryptionBlocksRemoteContent) {
  struct Case {
    const char* name;
    std::uint8_t decrypt_state;
    bool unprotected;
    bool blocked;
  };
  // The flag is raised only together with state 2. The other states are checked without it, so the
  // table does not say what they give when it is set.
  const Case cases[] = {
      {"not encrypted", 0, false, false},
      {"decrypting", 1, false, false},
      {"decrypted, protected", 2, false, false},
      {"decrypted, unprotected", 2, true, true},
      {"decryption failed", 3, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(decryption_blocks_remote(c.decrypt_state, c.unprotected), c.blocked) << c.name;
}

// A stored remote-content choice renders again only the messages of the
// conversation that wait for one and show their page; loaded, failed or
// folded ones, and those without remote content, stay as they are.
TEST(RemoteRules, OnlyShownEntriesWaitingForAChoiceAreRenderedAgain) {
  using reader::Expansion;
  struct Case {
    const char* name;
    int status;
    bool primary;
    Expansion expansion;
    bool expanded;
  };
  // The number opening a name is the row's index, which the expected result refers to; inserting
  // or moving a row means changing both. Row 0 is shown because it is the open message, although
  // it is not expanded. In row 3 the user's folding outweighs the default, and in row 6 the
  // default decides because the user chose nothing.
  const Case cases[] = {
      {"0 held back, the open message", common::kRemoteHidden, true, Expansion::None, false},
      {"1 loaded through the proxy", common::kRemoteProxied, false, Expansion::Expanded, false},
      {"2 refused by the never mode, unfolded", common::kRemoteTurnedOff, false, Expansion::Expanded, false},
      {"3 held back but folded by the user", common::kRemoteHidden, false, Expansion::Collapsed, true},
      {"4 no remote content", common::kRemoteNone, true, Expansion::None, false},
      {"5 failed", common::kRemoteFailed, false, Expansion::Expanded, false},
      {"6 held back, unfolded by default", common::kRemoteHidden, false, Expansion::None, true},
      {"7 decrypted, never loaded", common::kRemoteNeverLoaded, false, Expansion::Expanded, false},
  };
  std::vector<reader::ReaderEntry> entries;
  for (const auto& c : cases) {
    reader::ReaderEntry e;
    e.remote.status = c.status;
    e.is_primary = c.primary;
    e.expanded_override = c.expansion;
    e.expanded = c.expanded;
    entries.push_back(std::move(e));
  }
  // The result holds positions in the conversation, in order. Row 2 belongs to it because a
  // message turned off by the "never" mode also waits for a choice, whereas row 7, a decrypted
  // one, does not.
  EXPECT_EQ(blocked_shown_entries(entries), (std::vector<std::size_t>{0, 2, 6}));
  EXPECT_TRUE(blocked_shown_entries({}).empty());
}

}  // namespace kelv::app::reader_security
