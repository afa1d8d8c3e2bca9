// Accounts, messages to send, signatures, rules, event drafts and the other
// command inputs the web bridge and the synchronisation hand over as trees.
#include <gtest/gtest.h>

#include "core/records/account.h"
#include "core/records/calendar.h"
#include "core/records/directory.h"
#include "core/records/outcomes.h"
#include "record_case.h"

namespace kelv::core::records {
namespace {

using testing::from_text;
using testing::from_tree;
using testing::ReadCase;

// The members an account object cannot leave out, written without braces so that `account_with`
// can add more. The length counts: these are 138 characters, so with the opening brace and the 12
// characters of the added pop3 member the null ends at column 151, the position the from-text row
// expects. Changing any value here to one of another length moves that column.
constexpr const char* kNineKeys =
    R"("id":"a","email":"e@x","imapHost":"i","imapPort":993,"imapSecurity":"ssl","smtpHost":"s","smtpPort":465,"smtpSecurity":"ssl","createdAt":1)";

// `extra` must be empty or begin with its own comma. It may repeat one of the nine keys, and the
// later value is then the one that counts: the row adding a second `imapSecurity` is written back
// with starttls, and the row adding 993.0 as a port fails on that value although 993 came first.
std::string account_with(const std::string& extra) { return std::string("{") + kNineKeys + extra + "}"; }

// Each row gives a label, the reader to run, the input and the expected outcome as text: "ok" with
// the record written back, or "err" with the message. Rows using `from_text` expect the same
// message as the tree reader with a line and column added. The table also fixes how absence and
// null differ. A member with a default, such as `pop3`, `references` or `startUtc`, may be left
// out but refuses null, while an optional text, such as `bodyHtml` or `location`, accepts null and
// is written back as null. The strings made by `account_with` are built during static
// initialisation.
const ReadCase kReads[] = {
    {"account with the nine required keys", from_tree<Account>, account_with(""),
     R"(ok {"id":"a","email":"e@x","displayName":null,"imapHost":"i","imapPort":993,"imapSecurity":"ssl","smtpHost":"s","smtpPort":465,"smtpSecurity":"ssl","color":null,"createdAt":1,"allowInvalidCerts":false,"authMethod":"password","provider":null,"protocol":"imap","pop3":{"leaveOnServer":true,"deleteAfterDays":null}})"},
    {"account pop3 null", from_tree<Account>, account_with(R"(,"pop3":null)"),
     "err invalid type: null, expected struct Pop3Options"},
    {"account pop3 null from text", from_text<Account>, account_with(R"(,"pop3":null)"),
     "err invalid type: null, expected struct Pop3Options at line 1 column 151"},
    {"deleteAfterDays null and 0", from_tree<Pop3Options>, R"({"deleteAfterDays":0})",
     R"(ok {"leaveOnServer":true,"deleteAfterDays":0})"},
    {"deleteAfterDays too big", from_tree<Pop3Options>, R"({"deleteAfterDays":4294967296})",
     "err invalid value: integer `4294967296`, expected u32"},
    {"pop3 empty array", from_tree<Pop3Options>, "[]", R"(ok {"leaveOnServer":true,"deleteAfterDays":null})"},
    {"pop3 array too long", from_tree<Pop3Options>, "[true,null,1]",
     "err invalid length 3, expected fewer elements in array"},
    {"port 993.0", from_tree<Account>, account_with(R"(,"imapPort":993.0)"), "err invalid type: floating point `993.0`, expected u16"},
    {"port as text", from_tree<Account>, R"({"imapPort":"993"})", "err invalid type: string \"993\", expected u16"},
    {"port -1", from_tree<Account>, R"({"imapPort":-1})", "err invalid value: integer `-1`, expected u16"},
    {"port 65536", from_tree<Account>, R"({"imapPort":65536})", "err invalid value: integer `65536`, expected u16"},
    {"security TLS", from_tree<Account>, R"({"imapSecurity":"TLS"})",
     "err unknown variant `TLS`, expected one of `ssl`, `starttls`, `none`"},
    {"security STARTTLS from text", from_text<Account>, R"({"imapSecurity":"STARTTLS"})",
     "err unknown variant `STARTTLS`, expected one of `ssl`, `starttls`, `none` at line 1 column 26"},
    {"security as single-entry object", from_tree<Account>, account_with(R"(,"imapSecurity":{"starttls":null})"),
     R"(ok {"id":"a","email":"e@x","displayName":null,"imapHost":"i","imapPort":993,"imapSecurity":"starttls","smtpHost":"s","smtpPort":465,"smtpSecurity":"ssl","color":null,"createdAt":1,"allowInvalidCerts":false,"authMethod":"password","provider":null,"protocol":"imap","pop3":{"leaveOnServer":true,"deleteAfterDays":null}})"},
    {"security object with two entries", from_tree<Account>, R"({"imapSecurity":{"starttls":null,"ssl":null}})",
     "err invalid value: map, expected map with a single key"},
    {"security object value not null", from_tree<Account>, R"({"imapSecurity":{"ssl":1}})",
     "err invalid type: integer `1`, expected unit"},
    {"security as number", from_tree<Account>, R"({"imapSecurity":3})", "err invalid type: integer `3`, expected string or map"},
    {"protocol POP3", from_tree<Account>, R"({"protocol":"POP3"})", "err unknown variant `POP3`, expected `imap` or `pop3`"},
    {"account array of eleven", from_tree<Account>, R"(["a","e",null,"i",993,"ssl","s",465,"ssl",null,1])",
     R"(ok {"id":"a","email":"e","displayName":null,"imapHost":"i","imapPort":993,"imapSecurity":"ssl","smtpHost":"s","smtpPort":465,"smtpSecurity":"ssl","color":null,"createdAt":1,"allowInvalidCerts":false,"authMethod":"password","provider":null,"protocol":"imap","pop3":{"leaveOnServer":true,"deleteAfterDays":null}})"},
    {"account array of ten", from_tree<Account>, R"(["a","e",null,"i",993,"ssl","s",465,"ssl",null])",
     "err invalid length 10, expected struct Account with 16 elements"},
    {"account extra keys and case-different key", from_tree<Account>,
     R"({"Id":"x","password":"p","email":"e","imapHost":"i","imapPort":1,"imapSecurity":"none","smtpHost":"s","smtpPort":2,"smtpSecurity":"none","createdAt":0})",
     "err missing field `id`"},
    {"account createdAt missing", from_tree<Account>,
     R"({"id":"a","email":"e","imapHost":"i","imapPort":1,"imapSecurity":"none","smtpHost":"s","smtpPort":2,"smtpSecurity":"none"})",
     "err missing field `createdAt`"},
    // Signatures
    {"signature without isDefault", from_tree<Signature>, R"({"id":"s","accountId":"a","name":"n","body":"b","createdAt":1})",
     "err missing field `isDefault`"},
    {"signature createdAt as text", from_tree<Signature>,
     R"({"id":"s","accountId":"a","name":"n","body":"b","isDefault":false,"createdAt":"1"})",
     "err invalid type: string \"1\", expected i64"},
    {"signature array of five", from_tree<Signature>, R"(["s","a","n","b",true])",
     "err invalid length 5, expected struct Signature with 6 elements"},
    // Messages to send
    {"new email minimal", from_tree<NewEmail>, R"({"to":["a@b"],"cc":[],"bcc":[],"subject":"s","bodyText":"t","attachments":[]})",
     R"(ok {"to":["a@b"],"cc":[],"bcc":[],"subject":"s","bodyText":"t","bodyHtml":null,"attachments":[],"inReplyTo":null,"references":[],"requestReadReceipt":false,"requestDeliveryNotification":false})"},
    {"new email without attachments", from_tree<NewEmail>, R"({"to":[],"cc":[],"bcc":[],"subject":"s","bodyText":"t"})",
     "err missing field `attachments`"},
    {"new email html empty string", from_tree<NewEmail>,
     R"({"to":[],"cc":[],"bcc":[],"subject":"","bodyText":"","bodyHtml":"","attachments":[]})",
     R"(ok {"to":[],"cc":[],"bcc":[],"subject":"","bodyText":"","bodyHtml":"","attachments":[],"inReplyTo":null,"references":[],"requestReadReceipt":false,"requestDeliveryNotification":false})"},
    {"new email references null", from_tree<NewEmail>,
     R"({"to":[],"cc":[],"bcc":[],"subject":"","bodyText":"","attachments":[],"references":null})",
     "err invalid type: null, expected a sequence"},
    {"new email to holds a record", from_tree<NewEmail>, R"({"to":[{"addr":"a@b"}]})", "err invalid type: map, expected a string"},
    {"new email html null", from_tree<NewEmail>,
     R"({"to":[],"cc":[],"bcc":[],"subject":"","bodyText":"","bodyHtml":null,"attachments":[]})",
     R"(ok {"to":[],"cc":[],"bcc":[],"subject":"","bodyText":"","bodyHtml":null,"attachments":[],"inReplyTo":null,"references":[],"requestReadReceipt":false,"requestDeliveryNotification":false})"},
    {"new email array ending before references", from_tree<NewEmail>, R"([["a@b"],[],[],"s","t",null,[],"<i@d>"])",
     R"(ok {"to":["a@b"],"cc":[],"bcc":[],"subject":"s","bodyText":"t","bodyHtml":null,"attachments":[],"inReplyTo":"<i@d>","references":[],"requestReadReceipt":false,"requestDeliveryNotification":false})"},
    {"new email array ending before bodyHtml", from_tree<NewEmail>, R"([[],[],[],"s","t"])",
     "err invalid length 5, expected struct NewEmail with 11 elements"},
    {"new email array ending before inReplyTo", from_tree<NewEmail>, R"([[],[],[],"s","t",null,[]])",
     "err invalid length 7, expected struct NewEmail with 11 elements"},
    {"attachment array of two", from_tree<NewAttachment>, R"(["n","m"])",
     "err invalid length 2, expected struct NewAttachment with 3 elements"},
    {"attachment path as number", from_tree<NewAttachment>, R"({"name":"n","mime":"m","path":1})",
     "err invalid type: integer `1`, expected a string"},
    {"attachment without path", from_tree<NewEmail>,
     R"({"to":[],"cc":[],"bcc":[],"subject":"","bodyText":"","attachments":[{"name":"n","mime":"m"}]})",
     "err missing field `path`"},
    // Rules
    {"rule with conditions and category", from_tree<Rule>, R"({"conditions":[],"category":"primary"})",
     R"(ok {"id":"","match":"all","conditions":[],"category":"primary"})"},
    {"condition with its field only", from_tree<Condition>, R"(["from"])", R"(ok {"field":"from","value":""})"},
    {"condition empty array", from_tree<Condition>, "[]", "err invalid length 0, expected struct Condition with 2 elements"},
    {"rule empty array", from_tree<Rule>, "[]", "err invalid length 2, expected struct Rule with 4 elements"},
    {"rule without category", from_tree<Rule>, R"({"conditions":[]})", "err missing field `category`"},
    {"rule as number", from_tree<Rule>, "5", "err invalid type: integer `5`, expected struct Rule"},
    {"rule array too long", from_tree<Rule>, R"(["","all",[],"primary",1])", "err invalid length 5, expected fewer elements in array"},
    // Calendar event drafts
    {"event with title and attendees", from_tree<NewEvent>, R"({"title":"T","attendees":[]})",
     R"(ok {"uid":null,"sequence":0,"title":"T","allDay":false,"startUtc":0,"endUtc":0,"startDate":"","endDate":"","whenText":null,"location":null,"conferenceUrl":null,"description":null,"message":null,"attendees":[]})"},
    {"event startUtc null", from_tree<NewEvent>, R"({"title":"T","attendees":[],"startUtc":null})",
     "err invalid type: null, expected i64"},
    {"event startDate null", from_tree<NewEvent>, R"({"title":"T","attendees":[],"startDate":null})",
     "err invalid type: null, expected a string"},
    {"event sequence -1", from_tree<NewEvent>, R"({"sequence":-1})", "err invalid value: integer `-1`, expected u32"},
    {"event startUtc 1.5e9", from_tree<NewEvent>, R"({"startUtc":1.5e9})",
     "err invalid type: floating point `1500000000.0`, expected i64"},
    {"event empty array", from_tree<NewEvent>, "[]", "err invalid length 2, expected struct NewEvent with 14 elements"},
    {"event optional texts null", from_tree<NewEvent>,
     R"({"title":"T","attendees":[],"uid":null,"whenText":null,"location":null,"conferenceUrl":null,"description":null,"message":null})",
     R"(ok {"uid":null,"sequence":0,"title":"T","allDay":false,"startUtc":0,"endUtc":0,"startDate":"","endDate":"","whenText":null,"location":null,"conferenceUrl":null,"description":null,"message":null,"attendees":[]})"},
    {"event sequence null", from_tree<NewEvent>, R"({"title":"T","attendees":[],"sequence":null})",
     "err invalid type: null, expected u32"},
    {"event sequence 4294967296", from_tree<NewEvent>, R"({"sequence":4294967296})",
     "err invalid value: integer `4294967296`, expected u32"},
    {"event without title", from_tree<NewEvent>, R"({"attendees":[]})", "err missing field `title`"},
    {"event array of two", from_tree<NewEvent>, R"([null,0])", "err invalid length 2, expected struct NewEvent with 14 elements"},
    {"event array of fourteen", from_tree<NewEvent>, R"(["u",2,"T",true,0,0,"2025-03-14","2025-03-15","w","l","c","d","m",[["a@b",null]]])",
     R"(ok {"uid":"u","sequence":2,"title":"T","allDay":true,"startUtc":0,"endUtc":0,"startDate":"2025-03-14","endDate":"2025-03-15","whenText":"w","location":"l","conferenceUrl":"c","description":"d","message":"m","attendees":[{"email":"a@b","name":null}]})"},

    {"event array ending before attendees", from_tree<NewEvent>, R"([null,0,"T"])",
     "err invalid length 13, expected struct NewEvent with 14 elements"},
    {"event array of fifteen", from_tree<NewEvent>, R"([null,0,"T",false,0,0,"","",null,null,null,null,null,[],1])",
     "err invalid length 15, expected fewer elements in array"},
    // An invited person reads from an object, where the name may be left
    // out, or from a list of both members, the name as null when none.
    {"attendee empty array", from_tree<EventPerson>, "[]", "err invalid length 0, expected struct EventPerson with 2 elements"},
    {"attendee empty array from text", from_text<EventPerson>, "[]",
     "err invalid length 0, expected struct EventPerson with 2 elements at line 1 column 2"},
    {"attendee array of the address only", from_tree<EventPerson>, R"(["a@b"])",
     "err invalid length 1, expected struct EventPerson with 2 elements"},
    {"attendee array of the address only from text", from_text<EventPerson>, R"(["a@b"])",
     "err invalid length 1, expected struct EventPerson with 2 elements at line 1 column 7"},
    {"attendee array with a null name", from_tree<EventPerson>, R"(["a@b",null])", R"(ok {"email":"a@b","name":null})"},
    {"attendee array with a name", from_tree<EventPerson>, R"(["a@b","Ann"])", R"(ok {"email":"a@b","name":"Ann"})"},
    {"attendee array of three", from_tree<EventPerson>, R"(["a@b","Ann",1])",
     "err invalid length 3, expected fewer elements in array"},
    {"attendee array with a numeric address", from_tree<EventPerson>, R"([1])", "err invalid type: integer `1`, expected a string"},
    {"attendee object of the address only", from_tree<EventPerson>, R"({"email":"a@b"})", R"(ok {"email":"a@b","name":null})"},
    {"attendee object with a null name", from_tree<EventPerson>, R"({"email":"a@b","name":null})", R"(ok {"email":"a@b","name":null})"},
    {"attendee name only", from_tree<EventPerson>, R"({"name":"N"})", "err missing field `email`"},
    {"attendee name as number", from_tree<EventPerson>, R"({"email":"a@b","name":5})", "err invalid type: integer `5`, expected a string"},
    {"attendee as text", from_tree<EventPerson>, R"("a@b")", "err invalid type: string \"a@b\", expected struct EventPerson"},
    {"event attendees of every shape", from_tree<NewEvent>,
     R"({"title":"T","attendees":[["a@b",null],["c@d","C"],{"email":"e@f"},{"email":"g@h","name":"G"}]})",
     R"(ok {"uid":null,"sequence":0,"title":"T","allDay":false,"startUtc":0,"endUtc":0,"startDate":"","endDate":"","whenText":null,"location":null,"conferenceUrl":null,"description":null,"message":null,)"
     R"("attendees":[{"email":"a@b","name":null},{"email":"c@d","name":"C"},{"email":"e@f","name":null},{"email":"g@h","name":"G"}]})"},
    {"event attendees null", from_tree<NewEvent>, R"({"title":"T","attendees":null})", "err invalid type: null, expected a sequence"},
    {"event without attendees", from_tree<NewEvent>, R"({"title":"T"})", "err missing field `attendees`"},
    {"event with one bad attendee among good ones", from_tree<NewEvent>, R"({"title":"T","attendees":[["a@b",null],[],{"email":"c@d"}]})",
     "err invalid length 0, expected struct EventPerson with 2 elements"},
    {"event with an attendee list of the address only", from_tree<NewEvent>, R"({"title":"T","attendees":[{"email":"c@d"},["a@b"]]})",
     "err invalid length 1, expected struct EventPerson with 2 elements"},
    // Composer forward reference
    {"forward without asAttachment", from_tree<ForwardRef>, R"({"accountId":"a","folder":"f","uid":3})",
     R"(ok {"accountId":"a","folder":"f","uid":3,"asAttachment":false})"},
    {"forward uid as text", from_tree<ForwardRef>, R"({"accountId":"a","folder":"f","uid":"3"})",
     "err invalid type: string \"3\", expected u32"},
    {"forward uid negative", from_tree<ForwardRef>, R"({"accountId":"a","folder":"f","uid":-3})",
     "err invalid value: integer `-3`, expected u32"},
    // Maker account views
    {"account view key null", from_tree<AccountView>, R"({"accountId":"x","key":null,"addresses":[]})",
     R"(ok {"accountId":"x","key":null,"previousKeys":[],"addresses":[]})"},
    {"account view key without ed25519", from_tree<AccountView>, R"({"accountId":"x","key":{},"addresses":[]})",
     "err missing field `ed25519`"},
    {"account view written back with every key", from_tree<AccountView>,
     R"({"accountId":"x","previousKeys":[{"ed25519":"k"}],"addresses":[{"email":"e","verified":false,"devices":[]}]})",
     R"(ok {"accountId":"x","key":null,"previousKeys":[{"ed25519":"k","keyFingerprint":null,"retiredAt":null}],)"
     R"("addresses":[{"email":"e","verified":false,"devices":[]}]})"},
    {"account view without addresses", from_tree<AccountView>, R"({"accountId":"x"})", "err missing field `addresses`"},
    {"account view previousKeys null", from_tree<AccountView>, R"({"accountId":"x","previousKeys":null,"addresses":[]})",
     "err invalid type: null, expected a sequence"},
    {"address without devices", from_tree<AccountView>, R"({"accountId":"x","addresses":[{"email":"e","verified":true}]})",
     "err missing field `devices`"},
    {"verified as 1", from_tree<AddressView>, R"({"email":"e","verified":1,"devices":[]})",
     "err invalid type: integer `1`, expected a boolean"},
    {"retiredAt as number", from_tree<PreviousKeyView>, R"({"ed25519":"k","retiredAt":5})",
     "err invalid type: integer `5`, expected a string"},
    {"previous key as array of three", from_tree<PreviousKeyView>, R"(["k",null,"2024"])",
     R"(ok {"ed25519":"k","keyFingerprint":null,"retiredAt":"2024"})"},
    // The key and retired-key views have an array form of exactly their
    // three members: an optional text still needs its element there.
    {"previous key as array of two", from_tree<PreviousKeyView>, R"(["k",null])",
     "err invalid length 2, expected struct PreviousKeyView with 3 elements"},
    {"previous key as array of two from text", from_text<PreviousKeyView>, R"(["k",null])",
     "err invalid length 2, expected struct PreviousKeyView with 3 elements at line 1 column 10"},
    {"previous key object without the optional texts", from_tree<PreviousKeyView>, R"({"ed25519":"k","keyFingerprint":null})",
     R"(ok {"ed25519":"k","keyFingerprint":null,"retiredAt":null})"},
    {"key as array of three", from_tree<AccountKeyView>, R"(["k",["a@b"],"F"])",
     R"(ok {"ed25519":"k","emails":["a@b"],"keyFingerprint":"F"})"},
    {"key as array of two", from_tree<AccountKeyView>, R"(["k",[]])",
     "err invalid length 2, expected struct AccountKeyView with 3 elements"},
    {"key object without emails or fingerprint", from_tree<AccountKeyView>, R"({"ed25519":"k"})",
     R"(ok {"ed25519":"k","emails":[],"keyFingerprint":null})"},
    {"device as array of one", from_tree<DeviceView>, R"(["F"])",
     "err invalid length 1, expected struct DeviceView with 2 elements"},
    {"device with an empty label", from_tree<DeviceView>, R"(["F",""])", R"(ok {"fingerprint":"F","label":""})"},
    // An address has no array form: an array in its place is the wrong
    // type, whatever it holds, as is any other value that is not an object.
    {"address as array", from_tree<AddressView>, R"(["e",true,[["F","L"]]])",
     "err invalid type: sequence, expected struct AddressView"},
    {"address as array from text", from_text<AddressView>, R"(["e",false,[]])",
     "err invalid type: sequence, expected struct AddressView at line 1 column 0"},
    {"address as array of two", from_tree<AddressView>, R"(["e",true])",
     "err invalid type: sequence, expected struct AddressView"},
    {"address as text", from_tree<AddressView>, R"("e")", "err invalid type: string \"e\", expected struct AddressView"},
    {"address null", from_tree<AddressView>, "null", "err invalid type: null, expected struct AddressView"},
    {"address inside an account as array", from_tree<AccountView>, R"({"accountId":"x","addresses":[["e",true,[]]]})",
     "err invalid type: sequence, expected struct AddressView"},
    // The devices inside an address keep their array form.
    {"address with a device as array", from_tree<AddressView>, R"({"email":"e","verified":true,"devices":[["F","L"]]})",
     R"(ok {"email":"e","verified":true,"devices":[{"fingerprint":"F","label":"L"}]})"},
    {"key emails holding a number", from_tree<AccountKeyView>, R"({"ed25519":"k","emails":[1]})",
     "err invalid type: integer `1`, expected a string"},
};

// For a list that ends too early, the length in the message is the position, counted from 0, of
// the first member that had to be present, which may differ from the list's own length. An empty
// rule list reports 2, because `id` and `match` have defaults and `conditions` is at position 2.
// An event list of three reports 13, the position of `attendees`. An optional text may need its
// element in a list even though an object can omit it: a message list of five reports 5, the place
// of `bodyHtml`.
TEST(AccountRecordsRead, Table) {
  // Many failing inputs hold one member only, such as a port of -1. They still expect the message
  // about that value, since a bad value is reported before any missing member. Unknown keys are
  // passed over and key case matters, so "Id" does not stand in for `id`. `EXPECT_EQ` lets the
  // loop go on, so one run reports every row that differs, each with its label.
  for (const auto& c : kReads) EXPECT_EQ(c.run(c.input), c.expected) << c.what;
}

// Each check changes one thing in an otherwise valid rule, so a wrong answer points at a single
// condition: the category, the match word, the number of conditions, the field name, or the text.
TEST(CategoryRules, Validity) {
  // The lambda takes the category first, while `Rule` is filled by position as id, match,
  // conditions, category. Both are strings, so swapping them would still compile and would make
  // the rules invalid for another reason than the one under test.
  auto rule = [](std::string category, std::string match, std::vector<Condition> cs) {
    return Rule{"", std::move(match), std::move(cs), std::move(category)};
  };
  // A condition that passes by itself; the checks on category, match and count reuse it so that
  // their outcome cannot come from the condition.
  const Condition subject{"subject", "invoice"};
  EXPECT_TRUE(rule_is_valid(rule("primary", "any", {subject})));
  // Category and match words are compared with their case: "Primary" is refused here and "ALL" on
  // the next line, though the lower-case forms are accepted.
  EXPECT_FALSE(rule_is_valid(rule("Primary", "all", {subject})));
  EXPECT_FALSE(rule_is_valid(rule("primary", "ALL", {subject})));
  // A rule needs at least one condition; one without any is refused rather than taken to match
  // everything.
  EXPECT_FALSE(rule_is_valid(rule("primary", "all", {})));
  // The upper bound is ten conditions, inclusive: eleven are refused here and ten accepted on the
  // next line. The parentheses make a vector of that many copies of `subject`.
  EXPECT_FALSE(rule_is_valid(rule("primary", "all", std::vector<Condition>(11, subject))));
  EXPECT_TRUE(rule_is_valid(rule("primary", "all", std::vector<Condition>(10, subject))));
  // The field name has to be a known one. Reading does not check this, so a condition on "sender"
  // can be read into a record and is turned down only by `rule_is_valid`.
  EXPECT_FALSE(rule_is_valid(rule("primary", "all", {{"sender", "x"}})));
  // Text made only of blanks counts as empty. The next line shows that this covers Unicode blanks
  // too, so a test for ASCII spaces alone would not be enough.
  EXPECT_FALSE(rule_is_valid(rule("primary", "all", {{"subject", "   "}})));
  EXPECT_FALSE(rule_is_valid(rule("primary", "all", {{"subject", "\xE2\x80\x83\xC2\xA0"}})));  // em space, no-break space
  // The attachment field is the exception: its blank value is accepted, although the same three
  // spaces are refused for a subject.
  EXPECT_TRUE(rule_is_valid(rule("primary", "all", {{"attachment", "   "}})));
  // The length bound on the text is inclusive: 200 letters pass and 201 fail.
  EXPECT_TRUE(rule_is_valid(rule("primary", "all", {{"body", std::string(200, 'x')}})));
  EXPECT_FALSE(rule_is_valid(rule("primary", "all", {{"body", std::string(201, 'x')}})));
  std::string two_byte;
  // One hundred two-byte letters make 200 bytes and 100 characters, which is within the bound of
  // 200 by either count.
  for (int k = 0; k < 100; ++k) two_byte += "\xC3\xA9";
  EXPECT_TRUE(rule_is_valid(rule("primary", "all", {{"body", two_byte}})));
}

// The list holds 253 elements: one good rule, two bad ones and 250 copies of the good one. That
// leaves 251 usable rules, of which 200 are kept.
TEST(CategoryRules, LoaderSkipsBadElementsAndKeeps200) {
  Json prefs = Json::object();
  Json rules = Json::array();
  rules.push_back(Json::parse(R"({"conditions":[{"field":"from","value":"a"}],"category":"promotions"})"));
  // This element fails while being read, because `conditions` is a text and not a list. It must
  // not make the loader give up on the elements after it.
  rules.push_back(Json::parse(R"({"conditions":"x","category":"promotions"})"));
  // This one reads without error but fails the validity check, since "sender" is not a known
  // field. The loader thus has two separate grounds for skipping an element.
  rules.push_back(Json::parse(R"({"conditions":[{"field":"sender","value":"a"}],"category":"promotions"})"));
  for (int k = 0; k < 250; ++k) rules.push_back(rules[0]);
  prefs["categoryRules"] = rules;
  const auto loaded = load_category_rules(prefs);
  // Exactly 200 also shows that skipped elements do not use up the limit: taking the first 200
  // elements and then dropping the two bad ones would leave 198. The check is an ASSERT because
  // the next line reads the first element.
  ASSERT_EQ(loaded.size(), 200u);
  EXPECT_EQ(loaded[0].category, "promotions");
  // Preferences without the `categoryRules` key give an empty list, not an error.
  EXPECT_TRUE(load_category_rules(Json::object()).empty());
}

// The view is put together from two answers: `accountId` is taken from the first and the addresses
// from the second. A failure in either part gives an error with no partial view.
TEST(AccountView, FromTheTwoAnswers) {
  // The `plan` member here and `extra` in the other answer belong to no member of the view; they
  // are ignored and do not fail the read.
  const auto api = Json::parse(R"({"accountId":"acc-1","plan":"x"})");
  // The device is given in its list form, fingerprint then label, inside an address that is an
  // object. An empty label is a valid value.
  const auto dir = Json::parse(R"({"addresses":[{"email":"e","verified":false,"devices":[["fp",""]]}],"extra":1})");
  auto v = account_view_from_answers(api, dir);
  // The ASSERT stops the test before `v` is dereferenced, and the streamed error text is evaluated
  // only when the check fails.
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->accountId, "acc-1");
  EXPECT_EQ(v->addresses[0].devices[0].fingerprint, "fp");
  // With no `accountId` in the first answer the message speaks of a null where a string was
  // expected, not of a missing field: the absent value reaches the reader as null.
  auto missing = account_view_from_answers(Json::object(), dir);
  ASSERT_FALSE(missing);
  // The argument of `text` picks the language, 1 for English and 0 for French. Only the words in
  // front are translated; the reader's own message after the colon stays the same in both.
  EXPECT_EQ(missing.error().text(1), "unreadable account: invalid type: null, expected a string");
  // A null directory answer is an object without members: the addresses
  // are what is missing, not the answer's type.
  auto null_answer = account_view_from_answers(api, Json(nullptr));
  ASSERT_FALSE(null_answer);
  EXPECT_EQ(null_answer.error().text(1), "unreadable account: missing field `addresses`");
  // Unlike null, a list in place of the directory answer is refused for its type, and the message
  // names the whole view because no member has been looked at yet.
  auto not_object = account_view_from_answers(api, Json::array());
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().text(0), "compte illisible : invalid type: sequence, expected struct AccountView");
  // An address given as the array of its members fails the whole answer.
  auto address_array = account_view_from_answers(api, Json::parse(R"({"addresses":[["e",true,[]]]})"));
  ASSERT_FALSE(address_array);
  EXPECT_EQ(address_array.error().text(1), "unreadable account: invalid type: sequence, expected struct AddressView");

  // Only `accountId` and one retired key are set, so the output shows how unset members are
  // written: the absent key as null and the empty address list as a bare pair of brackets.
  AccountView view;
  view.accountId = "x";
  // Filled by position as `ed25519`, `keyFingerprint`, `retiredAt`; the two absent texts must
  // still appear in the output as null.
  view.previousKeys.push_back(PreviousKeyView{"k", std::nullopt, std::nullopt});
  // In this tree form the keys come out in alphabetical order, `addresses` before `key`, whereas
  // the table's rows expect the order accountId, key, previousKeys, addresses. The comparison is
  // on the exact text, so the two-space indent and the absence of a final line break are part of
  // what is fixed here.
  EXPECT_EQ(write_value_pretty(to_json_value(view)),
            "{\n  \"accountId\": \"x\",\n  \"addresses\": [],\n  \"key\": null,\n  \"previousKeys\": [\n    {\n"
            "      \"ed25519\": \"k\",\n      \"keyFingerprint\": null,\n      \"retiredAt\": null\n    }\n  ]\n}");
}

}  // namespace
}  // namespace kelv::core::records
