// The core mail records: folders, addresses, attachments, rows, details,
// metadata, invitations, security results, reply drafts and accounts.
#include <gtest/gtest.h>

#include "core/records/account.h"
#include "core/records/message.h"
#include "core/records/reply_draft.h"
#include "record_case.h"

namespace kelv::core::records {
namespace {

using testing::from_text;
using testing::from_tree;
using testing::ReadCase;

// Array forms list members in declared order and may stop once the members needed in that form are
// present; the length in an error is the index of the first one lacking. For ReplyDraft,
// ["k","m",[]] gives three elements, cc at index 3 falls back to an empty list, and subject at
// index 4 fails with length 4. A member may be optional in an object yet needed in an array, as
// inReplyTo is. The from_tree rows read a parsed tree, where errors carry no position and a
// repeated key keeps its last value instead of failing.
const ReadCase kReads[] = {
    // Folders
    {"folder without selectable", from_text<Folder>,
     R"({"name":"INBOX","displayName":"Inbox","unread":4294967295,"total":0,"role":"inbox"})",
     R"(ok {"name":"INBOX","displayName":"Inbox","unread":4294967295,"total":0,"role":"inbox","selectable":true})"},
    {"folder selectable false", from_text<Folder>,
     R"({"name":"a","displayName":"A","unread":0,"total":0,"role":"other","selectable":false})",
     R"(ok {"name":"a","displayName":"A","unread":0,"total":0,"role":"other","selectable":false})"},
    {"empty object as folder", from_text<Folder>, "{}", "err missing field `name` at line 1 column 2"},
    {"unread above u32", from_text<Folder>,
     R"({"name":"a","displayName":"A","unread":4294967296,"total":0,"role":"other"})",
     "err invalid value: integer `4294967296`, expected u32 at line 1 column 49"},
    {"unread negative", from_text<Folder>, R"({"name":"a","displayName":"A","unread":-1,"total":0,"role":"other"})",
     "err invalid value: integer `-1`, expected u32 at line 1 column 41"},
    {"unread with fraction", from_text<Folder>,
     R"({"name":"a","displayName":"A","unread":1.0,"total":0,"role":"other"})",
     "err invalid type: floating point `1.0`, expected u32 at line 1 column 42"},
    {"unknown role", from_text<Folder>, R"({"name":"a","displayName":"A","unread":1,"total":0,"role":"Inbox"})",
     "err unknown variant `Inbox`, expected one of `inbox`, `sent`, `drafts`, `trash`, `spam`, `archive`, `other` "
     "at line 1 column 65"},
    {"folder list, one bad role fails all", from_text<std::vector<Folder>>,
     R"([{"name":"a","displayName":"A","unread":1,"total":0,"role":"inbox"},["b","B",0,0,"junk"]])",
     "err unknown variant `junk`, expected one of `inbox`, `sent`, `drafts`, `trash`, `spam`, `archive`, `other` "
     "at line 1 column 87"},
    {"folder array form of five", from_text<Folder>, R"(["n","N",1,2,"spam"])",
     R"(ok {"name":"n","displayName":"N","unread":1,"total":2,"role":"spam","selectable":true})"},
    {"folder array too long", from_text<Folder>, R"(["n","N",1,2,"spam",true,1])",
     "err trailing characters at line 1 column 26"},
    // Addresses
    {"address with addr only", from_text<EmailAddress>, R"({"addr":"a@b"})", R"(ok {"name":null,"addr":"a@b"})"},
    {"address addr twice", from_text<EmailAddress>, R"({"addr":"a@b","addr":"c@d"})",
     "err duplicate field `addr` at line 1 column 20"},
    {"address array needs two", from_text<EmailAddress>, R"(["x"])",
     "err invalid length 1, expected struct EmailAddress with 2 elements at line 1 column 5"},
    {"undeclared members are skipped", from_text<EmailAddress>,
     R"({"x":[{"y":[1,2,{"z":null}]},"s"],"addr":"a@b","w":-1.5e3})", R"(ok {"name":null,"addr":"a@b"})"},
    {"malformed undeclared member", from_text<EmailAddress>, R"({"x":[1,2,],"addr":"a@b"})",
     "err expected value at line 1 column 11"},
    // Attachments
    {"attachment array of three", from_text<Attachment>, R"(["f.txt","text/plain",3])",
     "err invalid length 4, expected struct Attachment with 6 elements at line 1 column 24"},
    {"attachment array of five", from_text<Attachment>, R"(["f","message/rfc822",3,"cid",null])",
     R"(ok {"name":"f","mime":"message/rfc822","size":3,"contentId":"cid","contentBase64":null})"},
    {"attached message from empty object", from_text<AttachedMessage>, "{}",
     R"(ok {"from":null,"to":[],"cc":[],"subject":null,"date":null,"bodyText":null,"bodyHtml":null,"attachments":[]})"},
    {"negative date", from_text<AttachedMessage>, R"({"date":-86400})",
     R"(ok {"from":null,"to":[],"cc":[],"subject":null,"date":-86400,"bodyText":null,"bodyHtml":null,"attachments":[]})"},
    {"nested attached message", from_text<Attachment>,
     R"({"name":"m.eml","mime":"message/rfc822","size":10,"contentBase64":null,"message":{"subject":"hi","attachments":[{"name":"x","mime":"a/b","size":1,"contentBase64":"QQ=="}]}})",
     R"(ok {"name":"m.eml","mime":"message/rfc822","size":10,"contentId":null,"contentBase64":null,"message":{"from":null,"to":[],"cc":[],"subject":"hi","date":null,"bodyText":null,"bodyHtml":null,"attachments":[{"name":"x","mime":"a/b","size":1,"contentId":null,"contentBase64":"QQ=="}]}})"},
    // Uncached
    {"uncached without references", from_text<std::vector<Uncached>>, R"([{"uid":7,"hidden":false}])",
     R"(ok [{"uid":7,"hidden":false,"message_id":null,"in_reply_to":null,"references":[]}])"},
    {"uncached without hidden fails the list", from_text<std::vector<Uncached>>,
     R"([{"uid":7,"hidden":true},{"uid":8}])", "err missing field `hidden` at line 1 column 34"},
    {"uncached array of four", from_text<Uncached>, R"([1,true,"m",null])",
     R"(ok {"uid":1,"hidden":true,"message_id":"m","in_reply_to":null,"references":[]})"},
    // Metadata
    {"empty meta", from_text<MailMeta>, "{}", "ok {}"},
    {"meta with null auth and list", from_text<MailMeta>, R"({"auth":null,"list":null})", "ok {}"},
    {"meta with empty auth", from_text<MailMeta>, R"({"auth":{}})", R"(ok {"auth":{}})"},
    {"replyTo null", from_text<MailMeta>, R"({"replyTo":null})",
     "err invalid type: null, expected a sequence at line 1 column 15"},
    {"replyTo empty", from_text<MailMeta>, R"({"replyTo":[]})", "ok {}"},
    {"answered twice", from_text<MailMeta>, R"({"answered":true,"answered":true})",
     "err duplicate field `answered` at line 1 column 27"},
    {"priority after skipped member", from_text<MailMeta>, R"({"zz":[{"a":[]},{"b":{}}],"priority":"high"})",
     R"(ok {"priority":"high"})"},
    {"tzOffset above i32", from_text<MailMeta>, R"({"tzOffset":2147483648})",
     "err invalid value: integer `2147483648`, expected i32 at line 1 column 22"},
    {"tzOffset with fraction", from_text<MailMeta>, R"({"tzOffset":60.0})",
     "err invalid type: floating point `60.0`, expected i32 at line 1 column 16"},
    {"tzOffset negative", from_text<MailMeta>, R"({"tzOffset":-330})", R"(ok {"tzOffset":-330})"},
    {"fromDomain without suspicious", from_text<MailMeta>, R"({"fromDomain":{"shown":"a.b"}})",
     "err missing field `suspicious` at line 1 column 29"},
    {"fromDomain as array", from_text<MailMeta>, R"({"fromDomain":["a.b",true]})",
     R"(ok {"fromDomain":{"shown":"a.b","suspicious":true}})"},
    {"meta as short array", from_text<MailMeta>, "[null,null,[]]", "ok {}"},
    {"answered false forwarded true", from_text<MailMeta>, R"({"answered":false,"forwarded":true})",
     R"(ok {"forwarded":true})"},
    // Calendar
    {"invite missing uid and ics", from_text<CalendarInvite>,
     R"({"method":"REQUEST","sequence":0,"attendees":[],"cancelled":false,"recurring":false})",
     "err missing field `uid` at line 1 column 84"},
    {"invite missing attendees", from_text<CalendarInvite>,
     R"({"method":"REQUEST","uid":"u","sequence":0,"cancelled":false,"recurring":false,"ics":""})",
     "err missing field `attendees` at line 1 column 88"},
    {"invite minimal", from_text<CalendarInvite>,
     R"({"method":"REQUEST","uid":"u","sequence":4294967295,"attendees":[],"cancelled":false,"recurring":true,"ics":"X"})",
     R"(ok {"method":"REQUEST","uid":"u","sequence":4294967295,"summary":null,"location":null,"description":null,"conferenceUrl":null,"start":null,"end":null,"organizer":null,"attendees":[],"cancelled":false,"recurring":true,"ics":"X"})"},
    {"sequence above u32", from_text<CalendarInvite>, R"({"sequence":4294967296})",
     "err invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
    {"caltime without allDay", from_text<CalTime>, R"({"local":"2025-03-14"})",
     "err missing field `allDay` at line 1 column 22"},
    {"calperson array of three", from_text<CalPerson>, R"(["a@b",null,null])",
     R"(ok {"email":"a@b","name":null,"partstat":null})"},
    {"calperson array of two", from_text<CalPerson>, R"(["a@b",null])",
     "err invalid length 2, expected struct CalPerson with 3 elements at line 1 column 12"},
    // Security
    {"empty security", from_text<MailSecurity>, "{}", R"(ok {"signature":null,"encryption":null,"autocrypt":null})"},
    {"signature without reason", from_text<SignatureCheck>, R"({"scheme":"smime","status":"verified"})",
     "err missing field `reason` at line 1 column 38"},
    {"signature array of 13", from_text<SignatureCheck>,
     R"(["openpgp","invalid","partial",null,null,null,null,null,-1,null,null,null,null])",
     R"(ok {"scheme":"openpgp","status":"invalid","reason":"partial","signerName":null,"signerEmail":null,"fingerprint":null,"issuer":null,"serial":null,"validFrom":-1,"validUntil":null,"signedAt":null,"algorithm":null,"detail":null,"partial":false})"},
    {"signature array of 12", from_text<SignatureCheck>,
     R"(["openpgp","invalid","partial",null,null,null,null,null,null,null,null,null])",
     "err invalid length 12, expected struct SignatureCheck with 14 elements at line 1 column 76"},
    {"partial null", from_text<SignatureCheck>, R"({"scheme":"smime","status":"verified","reason":"trusted","partial":null})",
     "err invalid type: null, expected a boolean at line 1 column 71"},
    {"reason with capital", from_text<SignatureCheck>, R"({"scheme":"smime","status":"verified","reason":"Trusted"})",
     "err unknown variant `Trusted`, expected one of `trusted`, `unknownIssuer`, `untrustedCert`, `expired`, "
     "`revoked`, `addressMismatch`, `unknownKey`, `untrustedKey`, `unsupported`, `noVerifier`, `badSignature`, "
     "`digestMismatch`, `malformed`, `partial` at line 1 column 56"},
    {"reason as single-member object", from_text<SignatureCheck>,
     R"({"scheme":{"smime":null},"status":"verified","reason":{ "trusted" : null }})",
     R"(ok {"scheme":"smime","status":"verified","reason":"trusted","signerName":null,"signerEmail":null,"fingerprint":null,"issuer":null,"serial":null,"validFrom":null,"validUntil":null,"signedAt":null,"algorithm":null,"detail":null,"partial":false})"},
    {"enum object with a second member", from_text<SignatureCheck>, R"({"scheme":{"smime":null,"x":1}})",
     "err expected value at line 1 column 23"},
    {"scheme pgp", from_text<Encryption>, R"({"scheme":"pgp"})",
     "err unknown variant `pgp`, expected `smime` or `openpgp` at line 1 column 15"},
    {"payloadAttachment -1", from_text<Encryption>,
     R"({"scheme":"smime","recipients":[],"canDecrypt":true,"inline":false,"payloadAttachment":-1})",
     "err invalid value: integer `-1`, expected u64 at line 1 column 89"},
    {"payloadAttachment max", from_text<Encryption>,
     R"({"scheme":"smime","recipients":[],"canDecrypt":true,"inline":false,"payloadAttachment":18446744073709551615})",
     R"(ok {"scheme":"smime","recipients":[],"canDecrypt":true,"payloadAttachment":18446744073709551615,"inline":false})"},
    {"recipients null", from_text<Encryption>, R"({"scheme":"smime","recipients":null})",
     "err invalid type: null, expected a sequence at line 1 column 35"},
    {"validFrom 1.5", from_text<SignatureCheck>, R"({"validFrom":1.5})",
     "err invalid type: floating point `1.5`, expected i64 at line 1 column 16"},
    {"undeclared signer skipped, signerName twice", from_text<SignatureCheck>,
     R"({"signer":"x","signerName":"a","signerName":"b"})", "err duplicate field `signerName` at line 1 column 43"},
    // Reply drafts
    {"draft minimal", from_text<ReplyDraft>, R"({"key":"k","messageId":"m","to":[],"subject":"","body":""})",
     R"(ok {"key":"k","messageId":"m","to":[],"cc":[],"subject":"","inReplyTo":null,"references":[],"body":"","updatedAt":0})"},
    {"draft localOnly null", from_text<ReplyDraft>, R"({"localOnly":null})",
     "err invalid type: null, expected a boolean at line 1 column 17"},
    {"draft cc null", from_text<ReplyDraft>, R"({"cc":null})", "err invalid type: null, expected a sequence at line 1 column 10"},
    {"draft updatedAt above i64", from_text<ReplyDraft>, R"({"updatedAt":9223372036854775808})",
     "err invalid value: integer `9223372036854775808`, expected i64 at line 1 column 32"},
    {"draft without key and body", from_text<ReplyDraft>, R"({"messageId":"m","to":[],"subject":""})",
     "err missing field `key` at line 1 column 38"},
    {"draft without body", from_text<ReplyDraft>, R"({"key":"k","messageId":"m","to":[],"subject":""})",
     "err missing field `body` at line 1 column 48"},
    {"draft encrypted pgp", from_text<ReplyDraft>, R"({"encrypted":"pgp"})",
     "err unknown variant `pgp`, expected `smime` or `openpgp` at line 1 column 18"},
    {"draft nulls accepted", from_text<ReplyDraft>,
     R"({"key":"k","messageId":"m","to":["a"],"subject":"s","body":"b","inReplyTo":null,"encrypted":null,"updatedAt":-5})",
     R"(ok {"key":"k","messageId":"m","to":["a"],"cc":[],"subject":"s","inReplyTo":null,"references":[],"body":"b","updatedAt":-5})"},
    {"draft array after to", from_text<ReplyDraft>, R"(["k","m",[]])",
     "err invalid length 4, expected struct ReplyDraft with 11 elements at line 1 column 12"},
    {"draft array after subject", from_text<ReplyDraft>, R"(["k","m",[],[],"s"])",
     "err invalid length 5, expected struct ReplyDraft with 11 elements at line 1 column 19"},
    {"draft array after body", from_text<ReplyDraft>, R"(["k","m",[],[],"s",null,[],"b"])",
     R"(ok {"key":"k","messageId":"m","to":[],"cc":[],"subject":"s","inReplyTo":null,"references":[],"body":"b","updatedAt":0})"},
    {"draft from tree, localOnly and scheme object", from_tree<ReplyDraft>,
     R"({"key":"k","messageId":"m","to":[],"subject":"","body":"","localOnly":true,"encrypted":{"openpgp":null}})",
     R"(ok {"key":"k","messageId":"m","to":[],"cc":[],"subject":"","inReplyTo":null,"references":[],"body":"","updatedAt":0,"localOnly":true,"encrypted":"openpgp"})"},
    // Drafts stored by earlier versions carry where they were last edited:
    // the window keeps that now, the record reads past it.
    {"draft with the window it was edited in", from_text<ReplyDraft>,
     R"({"key":"k","messageId":"m","to":[],"subject":"","body":"","fullWindow":true})",
     R"(ok {"key":"k","messageId":"m","to":[],"cc":[],"subject":"","inReplyTo":null,"references":[],"body":"","updatedAt":0})"},
    {"draft from tree, key given twice keeps the last", from_tree<ReplyDraft>,
     R"({"key":"k1","key":"k2","messageId":"m","to":[],"subject":"","body":""})",
     R"(ok {"key":"k2","messageId":"m","to":[],"cc":[],"subject":"","inReplyTo":null,"references":[],"body":"","updatedAt":0})"},
    {"draft from tree, array of seven", from_tree<ReplyDraft>, R"(["k","m",[],[],"s",null,[]])",
     "err invalid length 7, expected struct ReplyDraft with 11 elements"},
    {"draft from tree, scheme as number", from_tree<ReplyDraft>,
     R"({"key":"k","messageId":"m","to":[],"subject":"","body":"","encrypted":1})",
     "err invalid type: integer `1`, expected string or map"},
    {"draft from tree, to a single text", from_tree<ReplyDraft>,
     R"({"key":"k","messageId":"m","to":"a","subject":"","body":""})",
     "err invalid type: string \"a\", expected a sequence"},
};

TEST(MailRecordsRead, Table) {
  // Each row brings its own reader, so one loop serves all record types. EXPECT keeps going after
  // a mismatch, and the row's label tells which case failed.
  for (const auto& c : kReads) EXPECT_EQ(c.run(c.input), c.expected) << c.what;
}

}  // namespace
}  // namespace kelv::core::records

namespace kelv::core::records {
namespace {

// Compares complete output, so a changed order, a missing null or an extra member fails.
// write_json writes members in the order the record declares them, while write_json_tree goes
// through a tree and sorts the keys by bytes; several records are checked both ways.
TEST(MailRecordsWrite, ExactBytes) {
  // Only the two keys are set, so the rest of the first output shows the defaults: empty lists and
  // texts, a null inReplyTo and 0 for updatedAt.
  ReplyDraft d;
  d.key = "k";
  d.messageId = "m";
  // Two kinds of absence meet here: inReplyTo is written as null, while localOnly and encrypted
  // are left out entirely until they are set. Reading gives the same draft back, since both may be
  // missing.
  EXPECT_EQ(write_json(d),
            R"({"key":"k","messageId":"m","to":[],"cc":[],"subject":"","inReplyTo":null,"references":[],"body":"","updatedAt":0})");
  // Once set, the two members follow updatedAt. A localOnly of null would be refused on reading,
  // so leaving it out is the way to say false.
  d.localOnly = true;
  // The enum value is written as its lowercase text, the same word the reader accepts.
  d.encrypted = Scheme::Openpgp;
  EXPECT_EQ(write_json(d),
            R"({"key":"k","messageId":"m","to":[],"cc":[],"subject":"","inReplyTo":null,"references":[],"body":"","updatedAt":0,"localOnly":true,"encrypted":"openpgp"})");

  // With nothing known, all three members are still present as null; none is left out.
  EXPECT_EQ(write_json(MailSecurity{}), R"({"signature":null,"encryption":null,"autocrypt":null})");
  // The same record through the tree: signature is declared first but sorts last.
  EXPECT_EQ(write_json_tree(MailSecurity{}), R"({"autocrypt":null,"encryption":null,"signature":null})");

  // An address without a name keeps the name member as null, the form that reading {"addr":"a@b"}
  // also produces.
  EXPECT_EQ(write_json(EmailAddress{std::nullopt, "a@b"}), R"({"name":null,"addr":"a@b"})");
  // The values follow the declared order: name, mime, size, contentId, contentBase64 and message.
  // The last three are all unset but are not written alike: the first two become null and message
  // is left out.
  Attachment att{"r.eml", "message/rfc822", 12, std::nullopt, std::nullopt, std::nullopt};
  // Wrapping the attachment in a vector checks that a list writes its elements by the same rules
  // as a single record.
  EXPECT_EQ(write_json(std::vector<Attachment>{att}),
            R"([{"name":"r.eml","mime":"message/rfc822","size":12,"contentId":null,"contentBase64":null}])");

  // MailMeta leaves out what is unset, so one value gives an object with one member and a default
  // record gives {}. The negative offset checks that the sign survives.
  MailMeta meta;
  meta.tzOffset = -330;
  EXPECT_EQ(write_json(meta), R"({"tzOffset":-330})");
  // Resets the whole record; otherwise tzOffset would still be written in the next check.
  meta = {};
  // A group that is present but empty is not the same as one that is absent: it is written as {},
  // and reading {"auth":{}} keeps it as well. Dropping empty groups on writing would lose that
  // difference.
  meta.unsubscribe = Unsubscribe{};
  meta.auth = AuthResults{};
  meta.answered = true;
  // The members were set as unsubscribe, auth, answered and come out sorted. The flag appears
  // because it is true; a false one is left out, as the read table shows for answered.
  EXPECT_EQ(write_json_tree(meta), R"({"answered":true,"auth":{},"unsubscribe":{}})");

  // The four values are utc, local, tz and allDay. The first three are of kinds that could be
  // exchanged without a compile error, so the written names are what confirms their places.
  CalTime allday{std::nullopt, "2025-03-14", std::nullopt, true};
  // Here unset members stay as null, unlike in MailMeta; allDay is written as well, and an input
  // without it would be refused.
  EXPECT_EQ(write_json(allday), R"({"utc":null,"local":"2025-03-14","tz":null,"allDay":true})");
  // Sorting moves allDay from last place to first and utc from first to last.
  EXPECT_EQ(write_json_tree(allday), R"({"allDay":true,"local":"2025-03-14","tz":null,"utc":null})");
  // The texts and flags not set here show their defaults. The empty attendees list has to be
  // written, because reading an invitation without that member fails; leaving it out would produce
  // output this layer cannot read back.
  CalendarInvite inv;
  inv.method = "REQUEST";
  inv.uid = "u";
  EXPECT_EQ(write_json(inv),
            R"({"method":"REQUEST","uid":"u","sequence":0,"summary":null,"location":null,"description":null,"conferenceUrl":null,"start":null,"end":null,"organizer":null,"attendees":[],"cancelled":false,"recurring":false,"ics":""})");

  // The values stand for id, accountId, name, body, isDefault and createdAt. The four texts differ
  // from one another, so two of them exchanged would show in the output.
  Signature sig{"s1", "a1", "Work", "--\nMe", true, 1700000000};
  // The line break in the body must come out escaped: in the raw literal, \n is a backslash and a
  // letter, not a line break.
  EXPECT_EQ(write_json_tree(sig),
            R"({"accountId":"a1","body":"--\nMe","createdAt":1700000000,"id":"s1","isDefault":true,"name":"Work"})");

  // Seven members are set and the others show the defaults a new account starts with: ssl for
  // imapSecurity, password sign-in, the imap protocol, and pop3 settings that leave mail on the
  // server with no day limit.
  Account acc;
  acc.id = "a";
  acc.email = "me@x.org";
  acc.imapHost = "imap.x.org";
  // The highest port number; a value passed through a signed 16-bit type would come out as -1.
  acc.imapPort = 65535;
  acc.smtpHost = "smtp.x.org";
  acc.smtpPort = 465;
  // Chosen to differ from the ssl that imapSecurity keeps, so a writer that used one setting for
  // both would be noticed.
  acc.smtpSecurity = Security::Starttls;
  // The pop3 group is written even though the account's protocol is imap, and its unset
  // deleteAfterDays is null inside it.
  EXPECT_EQ(write_json(acc),
            R"({"id":"a","email":"me@x.org","displayName":null,"imapHost":"imap.x.org","imapPort":65535,"imapSecurity":"ssl","smtpHost":"smtp.x.org","smtpPort":465,"smtpSecurity":"starttls","color":null,"createdAt":0,"allowInvalidCerts":false,"authMethod":"password","provider":null,"protocol":"imap","pop3":{"leaveOnServer":true,"deleteAfterDays":null}})");
  // Sorting reaches into nested objects too: in pop3, deleteAfterDays now comes before
  // leaveOnServer, the reverse of the declared order above.
  EXPECT_EQ(write_json_tree(acc),
            R"({"allowInvalidCerts":false,"authMethod":"password","color":null,"createdAt":0,"displayName":null,"email":"me@x.org","id":"a","imapHost":"imap.x.org","imapPort":65535,"imapSecurity":"ssl","pop3":{"deleteAfterDays":null,"leaveOnServer":true},"protocol":"imap","provider":null,"smtpHost":"smtp.x.org","smtpPort":465,"smtpSecurity":"starttls"})");

  // The two numbers are unread and total, in that order; they differ so that an exchange would
  // show.
  Folder f{"INBOX", "Inbox", 1, 2, FolderRole::Inbox, true};
  // selectable is written although true is what a reader assumes when it is missing, so this
  // default is not left out.
  EXPECT_EQ(write_json_tree(f), R"({"displayName":"Inbox","name":"INBOX","role":"inbox","selectable":true,"total":2,"unread":1})");
}

// A row has two groups of members. The basic ones are there even when unset, as null or false; the
// trailing ones, such as labels, threadSize, answered and expires, appear only once they hold
// something.
TEST(MailRecordsWrite, ListRowLeavesOutTrailingMembers) {
  MailListItem row;
  row.uid = 5;
  row.folder = "INBOX";
  // seen and flagged are false and still written, while answered is equally false and missing, so
  // the rule goes by member and not by value.
  EXPECT_EQ(write_json_tree(row),
            R"({"flagged":false,"folder":"INBOX","fromAddr":null,"fromName":null,"hasAttachments":false,"messageId":null,"receivedAt":null,"seen":false,"snippet":null,"subject":null,"uid":5})");
  // From here on some trailing members are filled and others left alone, to show that each is
  // decided separately.
  row.labels = {"l1"};
  // A thread size of 1 counts as a value: the member is left out when unset, not when the thread
  // holds a single message.
  row.threadSize = 1;
  row.answered = true;
  // A negative value must be kept as well; a test for greater than zero in the writer would drop
  // it.
  row.expires = -1;
  // Converts to a tree without turning it into text, so that single members can be checked. The
  // tree is const, and looking up a missing key in a const tree is not allowed, so absence is
  // asked with contains.
  const auto j = to_json_value(row);
  EXPECT_EQ(j["labels"], Json::array({"l1"}));
  EXPECT_EQ(j["threadSize"], 1);
  EXPECT_TRUE(j["answered"].get<bool>());
  // forwarded and references were not touched and stay out, although their neighbours are now
  // present.
  EXPECT_FALSE(j.contains("forwarded"));
  EXPECT_FALSE(j.contains("references"));
  EXPECT_EQ(j["expires"], -1);
}

// In contrast to the list row, a detail keeps its empty lists and its meta and security objects,
// so code that uses it can go into them without first asking whether they exist. Only calendar and
// reaction are checked as missing.
TEST(MailRecordsWrite, DetailKeepsListsMetaAndSecurity) {
  // Apart from the folder everything stays at its default, which makes the checks below a
  // description of an empty detail.
  MailDetail d;
  d.folder = "INBOX";
  const auto j = to_json_value(d);
  EXPECT_FALSE(j.contains("calendar"));
  EXPECT_FALSE(j.contains("reaction"));
  // meta is present but has nothing to say, so it is an empty object: the member itself is kept
  // while the members inside it are left out.
  EXPECT_EQ(write_value(j["meta"]), "{}");
  // security follows the other rule and names its three members as null, here in the sorted order
  // of the tree.
  EXPECT_EQ(write_value(j["security"]), R"({"autocrypt":null,"encryption":null,"signature":null})");
  // An empty list must be [] and neither null nor missing. The name is printed on a mismatch,
  // since the four checks share one line.
  for (const char* k : {"references", "to", "cc", "attachments"}) EXPECT_EQ(j[k], Json::array()) << k;
  // The inner braces make a list with one emoji, and the second value is the target.
  d.reaction = MessageReaction{{"👍"}, std::nullopt};
  // The detail is converted again because j was built before the reaction was set and does not
  // follow later changes. Inside a reaction that is present, an unset target is null and not left
  // out.
  EXPECT_EQ(write_value(to_json_value(d)["reaction"]), R"({"emoji":["👍"],"target":null})");
}

}  // namespace
}  // namespace kelv::core::records
