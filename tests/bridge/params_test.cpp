// A browser's call parameters: each reader's table of accepted and refused
// values, the message a web session may send, the accounts it may use and
// the preferences it may see and change.
#include "bridge/params.h"

#include <gtest/gtest.h>

#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/store_fixture.h"
#include "support/temp_dir.h"

namespace kelv::bridge {
namespace {

const BridgeError kInvalid{"invalid_params", ""};

// Turns a result of whatever value type into one text to compare. On a refusal that is the error's
// message, which for these readers usually names the offending parameter; the error's code is not
// looked at.
std::string refused_as(const auto& r) { return r ? std::string("accepted") : r.error().message; }

TEST(BridgeParams, TextNumberAndBooleanReaders) {
  struct Case {
    Json params;
    std::string outcome;  // the value, or "!name" for a refusal
  };
  // A text must have 1 to 200 characters here: the empty one and the one of 201 are refused, the
  // one of 200 passes. An array that contains "folder" is no object with such a member and is
  // refused as well.
  const Case texts[] = {
      {{{"folder", "INBOX"}}, "INBOX"}, {{{"folder", ""}}, "!folder"}, {{{"folder", std::string(201, 'a')}}, "!folder"},
      {{{"folder", std::string(200, 'a')}}, std::string(200, 'a')},    {{{"folder", 5}}, "!folder"},
      {{{"folder", nullptr}}, "!folder"}, {Json::object(), "!folder"},  {Json::array({"folder"}), "!folder"},
  };
  for (const auto& c : texts) {
    auto r = required_text_param(c.params, "folder", 200);
    EXPECT_EQ(r ? *r : "!" + r.error().message, c.outcome) << c.params.dump();
  }
  struct Num {
    Json value;
    std::optional<std::uint32_t> got;
  };
  // The full unsigned 32-bit range passes, 0 and 4294967295 included, and one more is refused
  // instead of wrapping to 0. Nothing is converted: a fraction, a numeric text, true and null are
  // all refused.
  const Num nums[] = {{0, 0u},           {4294967295ull, 4294967295u}, {4294967296ull, std::nullopt},
                      {-1, std::nullopt}, {1.5, std::nullopt},          {"3", std::nullopt},
                      {true, std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& n : nums) {
    auto r = bridge_u32_param(Json{{"uid", n.value}}, "uid", false);
    EXPECT_EQ(r ? std::optional<std::uint32_t>(*r) : std::nullopt, n.got) << n.value.dump();
  }
  EXPECT_EQ(bridge_u32_param(Json::object(), "limit", true, 50).value(), 50u);
  // The default stands in for a missing value only. One that is present but wrong is refused even
  // where the parameter is optional.
  EXPECT_EQ(bridge_u32_param(Json{{"limit", -2}}, "limit", true, 50).error().message, "limit");
  // Checks that the reading succeeded, not that the value is true: the parameter here is false.
  EXPECT_TRUE(bridge_bool_param(Json{{"seen", false}}, "seen"));
  EXPECT_EQ(bridge_bool_param(Json{{"seen", nullptr}}, "seen").error(), (BridgeError{"invalid_params", "seen"}));
  // Empty items are allowed in a list. The refusals below come from too many items, an item that
  // is too long and an item that is not a text.
  EXPECT_EQ(bridge_string_list_param(Json{{"uids", Json::array({"", "a"})}}, "uids").value().size(), 2u);
  EXPECT_FALSE(bridge_string_list_param(Json{{"uids", Json(std::vector<std::string>(201, "a"))}}, "uids"));
  EXPECT_FALSE(bridge_string_list_param(Json{{"uids", Json::array({std::string(999, 'x')})}}, "uids"));
  EXPECT_FALSE(bridge_string_list_param(Json{{"uids", Json::array({1})}}, "uids"));
}

TEST(BridgeParams, EmojiPartstatAndThreadId) {
  // Spaces around the emoji are removed, the no-break and em space included, while inner spaces,
  // "<" and control characters are refused. The reader does not insist on a real emoji: 32 letters
  // pass and 33 do not.
  const std::pair<std::string, std::string> emoji[] = {
      {" 👍 ", "👍"}, {"", "!emoji"}, {"   ", "!emoji"}, {"a b", "!emoji"}, {"<3", "!emoji"},
      {std::string(33, 'x'), "!emoji"}, {std::string(32, 'x'), std::string(32, 'x')},
      {std::string(65, ' ') , "!emoji"}, {"👍\x7f", "!emoji"}, {"\u00a0🎉\u2003", "🎉"},
  };
  for (const auto& [in, out] : emoji) {
    auto r = bridge_emoji_param(Json{{"emoji", in}});
    EXPECT_EQ(r ? *r : "!" + r.error().message, out) << in;
  }
  EXPECT_EQ(bridge_partstat_param(Json{{"partstat", "TENTATIVE"}}).value(), "TENTATIVE");
  EXPECT_EQ(refused_as(bridge_partstat_param(Json{{"partstat", "accepted"}})), "partstat");
  // One fault each: upper-case digits, 15 digits, 17 digits, and a letter outside the hexadecimal
  // ones. What remains is exactly 16 lower-case hexadecimal digits.
  for (const char* bad : {"ABCDEF0123456789", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeg"}) {
    EXPECT_EQ(refused_as(bridge_thread_id_param(Json{{"threadId", bad}})), "threadId") << bad;
  }
  EXPECT_EQ(bridge_thread_id_param(Json{{"threadId", "0123456789abcdef"}}).value(), "0123456789abcdef");
}

TEST(BridgeParams, ReplyDraftLimits) {
  const Json good = {{"key", "k1"},  {"messageId", "<m@x>"}, {"to", {"a@example.org"}}, {"cc", Json::array()},
                     {"subject", "Re"}, {"inReplyTo", nullptr}, {"references", Json::array()}, {"body", "texte"},
                     {"updatedAt", 1}, {"localOnly", false}, {"encrypted", nullptr}};
  ASSERT_TRUE(bridge_reply_draft_param(Json{{"draft", good}})) << "the base case reads";
  // Changes a single member in a copy of the accepted draft, so a refusal can be put down to that
  // member. The error does not say which one it was: its message is "draft" throughout.
  auto with = [&](const char* member, Json value) {
    Json d = good;
    d[member] = std::move(value);
    return refused_as(bridge_reply_draft_param(Json{{"draft", d}}));
  };
  EXPECT_EQ(with("key", ""), "draft");
  EXPECT_EQ(with("to", Json(std::vector<std::string>(201, "a@example.org"))), "draft");
  EXPECT_EQ(with("to", Json(std::vector<std::string>(200, "a@example.org"))), "accepted");
  EXPECT_EQ(with("body", std::string(4000001, 'x')), "draft");
  // The body's limit is inclusive: 4000000 characters pass and 4000001 do not.
  EXPECT_EQ(with("body", std::string(4000000, 'x')), "accepted");
  EXPECT_EQ(with("cc", Json::array({std::string(321, 'c')})), "draft");
  EXPECT_EQ(with("inReplyTo", std::string(999, 'r')), "draft");
  // Message-IDs go into headers: one id each, nothing that starts a new line.
  EXPECT_EQ(with("inReplyTo", "<a@x>\r\nBcc: spy@example.org"), "draft");
  EXPECT_EQ(with("inReplyTo", "no-at-sign"), "draft");
  EXPECT_EQ(with("references", Json::array({"<a@x>", "<b@x>\n"})), "draft");
  // Surrounding spaces and missing angle brackets are tolerated in an id, whereas a line break or
  // a missing at sign is not.
  EXPECT_EQ(with("references", Json::array({"<a@x>", " b@x "})), "accepted");
  EXPECT_EQ(refused_as(bridge_reply_draft_param(Json{{"draft", nullptr}})), "draft");
}

TEST(BridgeParams, MessagesFromTheWeb) {
  auto email = [](Json e) { return bridge_email_param(Json{{"email", std::move(e)}}); };
  // A blind copy alone is enough of a recipient, provided "to" is there as a list. A subject or
  // body left out reads as empty text.
  auto only_bcc = email({{"to", Json::array()}, {"bcc", {"b@example.org"}}});
  ASSERT_TRUE(only_bcc) << only_bcc.error().message;
  EXPECT_EQ(only_bcc->subject, "");
  EXPECT_EQ(only_bcc->bodyText, "");
  auto with_empty = email({{"to", {"a@example.org"}}, {"attachments", Json::array()}});
  EXPECT_TRUE(with_empty) << refused_as(with_empty);
  EXPECT_EQ(refused_as(email({{"to", {"a@example.org"}}, {"attachments", Json::array({Json::object()})}})),
            std::string(kNoWebAttachments));
  // The shape is right but there is no recipient, so the message names "to". A missing "to", or
  // one that is not a list, is reported as "email" like other malformed input.
  EXPECT_EQ(refused_as(email({{"to", Json::array()}, {"cc", nullptr}})), "to");
  EXPECT_EQ(refused_as(email(Json::object())), "email");  // "to" itself must be there
  EXPECT_EQ(refused_as(bridge_email_param(Json{{"email", "text"}})), "email");
  EXPECT_EQ(refused_as(email({{"to", "a@example.org"}})), "email");
  // The ids end up in mail headers, so a line break or control character in either field must
  // refuse the whole message instead of being stripped.
  const struct {
    Json in_reply_to, references;
    const char* outcome;
  } ids[] = {
      {"<a@x>", Json::array({"b@x", " <c@x> "}), "accepted"},
      {"<a@x>\r\nX-Injected: 1", Json::array(), "email"},
      {"a@x\u0001", Json::array(), "email"},
      {nullptr, Json::array({"<b@x>", "<c@x>\nTo: x@y"}), "email"},
      {"<not an id>", Json::array(), "email"},
  };
  for (const auto& c : ids) {
    auto r = email({{"to", {"a@example.org"}}, {"inReplyTo", c.in_reply_to}, {"references", c.references}});
    EXPECT_EQ(r ? std::string("accepted") : r.error().message, c.outcome) << c.in_reply_to.dump();
  }
  auto normal = email({{"to", {"a@example.org"}}, {"inReplyTo", "a@x"}, {"references", {" <b@x> "}}});
  ASSERT_TRUE(normal);
  // Ids are stored in one form: "a@x" gains its angle brackets, and " <b@x> " loses its spaces.
  EXPECT_EQ(normal->inReplyTo, "<a@x>");
  EXPECT_EQ(normal->references, std::vector<std::string>{"<b@x>"});
  EXPECT_EQ(host_device_info(), (Json{{"name", "Kelvaran sur Linux"}, {"platform", "linux"}}));
}

TEST(BridgeParams, AccountsAndPreferencesFromTheStore) {
  test::TempDir dir;
  auto db = test::store::open_db(dir / "kelv-mails.sqlite");
  ASSERT_TRUE(db);
  auto add = [&](const char* id, records::AuthMethod method, std::optional<std::string> provider) {
    records::Account a;
    a.id = id;
    a.email = std::string(id) + "@example.org";
    a.imapHost = "imap.example.org";
    a.smtpHost = "smtp.example.org";
    a.authMethod = method;
    a.provider = std::move(provider);
    ASSERT_TRUE(storage::account_insert(*db, a));
  };
  // The three accounts separate the two conditions: Google with a password and OAuth with another
  // provider are both usable, and only the two together are excluded. That refusal has a code of
  // its own, unlike an unknown account.
  add("pw-google", records::AuthMethod::Password, "google");
  add("oauth-ms", records::AuthMethod::Oauth, "microsoft");
  add("oauth-google", records::AuthMethod::Oauth, "google");
  auto account = [&](Json id) { return bridge_account_param(*db, Json{{"accountId", std::move(id)}}); };
  EXPECT_TRUE(account("pw-google"));
  EXPECT_TRUE(account("oauth-ms"));
  EXPECT_EQ(account("oauth-google").error(), (BridgeError{"excluded_account", "excluded_account"}));
  EXPECT_EQ(refused_as(account("missing")), "accountId");
  EXPECT_EQ(refused_as(account(std::string(201, 'a'))), "accountId");
  EXPECT_EQ(refused_as(account(7)), "accountId");

  EXPECT_EQ(bridge_load_prefs(*db), std::nullopt);
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", "{pas du json"));
  // Stored text that is not JSON is treated as if no preferences had been saved, not as an error.
  EXPECT_EQ(bridge_load_prefs(*db), std::nullopt);
  // Mixes two members the web may see with two it must not: trustedDomains, which is hidden from
  // it by name, and mutedThreads, whose second entry is too long. Loading returns all four; the
  // view does the filtering.
  const Json stored = {{"replyPosition", "top"},
                       {"trustedDomains", {"example.org"}},
                       {"mutedThreads", {"a", std::string(999, 't')}},
                       {"conversations", true}};
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", stored.dump()));
  EXPECT_EQ(bridge_load_prefs(*db), stored);
  // Hidden members stay hidden; one over-long thread hides the whole list.
  EXPECT_EQ(bridge_prefs_view(stored), (Json{{"replyPosition", "top"}, {"conversations", true}}));
  EXPECT_EQ(bridge_prefs_view(std::nullopt), Json::object());

  // A known preference with a bad value is refused under its own name. "prefs" is the answer when
  // the change is not an object or holds nothing the web may change.
  EXPECT_EQ(refused_as(bridge_prefs_merge(stored, Json{{"replyPosition", "middle"}})), "replyPosition");
  EXPECT_EQ(refused_as(bridge_prefs_merge(stored, Json{{"trustedDomains", Json::array()}})), "prefs");
  EXPECT_EQ(refused_as(bridge_prefs_merge(stored, Json::object())), "prefs");
  EXPECT_EQ(refused_as(bridge_prefs_merge(stored, Json::array())), "prefs");
  // The unknown member is dropped without failing the merge, because a valid change stands next to
  // it.
  auto merged = bridge_prefs_merge(stored, Json{{"unknown", 1}, {"conversations", false}});
  ASSERT_TRUE(merged);
  // Starts from the stored preferences, hidden members included: a change from the web must keep
  // what the browser was not shown, or saving one setting would erase the others.
  Json expected = stored;
  expected["conversations"] = false;
  EXPECT_EQ(*merged, expected);
  EXPECT_EQ(bridge_prefs_merge(std::nullopt, Json{{"showReceipts", true}}).value(), (Json{{"showReceipts", true}}));

  struct Pref {
    std::string name;
    Json value;
    PrefCheck check;
  };
  // The emoji counts as two UTF-16 units, though it takes four bytes in UTF-8. This key therefore
  // has 997 units in 999 bytes and passes; a second emoji brings it to 999 units and it is
  // refused.
  const std::string astral_997 = std::string(995, 'a') + "😀";  // 995 + 2 units
  const Pref prefs[] = {
      {"mutedSince", Json::object(), PrefCheck::Valid},
      {"mutedSince", {{"t", "1"}}, PrefCheck::Invalid},
      {"mutedSince", {{astral_997, 1}}, PrefCheck::Valid},
      {"mutedSince", {{astral_997 + "😀", 1}}, PrefCheck::Invalid},
      {"mutedThreads", Json::array(), PrefCheck::Valid},
      {"unreadCount", "conversations", PrefCheck::Valid},
      {"unreadCount", "threads", PrefCheck::Invalid},
      {"forwardAsAttachment", 1, PrefCheck::Invalid},
      {"inboxCategoriesChosen", false, PrefCheck::Valid},
      {"blockedSenders", Json::array(), PrefCheck::Unknown},
      {"Conversations", true, PrefCheck::Unknown},
  };
  // Unknown is kept apart from Invalid: it is the outcome for a name the web has no access to,
  // whatever the value. Names are case-sensitive, so "Conversations" is unknown.
  for (const auto& p : prefs) EXPECT_EQ(bridge_pref_check(p.name, p.value), p.check) << p.name << " " << p.value.dump();
}

}  // namespace
}  // namespace kelv::bridge
