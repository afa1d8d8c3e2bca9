// The small rules that travel with the records: blind-copy selection, folder
// order, conversation preferences, event payloads, the bridge status cell,
// conversation pages, launch actions and the mail clients' errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/records/bcc.h"
#include "core/records/client_errors.h"
#include "core/records/events.h"
#include "core/records/folder_order.h"
#include "core/records/launch.h"
#include "core/records/outcomes.h"
#include "record_case.h"
#include "support/event_recorder.h"

namespace kelv::core::records {
namespace {

// Addresses are compared in normalised form, while the result keeps the text as it was entered. A
// blind-copy entry drops out when its address is in to or cc, or came earlier in bcc.
TEST(Bcc, Selection) {
  using V = std::vector<std::string>;
  // Rows read to, cc, bcc, expected. In "empty forms" the three entries all normalise to the empty
  // address, so only the first stays; with "<>" in to, that empty address is already taken and
  // none stays.
  struct Case {
    const char* what;
    V to, cc, bcc, expected;
  } cases[] = {
      {"bcc equal to a capitalised to", {"ALICE@X.ORG"}, {}, {"alice@x.org", "bob@x.org"}, {"bob@x.org"}},
      {"cc drops too", {}, {"Bob <bob@x.org>"}, {"BOB@x.org"}, {}},
      {"display names around the same address", {"A <a@x>"}, {}, {"B <A@X>", "a@x"}, {}},
      {"non-ASCII letters are not folded", {"\xC3\x89va@x"}, {}, {"\xC3\xA9va@x"}, {"\xC3\xA9va@x"}},
      {"blanks around make no difference", {" a@x\t"}, {}, {"\xC2\xA0" "a@x", "a @x"}, {"a @x"}},
      {"first of equal bcc entries kept with its own text", {}, {}, {"Me <me@x>", "me@x", "ME@X"}, {"Me <me@x>"}},
      {"two bracketed addresses give the second", {"b@x"}, {}, {"<a@x> <b@x>"}, {}},
      {"unclosed bracket kept whole", {"a@x"}, {}, {"<a@x"}, {"<a@x"}},
      {"empty forms", {}, {}, {"", "  ", "Name <>"}, {""}},
      {"empty form in to drops them all", {"<>"}, {}, {"", " "}, {}},
      {"comments are not understood", {"a@x"}, {}, {"a@x (home)"}, {"a@x (home)"}},
      {"no bcc", {"a@x"}, {}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(select_bcc_recipients(c.to, c.cc, c.bcc), c.expected) << c.what;
  // The address inside the brackets wins over the display name, then blanks are trimmed and ASCII
  // letters lowered.
  EXPECT_EQ(normalize_email_address("  Name <Me@Example.ORG> "), "me@example.org");
  // Blanks outside ASCII, here an ideographic space and a line separator, are trimmed at both ends
  // too.
  EXPECT_EQ(normalize_email_address("\xE3\x80\x80x@y\xE2\x80\xA8"), "x@y");
}

// The roles give Inbox, Sent, Trash ahead of the other folders, which follow by name without
// regard to case: "A" comes before "b". The two spellings of "factures" keep their input order.
TEST(FolderOrder, RolesThenNames) {
  std::vector<Folder> folders{{"t", "Trash", 0, 0, FolderRole::Trash, true},   {"i", "Inbox", 0, 0, FolderRole::Inbox, true},
                              {"b", "b", 0, 0, FolderRole::Other, true},       {"a", "A", 0, 0, FolderRole::Other, true},
                              {"s", "Sent", 0, 0, FolderRole::Sent, true},     {"f1", "Factures", 0, 0, FolderRole::Other, true},
                              {"f2", "factures", 0, 0, FolderRole::Other, true}};
  std::stable_sort(folders.begin(), folders.end(), folder_order_less);
  std::string order;
  // The first field of a folder is its name, so the short labels identify the rows. The blank
  // after the last one explains the trailing space expected below.
  for (const auto& f : folders) order += f.name + " ";
  EXPECT_EQ(order, "i s t a b f1 f2 ");
}

// Both preferences default to true. A false "conversations" counts unless "conversationsChosen" is
// false, and it must be a real boolean: the text "false" changes nothing. Only the exact word
// "messages" turns the second one off, and a value that is not an object gives the defaults.
TEST(ConversationPrefs, Decisions) {
  struct Case {
    const char* prefs;
    ConversationPrefs expected;
  } cases[] = {
      {"{}", {true, true}},
      {R"({"conversations":false})", {false, true}},
      {R"({"conversations":false,"conversationsChosen":false})", {true, true}},
      {R"({"conversations":false,"conversationsChosen":true})", {false, true}},
      {R"({"conversationsChosen":true})", {true, true}},
      {R"({"conversations":"false"})", {true, true}},
      {R"({"unreadCount":"messages"})", {true, false}},
      {R"({"unreadCount":"Messages"})", {true, true}},
      {"[1]", {true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(conversation_prefs(Json::parse(c.prefs)), c.expected) << c.prefs;
  auto prefs = Json::parse(R"({"mutedThreads":["a"],"mutedSince":{"a":1,"b":2}})");
  // Edits the tree in place: "b" is not among the muted threads, so its start time goes, while "a"
  // keeps its own.
  prune_muted_since(prefs);
  EXPECT_EQ(write_value(prefs), R"({"mutedSince":{"a":1},"mutedThreads":["a"]})");
}

using Recorder = test::EventRecorder;

// Payloads written through a value tree have their members sorted by name, whatever order the
// record declares. The expected texts here depend on that.
TEST(Events, PayloadsInNameOrder) {
  EXPECT_EQ(write_json_tree(LiveEndedEvent{"acc", "INBOX", LiveEndReason::Max}), R"({"accountId":"acc","folder":"INBOX","reason":"max"})");
  // Only ASCII letters are lowered in the address, so the accented capital stays as it is.
  EXPECT_EQ(write_json_tree(ListCommandEvent{"l", "subscribe", list_command_email("ÉVA@X.ORG"), "ok"}),
            R"({"action":"subscribe","email":"Éva@x.org","listName":"l","result":"ok"})");
  // A "result" that is not a string, such as 5, counts as "ok". When an error text is given, it is
  // reported after "error: ".
  EXPECT_EQ(list_command_result(std::nullopt, Json::parse(R"({"result":5})")), "ok");
  EXPECT_EQ(list_command_result(std::nullopt, Json::parse(R"({"result":"queued"})")), "queued");
  EXPECT_EQ(list_command_result(std::string("timeout"), Json::object()), "error: timeout");
  // The error text is kept only in the "error" phase: with "done" the same argument is written as
  // null.
  EXPECT_EQ(write_json_tree(download_final("a", "done", std::string("ignored"))),
            R"({"accountId":"a","done":0,"error":null,"folder":"","folderCount":0,"folderIndex":0,"phase":"done","total":0})");
  EXPECT_EQ(to_json_value(download_final("a", "error", std::string("IMAP: connection lost")))["error"], "IMAP: connection lost");
  NewsletterJob job;
  // A large body makes its absence visible: the exact comparison below fails if the body reaches
  // the JSON.
  job.body_text = std::string(100000, 'x');
  EXPECT_EQ(write_value(newsletter_job_to_json(job)),
            R"({"accountId":"","createdAt":0,"error":null,"failed":0,"id":"","listId":"","listName":"","sent":0,"status":"","subject":"","total":0,"updatedAt":0})");
  // The mailings a page lists: an array in the jobs' own order, each element
  // the job's full form (error null, counters as integers, no body).
  EXPECT_EQ(write_value(newsletter_jobs_to_json({})), "[]");
  NewsletterJob older;
  older.id = "old";
  older.status = "paused";
  // A negative total has to come out as -1, which shows that the counters are written as signed
  // numbers.
  older.total = -1;
  older.error = "SMTP: refus";
  const Json list = newsletter_jobs_to_json({job, older});
  // Ends the test on a wrong size, since the element reads below need both entries.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], newsletter_job_to_json(job));
  EXPECT_EQ(write_value(list[1]),
            R"({"accountId":"","createdAt":0,"error":"SMTP: refus","failed":0,"id":"old","listId":"","listName":"","sent":0,"status":"paused","subject":"","total":-1,"updatedAt":0})");
  EXPECT_EQ(write_json_tree(ServerRefusedPayload{"é", "ü@x", true, "m"}),
            R"({"accountId":"é","certificate":true,"email":"ü@x","message":"m"})");
}

// The payloads as the dispatcher receives them: each event under its name,
// its members in the order the record declares them, the order each
// event's receivers are told.
TEST(Events, PayloadsAreEmittedInDeclarationOrder) {
  // The recorder is the sink behind the application handle, so each emit call ends up in its
  // events as a pair of name and JSON text.
  auto sink = std::make_shared<Recorder>();
  const auto app = shim::AppHandle::create(sink);
  emit_list_mail_command(app, {"news", "unsubscribe", "eva@x.org", "error: timeout"});
  emit_list_bounce(app, {"news", "gone@x.org"});
  emit_live_ended(app, {"acc", "Work", LiveEndReason::Auth});
  emit_folder_changed(app, {"acc", "Work"});
  // These calls pass the event name themselves, while the dedicated emit functions supply their
  // own.
  emit_record(app, "mail:download", DownloadProgress{"acc", "bodies", "Boîte", 1, 3, 50, 120, std::nullopt});
  emit_record(app, "mail:download", download_final("acc", "error", std::string("IMAP: connection lost")));
  NewsletterJob job;
  job.id = "j1";
  job.accountId = "acc";
  job.status = "sending";
  emit_newsletter_progress(app, job);
  // Compared as one list, so a missing, extra or reordered event fails as well. Unlike the tree
  // form, "phase" comes before "folder" here, because the record itself is written without
  // sorting.
  const std::vector<std::pair<std::string, std::string>> want{
      {"lists:mail_command", R"({"listName":"news","action":"unsubscribe","email":"eva@x.org","result":"error: timeout"})"},
      {"lists:bounce", R"({"listName":"news","email":"gone@x.org"})"},
      {"mail:live_ended", R"({"accountId":"acc","folder":"Work","reason":"auth"})"},
      {"mail:folder_changed", R"({"accountId":"acc","folder":"Work"})"},
      {"mail:download",
       R"({"accountId":"acc","phase":"bodies","folder":"Boîte","folderIndex":1,"folderCount":3,"done":50,"total":120,"error":null})"},
      {"mail:download",
       R"({"accountId":"acc","phase":"error","folder":"","folderIndex":0,"folderCount":0,"done":0,"total":0,"error":"IMAP: connection lost"})"},
      {"newsletter:progress",
       R"({"id":"j1","accountId":"acc","listId":"","listName":"","subject":"","status":"sending","total":0,"sent":0,"failed":0,"error":null,"createdAt":0,"updatedAt":0})"},
  };
  EXPECT_EQ(sink->events, want);
}

// Reading a snapshot emits nothing, while each change emits the whole status. The three calls
// below therefore leave three events, the last one carrying everything set before it.
TEST(Events, BridgeStatusCell) {
  auto sink = std::make_shared<Recorder>();
  const auto app = shim::AppHandle::create(sink);
  auto cell = BridgeStatusCell::create();
  const auto fresh = cell->snapshot();
  EXPECT_EQ(fresh.startedAt, fresh.lastActivity);
  EXPECT_EQ(fresh.state, "waiting_web");
  EXPECT_TRUE(sink->events.empty());
  cell->end(app, "idle");
  // Ending twice is allowed: the later reason replaces "idle" and a second event is still sent.
  cell->end(app, "revoked");
  // Activity after the end moves lastActivity to 42 but does not reopen the bridge; the state
  // stays "ended".
  cell->record_activity(app, 42);
  // Must hold before events[2] is read, so a wrong count ends the test here.
  ASSERT_EQ(sink->events.size(), 3u);
  EXPECT_EQ(sink->events[0].first, "bridge:host");
  const auto last = Json::parse(sink->events[2].second);
  EXPECT_EQ(last["state"], "ended");
  EXPECT_EQ(last["endReason"], "revoked");
  EXPECT_TRUE(last["verification"].is_null());
  EXPECT_EQ(last["lastActivity"], 42);
  // Checks the first 16 characters of the raw text, because the parsed tree would not show the
  // order in which members were written.
  EXPECT_EQ(sink->events[2].second.substr(0, 16), R"({"state":"ended")");  // members in declaration order
  EXPECT_TRUE(last["checkCode"].is_null());
}

TEST(ThreadPages, CopiesPagesAndJson) {
  // Builds a seen message whose single copy has the same folder and uid as the message itself,
  // with no labels.
  auto message = [](std::uint32_t uid, std::string folder) {
    ThreadMessage m;
    m.item.uid = uid;
    m.item.folder = folder;
    m.item.seen = true;
    m.copies.push_back({folder, uid, {}});
    return m;
  };
  auto m = message(1, "INBOX");
  // Adding an unseen, flagged copy turns the seen message unseen and flagged. The message keeps
  // the folder and uid of its first copy, and the new one is appended to the list.
  add_thread_copy(m, {"Archive", 9, {"l1"}}, false, true, -60);
  EXPECT_FALSE(m.item.seen);
  EXPECT_TRUE(m.item.flagged);
  EXPECT_EQ(m.tz_offset, -60);
  // Labels are written only for a copy that has them, whereas the message's own absent fields
  // appear as null.
  EXPECT_EQ(write_value(thread_message_to_json(m)),
            R"({"copies":[{"folder":"INBOX","uid":1},{"folder":"Archive","labels":["l1"],"uid":9}],"flagged":true,"folder":"INBOX","fromAddr":null,"fromName":null,"hasAttachments":false,"messageId":null,"receivedAt":null,"seen":false,"snippet":null,"subject":null,"tzOffset":-60,"uid":1})");
  std::vector<ThreadMessage> all{message(1, "A"), message(2, "A"), message(3, "A"), message(4, "A")};
  auto page = cut_thread_page(all, std::nullopt, 10);
  EXPECT_EQ(page.earlier, 0u);
  EXPECT_EQ(page.messages.size(), 4u);
  // The pair marks where the page must stop: before uid 4 there are 1, 2 and 3, the last two of
  // them form the page, and one earlier message remains. The same list serves several cuts, so
  // cutting must leave it unchanged.
  page = cut_thread_page(all, std::make_pair(std::string("A"), 4u), 2);
  EXPECT_EQ(page.earlier, 1u);
  EXPECT_EQ(page.messages.front().item.uid, 2u);
  // A limit of 0 still gives one message.
  EXPECT_EQ(cut_thread_page(all, std::nullopt, 0).messages.size(), 1u);
  EXPECT_EQ(write_value(thread_page_to_json(ThreadPage{})), R"({"earlier":0,"messages":[]})");
}

TEST(Reports, PreviewAndSmartStatus) {
  // The count is separate from the samples: seven matches, two of them shown. A sample with empty
  // texts is kept as a pair of empty strings.
  RulePreview p{7, {{"Alice", "Hi"}, {"", ""}}};
  const auto j = rule_preview_to_json(p);
  EXPECT_EQ(write_value(j), R"({"count":7,"samples":[["Alice","Hi"],["",""]]})");
  EXPECT_EQ(preview_count_of(j), 7);
  EXPECT_EQ(preview_samples_of(j).size(), 2u);
  // The readers do not convert or fail on a wrong type: a count given as text reads as 0, and
  // samples given as an object read as an empty list.
  EXPECT_EQ(preview_count_of(Json::parse(R"({"count":"7"})")), 0);
  EXPECT_TRUE(preview_samples_of(Json::parse(R"({"samples":{}})")).empty());
  // A rule needs a condition that can select something. A subject condition with empty text does
  // not qualify, but "attachment" needs no text.
  EXPECT_FALSE(rule_previewable({}));
  EXPECT_FALSE(rule_previewable({{"subject", ""}}));
  EXPECT_TRUE(rule_previewable({{"attachment", ""}}));
  // "On" does not enable sorting, an absent value means no model is installed, and statistics that
  // do not parse become null instead of an error.
  SmartStatus s{smart_enabled(std::string("On")), smart_model_installed(std::nullopt), 3, 4, smart_stats(std::string("{bad"))};
  EXPECT_EQ(write_json_tree(s), R"({"enabled":false,"installed":false,"pending":4,"stats":null,"vectors":3})");
  EXPECT_FALSE(smart_sorting_active(to_json_value(s)));
  EXPECT_TRUE(smart_sorting_active(Json::parse(R"({"enabled":true,"installed":true})")));
  // The reply keeps the order of the vector and uses the stored names, which differ from the
  // enumerator names: Formatting is "html".
  EXPECT_EQ(write_value(reply_value(std::vector<DraftExtra>{DraftExtra::Formatting, DraftExtra::BccRecipients})), R"(["html","bcc"])");
  EXPECT_EQ(write_value(reply_value(std::vector<Folder>{})), "[]");
  EXPECT_EQ(write_json(SentCopyOutcome::ProviderSaves), R"("providerSaves")");
  EXPECT_EQ(write_json(DraftCopyOutcome::NoFolder), R"("noFolder")");
}

TEST(Launch, ReadAndWrite) {
  using testing::from_text;
  // Reads a list and writes it back, so one string shows either the normalised form or the reading
  // error. The written result is used unchecked, which requires inputs whose texts can be written.
  auto read = [](std::string_view s) {
    auto r = read_json<std::vector<Launch>>(s);
    return r ? *json_write_launch_list(*r) : "err " + r.error().text();
  };
  // An unknown member such as "x" is skipped and does not come back in the output.
  EXPECT_EQ(read(R"([{"Mailto":{"to":["a@b"],"subject":"s","x":1}},{"Eml":"/tmp/m.eml"}])"),
            R"([{"Mailto":{"to":["a@b"],"subject":"s"}},{"Eml":"/tmp/m.eml"}])");
  // The fields may also come as an array in declared order; writing always returns to the named
  // form.
  EXPECT_EQ(read(R"([{"Mailto":[["a"],"s"]}])"), R"([{"Mailto":{"to":["a"],"subject":"s"}}])");
  // The position is that of the last character read: column 20 is the brace closing the inner
  // object, where the missing field becomes certain.
  EXPECT_EQ(read(R"([{"Mailto":{"to":[]}}])"), "err missing field `subject` at line 1 column 20");
  EXPECT_EQ(read(R"([{"Mailto":["a","s"]}])"), "err invalid type: string \"a\", expected a sequence at line 1 column 15");
  EXPECT_EQ(read(R"([{"Mailto":[[]]}])"),
            "err invalid length 1, expected struct variant Launch::Mailto with 2 elements at line 1 column 15");
  EXPECT_EQ(read(R"([{"Web":1}])"), "err unknown variant `Web`, expected `Mailto` or `Eml` at line 1 column 7");
  // Column 0 means the type was refused before any character was consumed.
  EXPECT_EQ(read(R"({"Eml":"x"})"), "err invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(read(R"(["Eml"])"), "err invalid type: unit variant, expected newtype variant at line 1 column 7");
  // A tree holds no source positions, so the same kind of error comes without line and column.
  auto tree = read_json_value<std::vector<Launch>>(Json::parse(R"(["Mailto"])"));
  EXPECT_EQ(tree.error().text(), "invalid type: unit variant, expected struct variant");
  Launch bad;
  bad.kind = Launch::Kind::Eml;
  // The byte 0xFF cannot occur in UTF-8, so writing this path must return an error rather than
  // JSON.
  bad.path = "\xFF.eml";
  EXPECT_EQ(json_write_launch_list({bad}).error(), "path contains invalid UTF-8 characters");
}

// An empty detail leaves no dangling colon after "connection lost". Likewise an SMTP code of 0 and
// an absent text add nothing, while 550 appears in parentheses before the server's text.
TEST(ClientErrors, Texts) {
  EXPECT_EQ(imap_error(ImapFailure::No, "[AUTHENTICATIONFAILED] nope").text(), "IMAP: no response: [AUTHENTICATIONFAILED] nope");
  EXPECT_EQ(imap_error(ImapFailure::ConnectionLost, "").text(), "IMAP: connection lost");
  EXPECT_EQ(smtp_error({SmtpFailure::Kind::Permanent, 550, std::string("mailbox unavailable")}).text(),
            "SMTP: permanent error (550): mailbox unavailable");
  EXPECT_EQ(smtp_error({SmtpFailure::Kind::Tls, 0, std::nullopt}).text(), "SMTP: tls error");
}

}  // namespace
}  // namespace kelv::core::records
