// The invitation card's and the receipts' handlers in the reader against a
// private Dovecot and the SMTP sink: an answer leaves as a REPLY with the
// chosen participation status (an unknown button sends nothing), the
// buttons come back whatever the outcome, a read receipt goes out as a
// disposition notification, and the composer's event form sends a
// REQUEST; what left is read back with Python's email and icalendar.

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/composer/composer_handlers.h"
#include "app/invitations/invitation_handlers.h"
#include "app/receipts/receipt_handlers.h"
#include "app/reader/reader_fixture.h"
#include "app/state/ui_state.h"
#include "app/texts/composer_status.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/local_prefs.h"
#include "support/env_guard.h"
#include "support/log_capture.h"
#include "support/script_peer.h"

namespace kelv::test::invitations {
namespace {

namespace fs = std::filesystem;
using test::DovecotServer;

// Wraps an argument in single quotes for the shell that runs the doveadm and Python commands, so
// spaces in a path survive. Nothing inside is escaped: the argument itself must hold no single
// quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The sample invitation: Alice organises, `to` has yet to answer and Bob has accepted, which is
// where the tally "1 accepted" comes from. Several tests splice lines in by searching for the
// exact text "SUMMARY:Revue\r\n", "<inv1@" or the whole From line. Changing one of those makes
// find() return npos, and replace() then throws std::out_of_range.
std::string invitation_mail(const std::string& to) {
  return "From: Alice Martin <alice@example.org>\r\n"
         "To: " + to + "\r\n"
         "Subject: Invitation: Revue\r\n"
         "Message-ID: <inv1@example.org>\r\n"
         "Date: Mon, 03 Mar 2025 09:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/calendar; charset=utf-8; method=REQUEST\r\n"
         "\r\n"
         "BEGIN:VCALENDAR\r\n"
         "VERSION:2.0\r\n"
         "PRODID:-//Test//Test//EN\r\n"
         "METHOD:REQUEST\r\n"
         "BEGIN:VEVENT\r\n"
         "UID:evt-revue-1\r\n"
         "DTSTAMP:20250303T090000Z\r\n"
         "SEQUENCE:0\r\n"
         "DTSTART:20250310T080000Z\r\n"
         "DTEND:20250310T090000Z\r\n"
         "SUMMARY:Revue\r\n"
         "ORGANIZER;CN=Alice Martin:mailto:alice@example.org\r\n"
         "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:" + to + "\r\n"
         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:bob@example.org\r\n"
         "END:VEVENT\r\n"
         "END:VCALENDAR\r\n";
}

// An event the user organises, as his own copy holds it.
std::string own_event_mail(const std::string& me) {
  return "From: " + me + "\r\n"
         "To: bob@example.org, carol@example.org\r\n"
         "Subject: Invitation: Atelier\r\n"
         "Message-ID: <own1@example.org>\r\n"
         "Date: Mon, 03 Mar 2025 09:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/calendar; charset=utf-8; method=REQUEST\r\n"
         "\r\n"
         "BEGIN:VCALENDAR\r\n"
         "VERSION:2.0\r\n"
         "PRODID:-//Test//Test//EN\r\n"
         "METHOD:REQUEST\r\n"
         "BEGIN:VEVENT\r\n"
         "UID:evt-own-1\r\n"
         "DTSTAMP:20250303T090000Z\r\n"
         "SEQUENCE:2\r\n"
         "DTSTART:20250312T130000Z\r\n"
         "DTEND:20250312T140000Z\r\n"
         "SUMMARY:Atelier\r\n"
         "ORGANIZER:mailto:" + me + "\r\n"
         "ATTENDEE;CN=Bob Durand;PARTSTAT=ACCEPTED:mailto:bob@example.org\r\n"
         "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:carol@example.org\r\n"
         "END:VEVENT\r\n"
         "END:VCALENDAR\r\n";
}

// A plain message whose Disposition-Notification-To header is what makes the reader offer a
// receipt. Its Message-ID is looked for again in what leaves: as Original-Message-ID in the
// receipt and in In-Reply-To of a reaction, since the reaction test opens this same mail.
std::string receipt_request_mail(const std::string& to) {
  return "From: Bob Durand <bob@example.org>\r\n"
         "To: " + to + "\r\n"
         "Subject: Compte rendu\r\n"
         "Message-ID: <cr1@example.org>\r\n"
         "Disposition-Notification-To: Bob Durand <bob@example.org>\r\n"
         "Date: Mon, 03 Mar 2025 09:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Voici le compte rendu.\r\n";
}

// An attendee's answer to the user's event: his reply, or a new time he
// proposes.
std::string attendee_answer_mail(const std::string& me, const std::string& method, int n) {
  // Answers the event of own_event_mail, with the same UID and SEQUENCE 2. COUNTER moves it one
  // day, from 12 to 13 March at 13:00 UTC, with a TENTATIVE attendee; another method keeps the
  // hours and says ACCEPTED. `n` goes into the Message-ID so that two answers in one mailbox stay
  // distinct.
  return "From: Bob Durand <bob@example.org>\r\n"
         "To: " + me + "\r\n"
         "Subject: Atelier (" + method + ")\r\n"
         "Message-ID: <answer" + std::to_string(n) + "@example.org>\r\n"
         "Date: Tue, 04 Mar 2025 09:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/calendar; charset=utf-8; method=" + method + "\r\n"
         "\r\n"
         "BEGIN:VCALENDAR\r\n"
         "VERSION:2.0\r\n"
         "PRODID:-//Test//Test//EN\r\n"
         "METHOD:" + method + "\r\n"
         "BEGIN:VEVENT\r\n"
         "UID:evt-own-1\r\n"
         "DTSTAMP:20250304T090000Z\r\n"
         "SEQUENCE:2\r\n"
         "DTSTART:" + (method == "COUNTER" ? "20250313T130000Z" : "20250312T130000Z") + "\r\n"
         "DTEND:" + (method == "COUNTER" ? "20250313T140000Z" : "20250312T140000Z") + "\r\n"
         "SUMMARY:Atelier\r\n"
         "ORGANIZER:mailto:" + me + "\r\n"
         "ATTENDEE;CN=Bob Durand;PARTSTAT=" + (method == "COUNTER" ? "TENTATIVE" : "ACCEPTED") +
         ":mailto:bob@example.org\r\n"
         "END:VEVENT\r\n"
         "END:VCALENDAR\r\n";
}

// A message the user sent with a file, which one recipient's server refused.
std::string sent_with_file(const std::string& me) {
  // The Message-ID has to match the one the resend test stores in its delivery report, or the
  // failure is not tied to this message. The CSV holds CRLF line ends inside its base64, so they
  // survive deliver(), which strips the carriage returns of the mail around it.
  return "From: " + me + "\r\n"
         "To: bob@example.org, dan@example.org\r\n"
         "Subject: Plans du local\r\n"
         "Message-ID: <plans1@example.test>\r\n"
         "Date: Mon, 03 Mar 2025 09:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"mix\"\r\n"
         "\r\n"
         "--mix\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Voici les plans.\r\n"
         "--mix\r\n"
         "Content-Type: application/pdf; name=\"plans.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"plans.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "JVBERi0xLjQKJcOkw7zDtsOfCjEgMCBvYmoKPDwvVHlwZS9DYXRhbG9nPj4KZW5kb2JqCg==\r\n"
         "--mix\r\n"
         "Content-Type: text/csv; name=\"surfaces.csv\"\r\n"
         "Content-Disposition: attachment; filename=\"surfaces.csv\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "bG9jYWw7bTINCnNhbGxlOzQyDQo=\r\n"
         "--mix--\r\n";
}

// The event form opened on the composer and filled with the workshop of
// 30 March 2025 at 09:00; true when the composer is in event mode.
bool fill_event_form(app::ui::Composer& composer) {
  // The call toggles the form, so the composer must not be in event mode yet. event_start_edited()
  // comes after both the date and the time are set, because the end of the event is worked out
  // from the two together.
  composer.event_form_toggled();
  if (!composer.get_event_mode()) return false;
  composer.set_event_title(QStringLiteral("Atelier"));
  composer.set_event_start_date(QStringLiteral("2025-03-30"));
  composer.set_event_start_time(QStringLiteral("09:00"));
  composer.event_start_edited();
  return true;
}

// The fixture joins the reader with the invitation and receipt handlers and replaces what would
// reach the desktop (toasts, the browser, the save dialog) with vectors that record it. A test
// presses a button through the reader global, waits for the row to change, then checks row(0),
// those vectors and the files the sink wrote.
class InvitationPeers : public test::reader::ReaderFixture {
 protected:
  // The order counts: server_account() reads the port from server_, so Dovecot has to be up before
  // the base fixture is set up, and the handlers built at the end need the handle_ and handlers_
  // that the base provides.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    // Without a Dovecot to start, the test is skipped with the reason and not failed. GTEST_SKIP
    // returns from here, but googletest still calls TearDown(), which therefore has to cope with a
    // null server_ and with handlers that were not built.
    if (!server_) GTEST_SKIP() << why;
    // OpenSSL reads this variable for the certificates it accepts. The sink is started with the
    // same certificate file, so one setting covers both IMAP and SMTP. It is set before the base
    // SetUp() so that it is in place for any connection opened from there.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    ReaderFixture::SetUp();
    // A failed ASSERT in the base SetUp() returns from that function alone, not from this one.
    // Without this check the lines below would go on with a reader that was not fully built.
    if (HasFatalFailure()) return;
    out_ = dir_.path() / "sink";
    fs::create_directories(out_);
    {
      // The braces end the mutable borrow of the shared state before the handlers are built, so
      // that none of them meets it still held. The list is cut down to one account, whose address
      // is the one the tests write into the sample mails.
      auto ui = app::state::ui_state().borrow_mut();
      ui->accounts.clear();
      app::state::AccountEntry a;
      a.account_id = test::reader::kAccount;
      a.address = DovecotServer::user;
      ui->accounts.push_back(a);
    }
    // Languages are numbers here: 0 is French, 1 English and 2 German, as the tables of the
    // language tests show. Starting from English is what lets most expectations below be written
    // in it.
    fixture_.globals().language().set_language(1);
    // The null pointer stands in the place of the composer's handlers: a test that needs Send to
    // go through the composer calls use_composer(), which builds this object again with a real
    // one.
    invitations_ = std::make_unique<app::invitations::InvitationHandlers>(
        fixture_.globals().reader(), *handlers_, fixture_.globals().composer(), nullptr, invitation_env());
    invitations_->install(nullptr);
    app::receipts::ReceiptEnvironment renv;
    renv.core.handle = handle_;
    // Receipts stay in English whatever the window's language, while invitation_env() reads the
    // live setting each time it is asked. A receipt notice arrives as a kind with a detail and is
    // turned into text here, so toasts_ holds plain sentences from both handlers.
    renv.language = [] { return 1; };
    renv.toast = [this](app::texts::NoticeKind kind, const std::string& detail) {
      toasts_.push_back(app::texts::status_message_text(app::texts::Lang::En, static_cast<int>(kind), detail, "", {}));
    };
    receipts_ = std::make_unique<app::receipts::ReceiptHandlers>(fixture_.globals().reader(), *handlers_, renv);
    receipts_->install();
  }
  // Builds a fresh environment on each call, as the handlers are created more than once in some
  // tests. Its functions capture the fixture itself, so they are good as long as the fixture
  // lives; TearDown() destroys the handlers that hold them first.
  app::invitations::InvitationEnvironment invitation_env() {
    app::invitations::InvitationEnvironment env;
    env.handle = handle_;
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    env.toast = [this](const std::string& text) { toasts_.push_back(text); };
    env.open_external = [this](const QString& url) { opened_.push_back(url.toStdString()); };
    // Plays a user who accepts at once: the proposed name and the filter are recorded, then `done`
    // is called before this function returns, on the same thread. With chosen_path_ empty the
    // answer is chosen.ics in the test folder; a test sets the path to make the write fail.
    env.save_dialog = [this](const std::string& name, const std::optional<app::attachments::FileFilter>& filter,
                             std::function<void(app::attachments::SaveChoice)> done) {
      proposed_.push_back(name);
      filters_.push_back(filter);
      app::attachments::SaveChoice c;
      c.kind = app::attachments::SaveChoice::Kind::Chosen;
      c.path = chosen_path_.empty() ? (dir_.path() / "chosen.ics").string() : chosen_path_;
      done(c);
    };
    return env;
  }
  // The composer's own handlers behind the event form, as the program
  // installs them: Send goes through the composer to the form's send.
  app::composer::ComposerHandlers& use_composer() {
    app::composer::ComposerEnvironment cenv;
    cenv.core.handle = handle_;
    // Captured by value in the two functions below, since they are kept by the handlers long after
    // this local is gone.
    const app::composer::Identity me{test::reader::kAccount, DovecotServer::user};
    cenv.identities = [me] { return std::vector<app::composer::Identity>{me}; };
    cenv.current_identity = [me] { return me; };
    cenv.language = [] { return 1; };
    // The old handlers are destroyed before anything new is built. Plain assignment would create
    // the new object while the old one still lived on the same reader and composer.
    invitations_.reset();
    writer_ = std::make_unique<app::composer::ComposerHandlers>(fixture_.globals().composer(), std::move(cenv));
    writer_->install_composer_callbacks(nullptr);
    // Built after writer_, because it keeps a raw pointer to it. For the same reason writer_ must
    // not be replaced or reset while these handlers exist.
    invitations_ = std::make_unique<app::invitations::InvitationHandlers>(
        fixture_.globals().reader(), *handlers_, fixture_.globals().composer(), writer_.get(), invitation_env());
    invitations_->install(nullptr);
    return *writer_;
  }
  // Destroys users before what they use: the invitation handlers point at writer_, and all three
  // refer to the reader's handlers_, which belong to the base fixture. The base TearDown() runs
  // only if its SetUp() did, which server_ tells. The sink goes last, so it outlives whatever
  // could still be talking to it.
  void TearDown() override {
    invitations_.reset();
    writer_.reset();
    receipts_.reset();
    if (server_) ReaderFixture::TearDown();
    sink_.reset();
  }
  test::reader::ServerAccount server_account() override {
    return {"localhost", server_->imaps_port(), DovecotServer::user};
  }

  // The sink (with `extra` options) as the account's SMTP server.
  void start_sink(const std::vector<std::string>& extra = {}) {
    // The sink speaks TLS from the first byte and expects the same user and password as Dovecot. A
    // test may call this again to swap a refusing server for an accepting one: the earlier peer is
    // replaced, while out_ and the files in it stay, so delivered() goes on counting across both.
    std::vector<std::string> argv{"/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", DovecotServer::user,
                                  "--password", DovecotServer::password, "--tls", "implicit", "--cert",
                                  server_->cert_file().string(), "--key", server_->key_file().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sink_ = std::make_unique<test::ScriptPeer>(argv);
    // A port of 0 means the script did not come up. This and the other ASSERT checks leave the
    // helper, not the test that called it, and they need a function that returns void.
    ASSERT_NE(sink_->port(), 0);
    // The stored account is read, changed and written back, so its other settings stay as they
    // were. A second sink gets a port of its own, which is why the row is updated at each start
    // and not once in SetUp().
    auto account = core::storage::account_get(*db_, test::reader::kAccount);
    ASSERT_TRUE(account);
    account->smtpHost = "localhost";
    account->smtpPort = sink_->port();
    ASSERT_TRUE(core::storage::account_update(*db_, *account));
  }
  // Stores a message straight into INBOX through doveadm, without SMTP, so it does not add to what
  // delivered() counts. Each test has its own server, and IMAP numbers messages upwards from 1 in
  // a new mailbox: the first delivery is opened as 1, the second as 2.
  void deliver(const std::string& raw) {
    std::string lf;
    // Line ends go in as bare LF; a base64 part keeps the CRLF encoded inside it.
    for (char c : raw)
      if (c != '\r') lf += c;
    const std::string cmd = "doveadm -c " + quoted(server_->config_file().string()) + " save -u " +
                            quoted(DovecotServer::user) + " -m INBOX";
    FILE* p = popen(cmd.c_str(), "w");
    ASSERT_NE(p, nullptr);
    std::fwrite(lf.data(), 1, lf.size(), p);
    // pclose() waits for doveadm to end, so the command is finished when the caller goes on to
    // open the message.
    pclose(p);
  }
  // The sample invitation again, placed at `location` and with a Message-ID
  // of its own, delivered as the `uid`-th message and opened.
  void open_invitation_at(const std::string& location, int uid) {
    std::string mail = invitation_mail(DovecotServer::user);
    const std::string anchor = "SUMMARY:Revue\r\n";
    mail.replace(mail.find(anchor), anchor.size(), anchor + "LOCATION:" + location + "\r\n");
    mail.replace(mail.find("<inv1@"), 6, "<inv" + std::to_string(uid + 1) + "@");
    deliver(mail);
    open(uid, "Invitation: Revue");
  }
  // The sink's files are numbered from 1 without gaps, so counting stops at the first missing one:
  // 1.eml and 2.eml give 2, an empty folder gives 0.
  int delivered() {
    int n = 0;
    while (fs::exists(out_ / (std::to_string(n + 1) + ".eml"))) ++n;
    return n;
  }
  // Reads the n-th message, counted from 1, through a separate parser, so that a mistake shared by
  // the program's own writer and reader would still show. Parsing is told not to throw: output
  // that is not JSON fails the EXPECT and is printed. ASSERT cannot be used here, as the function
  // returns a value.
  nlohmann::json python_reads(int n) {
    const auto out = test::run_capture("/usr/bin/python3 " + quoted(KELV_PY_MAIL_PARTS) + " " +
                                       quoted((out_ / (std::to_string(n) + ".eml")).string()));
    auto parsed = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed;
  }
  // The invitation delivered and opened, its card shown.
  void open_invitation() {
    deliver(invitation_mail(DovecotServer::user));
    open(1, "Invitation: Revue");
    // row_count() is tested first because the row may not exist yet when the wait begins; the
    // other waits on row(0) after an opening follow the same order.
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).has_invitation; })) << "no card";
  }

  // Null when no Dovecot could be started; TearDown() takes that as the sign that the base fixture
  // was not set up either.
  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  // The folder the sink writes into. It is shared by every sink a test starts.
  fs::path out_;
  std::unique_ptr<test::ScriptPeer> sink_;
  // Null until use_composer() is called. The invitation handlers then hold a raw pointer to it, so
  // it has to outlive them.
  std::unique_ptr<app::composer::ComposerHandlers> writer_;
  std::unique_ptr<app::invitations::InvitationHandlers> invitations_;
  std::unique_ptr<app::receipts::ReceiptHandlers> receipts_;
  // Notices of both the invitation and the receipt handlers, in the order they came. Many tests
  // check that it is empty, because what went wrong or went out has to be told on the card or in
  // the composer instead.
  std::vector<std::string> toasts_;
  std::vector<std::string> opened_;
  // The names the save dialog was asked to propose. It grows together with filters_, one entry for
  // each dialog, so its size also tells how many dialogs were opened.
  std::vector<std::string> proposed_;
  std::vector<std::optional<app::attachments::FileFilter>> filters_;
  // Where the save dialog answers; empty: chosen.ics in the test folder.
  std::string chosen_path_;
};

TEST_F(InvitationPeers, AnAnswerLeavesAsAReplyWithItsStatus) {
  start_sink();
  open_invitation();
  EXPECT_EQ(row(0).invitation_kind_label, QStringLiteral("Invitation"));
  EXPECT_TRUE(row(0).invitation_can_answer);
  EXPECT_EQ(row(0).invitation_answer_kind, -1);
  // Set up before the press, so that a line logged early in the send is not missed.
  test::LogCapture logs("invitations", spdlog::level::info);
  // The first number is the row, the second the button: 1 is the "maybe" answer, which has to
  // leave as PARTSTAT=TENTATIVE. The busy flag is checked straight after the call, with no wait,
  // so it must be set before the call returns and not once the send begins.
  fixture_.globals().reader().calendar_reply(0, 1);
  EXPECT_TRUE(row(0).invitation_busy) << "held while the answer is under way";
  ASSERT_TRUE(wait_for([&] { return !row(0).invitation_busy; }, 30000));
  ASSERT_EQ(delivered(), 1);
  const auto mail = python_reads(1);
  ASSERT_EQ(mail["calendars"].size(), 1U) << mail.dump();
  EXPECT_EQ(mail["calendars"][0]["method"], "REPLY");
  const auto attendees = mail["calendars"][0]["events"][0]["attendees"].dump();
  // The status is looked for in the whole dump, and the user's address among the attendees:
  // together they show that the answer speaks for the user and carries the button he pressed.
  EXPECT_NE(mail.dump().find("PARTSTAT=TENTATIVE"), std::string::npos) << mail.dump();
  EXPECT_NE(attendees.find(DovecotServer::user), std::string::npos) << attendees;
  EXPECT_EQ(row(0).invitation_answer_kind, 1);
  EXPECT_EQ(row(0).invitation_own_answer_text, QString::fromUtf8("You replied \u201cmaybe\u201d."));
  EXPECT_FALSE(row(0).invitation_status_failed);
  EXPECT_EQ(row(0).invitation_status_text, QStringLiteral("Answer sent to Alice Martin.")) << "by his name";
  EXPECT_TRUE(logs.wait_for("invitation : r\u00e9ponse envoy\u00e9e \u00e0 l'organisateur"));
}

// The card's texts follow a language switch while the invitation is open:
// its kind and the tally of the attendee who accepted.
TEST_F(InvitationPeers, TheCardFollowsALanguageSwitch) {
  open_invitation();
  // SetUp() leaves the window in English, and the table goes German, French, English, so every
  // step is a real change. "Invitation" is the same word in French and English; between those two
  // the tally tells whether the card followed. Bob is the one acceptance counted.
  const struct {
    int language;
    const char* kind;
    const char* accepted;
  } cases[] = {
      {2, "Einladung", "1 hat zugesagt"},
      {0, "Invitation", "1 a accept\u00e9"},
      {1, "Invitation", "1 accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    settle(100);
    EXPECT_EQ(row(0).invitation_kind_label.toStdString(), c.kind);
    const auto tallies = row(0).invitation_reply_tallies.toList();
    ASSERT_FALSE(tallies.empty());
    EXPECT_EQ(tallies[0].toMap()["text"].toString().toStdString(), c.accepted);
  }
}

// An invitation whose calendar file passes the reader's line limit shows no
// card and, in its place, that the file was too complex to show, with the
// limit, in each language.
TEST_F(InvitationPeers, ACalendarFilePastItsLimitsSaysSoInTheCardsPlace) {
  std::string mail = invitation_mail(DovecotServer::user);
  std::string lines;
  // The filler alone reaches the limit of 200000, and the sixteen lines of the sample calendar
  // take the file past it. The lines are put inside the event, after its summary, so the calendar
  // stays well formed and its length is the reason for the refusal.
  for (int i = 0; i < 200'000; ++i) lines += "X-FILL:1\r\n";
  const std::string anchor = "SUMMARY:Revue\r\n";
  mail.replace(mail.find(anchor), anchor.size(), anchor + lines);
  deliver(mail);
  open(1, "Invitation: Revue");
  // Waits for the refusal text and not for a card, since no card is going to come. The text is
  // then read again in each language without opening the message a second time, so it has to be
  // rebuilt from the kept refusal.
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).calendar_refused_text.isEmpty(); }))
      << "nothing said of the calendar file";
  EXPECT_FALSE(row(0).has_invitation);
  const struct {
    int language;
    const char* text;
  } cases[] = {
      {1, "Calendar file too complex to show (at most 200000 lines)"},
      {0, "Fichier de calendrier trop complexe pour \u00eatre affich\u00e9 (au plus 200000 lignes)"},
      {2, "Kalenderdatei zu komplex zum Anzeigen (h\u00f6chstens 200000 Zeilen)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_.globals().language().set_language(c.language);
    settle(100);
    EXPECT_EQ(row(0).calendar_refused_text.toStdString(), c.text);
  }
}

// Any meeting link offers the call, a web link named by its host; pressing
// it opens only an https link.
TEST_F(InvitationPeers, TheVideoCallOpensOnlyAWebLink) {
  const struct {
    const char* location;
    const char* host;
    const char* opened;  // nullptr: nothing
  } cases[] = {
      {"https://meet.example.org/revue", "meet.example.org", "https://meet.example.org/revue"},
      {"http://meet.example.org/revue", "meet.example.org", nullptr},
      {"https://", "", nullptr},
  };
  int uid = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    open_invitation_at(c.location, ++uid);
    // The wait compares the link itself, not just the presence of a card: from the second case on,
    // row(0) may still show the invitation opened before, which also has one.
    ASSERT_TRUE(wait_for([&] {
      return row_count() > 0 && row(0).has_invitation && row(0).invitation_video_link.toStdString() == c.location;
    })) << row(0).invitation_video_link.toStdString();
    EXPECT_EQ(row(0).invitation_video_host.toStdString(), c.host);
    // Emptied before the press, so that a link opened in an earlier case does not count in this
    // one. The pause after the press gives an unwanted opening time to show up.
    opened_.clear();
    fixture_.globals().reader().calendar_join_call(0);
    settle(100);
    if (c.opened) {
      EXPECT_EQ(opened_, std::vector<std::string>{c.opened});
    } else {
      EXPECT_TRUE(opened_.empty());
    }
  }
}

// A place is offered as a map search and opens the map with the place
// percent-encoded; a place that is or holds a web address is offered
// nothing and opens nothing, nor does a press for a message the reader
// does not hold.
TEST_F(InvitationPeers, TheDirectionsSearchThePlaceOnTheMap) {
  // In the first case the calendar's "\\," is an escaped comma, so the place reads "Salle 3,
  // Bâtiment A+B & co". In the address the comma becomes %2C, a space %20, "+" %2B, "&" %26 and
  // "â" its two UTF-8 bytes %C3%A2. Left bare, "&" would end the query and "+" could be read as a
  // space. The last case hides a web address behind a room name.
  const struct {
    const char* location;  // as the calendar writes it
    bool offered;
    const char* opened;  // nullptr: nothing
  } cases[] = {
      {"Salle 3\\, Bâtiment A+B & co", true,
       "https://www.openstreetmap.org/search?query=Salle%203%2C%20B%C3%A2timent%20A%2BB%20%26%20co"},
      {"https://maps.example.org/salle-3", false, nullptr},
      {"Salle 3\\, https://meet.example.org/salle-3?pwd=42", false, nullptr},
  };
  int uid = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    open_invitation_at(c.location, ++uid);
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).has_invitation; })) << "no card";
    EXPECT_EQ(row(0).invitation_directions, c.offered);
    opened_.clear();
    fixture_.globals().reader().calendar_directions(0);
    settle(100);
    if (c.opened) {
      EXPECT_EQ(opened_, std::vector<std::string>{c.opened});
    } else {
      // The message after << is evaluated only when the check fails, so front() is not called on
      // an empty vector. The toasts_.back() in other checks relies on the same thing.
      EXPECT_TRUE(opened_.empty()) << opened_.front();
    }
  }
  opened_.clear();
  // row_count() is the first index past the rows and -1 lies just before them: both ends of the
  // range are tried.
  fixture_.globals().reader().calendar_directions(row_count());
  fixture_.globals().reader().calendar_directions(-1);
  settle(100);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(InvitationPeers, AnUnknownAnswerSendsNothing) {
  start_sink();
  open_invitation();
  // The card's answers are 0, 1 and 2, so -1 and 3 are the nearest values outside on either side.
  for (int unknown : {-1, 3, 5}) fixture_.globals().reader().calendar_reply(0, unknown);
  // There is no change to wait for when nothing should happen, so the test gives a wrong send a
  // second and a half to reach the sink before it counts.
  settle(1500);
  EXPECT_EQ(delivered(), 0);
  EXPECT_FALSE(row(0).invitation_busy);
  EXPECT_EQ(row(0).invitation_answer_kind, -1);
}

// The card of an event someone else organises cancels nothing, whatever
// the callback asks: no guest is told the event is off in the user's name.
TEST_F(InvitationPeers, AGuestsCardSendsNoCancellation) {
  start_sink();
  open_invitation();
  // Fails early if the card took the user for the organiser, as the checks below would then test
  // another case.
  ASSERT_FALSE(row(0).invitation_is_organizer);
  auto& reader = fixture_.globals().reader();
  // Action 1 opens the question whether to cancel and 2 confirms it; on the organiser's own card
  // the same two calls send a CANCEL. Here both have to be ignored by the handler itself, since
  // the callback is reached without any button being shown.
  reader.calendar_event_action(0, 1);
  reader.calendar_event_action(0, 2);
  settle(1500);
  EXPECT_EQ(delivered(), 0);
  EXPECT_FALSE(row(0).invitation_action_busy);
  EXPECT_TRUE(row(0).invitation_organizer_note.isEmpty());
}

// An invitation the user passed on from his own address is still the
// organizer's event: his card answers it and calls nothing off.
TEST_F(InvitationPeers, AnInvitationSentOnByTheUserStaysTheOrganizersEvent) {
  start_sink();
  std::string mail = invitation_mail("dan@example.org");
  const std::string from = "From: Alice Martin <alice@example.org>\r\n";
  mail.replace(mail.find(from), from.size(), "From: " + std::string(DovecotServer::user) + "\r\n");
  deliver(mail);
  // The request is filled by hand because the sender matters here: fromAddr and own_addresses both
  // hold the user's address, which is what makes the message count as his own.
  app::reader::OpenRequest r;
  r.item.uid = 1;
  r.item.folder = "INBOX";
  r.item.fromAddr = DovecotServer::user;
  r.item.subject = "Invitation: Revue";
  r.account_id = test::reader::kAccount;
  r.own_addresses = {DovecotServer::user};
  handlers_->open(r);
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).has_invitation; })) << "no card";
  // Without this the test would prove nothing: the card must stay a guest's card although the
  // message reads as sent by the user.
  ASSERT_TRUE(row(0).from_me) << "the message reads as the user's own";
  EXPECT_FALSE(row(0).invitation_is_organizer);
  EXPECT_EQ(row(0).invitation_kind_label, QStringLiteral("Invitation"));
  EXPECT_TRUE(row(0).invitation_can_answer);
  // The sample lists Dan and Bob as guests, not the user, yet the card still offers him an answer
  // and says that he has given none.
  EXPECT_EQ(row(0).invitation_own_answer_text, QStringLiteral("You haven't replied yet."));
  fixture_.globals().reader().calendar_event_action(0, 2);
  settle(1500);
  EXPECT_EQ(delivered(), 0) << "no cancellation of someone else's event";
}

// The card's buttons act only on the interface's thread.
TEST_F(InvitationPeers, AnAnswerFromAnotherThreadSendsNothing) {
  start_sink();
  open_invitation();
  // Answer 0 is a valid one, so the thread is the only reason for it to be ignored. join() returns
  // once the call is over, and the pause that follows leaves time for anything it might have
  // queued.
  std::thread([&] { fixture_.globals().reader().calendar_reply(0, 0); }).join();
  settle(1500);
  EXPECT_EQ(delivered(), 0);
  EXPECT_FALSE(row(0).invitation_busy);
}

// A refused answer is told on the card's status line in the failure
// colour, beside the buttons that try again, in the card's language; the
// red line under the message's actions keeps what it said of another
// failure, and a new attempt clears only the card's line.
TEST_F(InvitationPeers, AFailedAnswerGivesTheButtonsBack) {
  // The sink refuses the organiser's address, the one recipient an answer has, so the send fails
  // at the server and not in the program's own checks.
  start_sink({"--reject-address", "alice@example.org"});
  open_invitation();
  const QString other_failure = QStringLiteral("Decryption failed");
  // Plants a failure of another kind in the entry, then refreshes the row so that the red line
  // shows it. The later checks on alert_text prove that the card's failure neither replaces nor
  // clears it.
  handlers_->mutable_entries().entry(0).alert_text = other_failure.toStdString();
  handlers_->refresh_row(0);
  fixture_.globals().reader().calendar_reply(0, 0);
  // A different button pressed while the first answer is still under way; it must not start a send
  // of its own.
  fixture_.globals().reader().calendar_reply(0, 2);
  ASSERT_TRUE(wait_for([&] { return !row(0).invitation_busy; }, 30000));
  EXPECT_EQ(delivered(), 0);
  EXPECT_TRUE(row(0).invitation_status_text.startsWith(QStringLiteral("Answer not sent: ")))
      << row(0).invitation_status_text.toStdString();
  // Longer than the prefix alone, so some reason follows it. The wording comes from the exchange
  // with the server and is not pinned down.
  EXPECT_GT(row(0).invitation_status_text.size(), QStringLiteral("Answer not sent: ").size()) << "with the reason";
  EXPECT_TRUE(row(0).invitation_status_failed);
  EXPECT_EQ(row(0).alert_text, other_failure);
  EXPECT_EQ(row(0).invitation_answer_kind, -1) << "the buttons again";
  // A new attempt takes the card's line away; its failure, in German now,
  // brings it back.
  fixture_.globals().language().set_language(2);
  fixture_.globals().reader().calendar_reply(0, 0);
  // Checked right after the press, without a wait: the old line has to be gone when the call
  // returns, before the second refusal can write a new one.
  EXPECT_TRUE(row(0).invitation_status_text.isEmpty()) << row(0).invitation_status_text.toStdString();
  EXPECT_FALSE(row(0).invitation_status_failed);
  ASSERT_TRUE(wait_for([&] { return !row(0).invitation_busy; }, 30000));
  EXPECT_TRUE(row(0).invitation_status_text.startsWith(QStringLiteral("Antwort nicht gesendet: ")))
      << row(0).invitation_status_text.toStdString();
  EXPECT_TRUE(row(0).invitation_status_failed);
  EXPECT_EQ(row(0).alert_text, other_failure);
}

TEST_F(InvitationPeers, AReadReceiptLeavesAsADispositionNotification) {
  start_sink();
  deliver(receipt_request_mail(DovecotServer::user));
  open(1, "Compte rendu");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && !row(0).receipt_request_text.isEmpty(); }));
  EXPECT_EQ(row(0).receipt_request_text.toStdString(), "The sender is asking for a read receipt.");
  // `true` is the user's consent. The state turns to Sending and the question disappears within
  // the call itself, so the same receipt cannot be agreed to twice from the card.
  fixture_.globals().reader().receipt_request_answered(0, true);
  EXPECT_EQ(row(0).receipt_status, app::ui::ReceiptState::Sending);
  EXPECT_TRUE(row(0).receipt_request_text.isEmpty());
  // Waits for the end of the sending state, whichever way it ends, so that a failed send shows up
  // at once in the next check and not as a timeout.
  ASSERT_TRUE(wait_for([&] { return row(0).receipt_status != app::ui::ReceiptState::Sending; }, 30000));
  EXPECT_EQ(row(0).receipt_status, app::ui::ReceiptState::Sent);
  ASSERT_EQ(delivered(), 1);
  const auto mail = python_reads(1);
  EXPECT_NE(mail["headers"]["Content-Type"].get<std::string>().find("multipart/report"), std::string::npos);
  EXPECT_NE(mail["headers"]["Content-Type"].get<std::string>().find("disposition-notification"), std::string::npos);
  EXPECT_TRUE(mail["defects"].empty()) << mail.dump();
  // The notification's own fields are checked in the raw bytes: Original-Message-ID has to name
  // the message that was read, and "displayed" is the disposition reported for it.
  std::ifstream raw(out_ / "1.eml", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("Original-Message-ID: <cr1@example.org>"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("displayed"), std::string::npos) << bytes;
  EXPECT_NE(mail["headers"]["To"].get<std::string>().find("bob@example.org"), std::string::npos);
}

TEST_F(InvitationPeers, TheEventFormSendsARequest) {
  start_sink();
  auto& composer = fixture_.globals().composer();
  fixture_.globals().composer().event_form_toggled();
  ASSERT_TRUE(composer.get_event_mode());
  composer.set_event_title(QStringLiteral("Atelier"));
  // On 30 March 2025 the clocks in the European Union go forward at 01:00 UTC, the very start
  // chosen here. The form's hours are UTC, so the end must read 02:00 and the mail
  // 20250330T010000Z, with no hour gained or lost to the change.
  composer.set_event_start_date(QStringLiteral("2025-03-30"));
  composer.set_event_start_time(QStringLiteral("01:00"));
  composer.event_start_edited();
  EXPECT_EQ(composer.get_event_end_time(), QStringLiteral("02:00")) << "one hour, in UTC";
  composer.set_event_video_link(QStringLiteral("ftp://meet.example.org/a"));
  app::composer::ComposeDraft draft;
  draft.account_id = test::reader::kAccount;
  draft.body = "À tout à l'heure";
  // The call returns true even though nothing leaves: the result does not say that the invitation
  // went out. get_event_problem() does that, with 2 for the link, 3 for a guest that is not an
  // address and 0 once the form is accepted. Each new attempt replaces the code of the one before.
  EXPECT_TRUE(invitations_->send_event_invitation(draft, {"Bob Durand <bob@example.org>"}));
  EXPECT_EQ(composer.get_event_problem(), 2) << "the link is refused before anything leaves";
  composer.set_event_video_link(QStringLiteral("https://meet.example.org/a"));
  EXPECT_TRUE(invitations_->send_event_invitation(draft, {"not an address"}));
  EXPECT_EQ(composer.get_event_problem(), 3);
  EXPECT_TRUE(invitations_->send_event_invitation(draft, {"Bob Durand <bob@example.org>"}));
  EXPECT_EQ(composer.get_event_problem(), 0);
  // The send runs on after the call has returned; the flag falls when it has ended, well or badly,
  // so the count of delivered mails comes after it.
  ASSERT_TRUE(wait_for([&] { return !composer.get_send_in_progress(); }, 30000));
  ASSERT_EQ(delivered(), 1) << (toasts_.empty() ? std::string() : toasts_.back());
  const auto mail = python_reads(1);
  ASSERT_EQ(mail["calendars"].size(), 1U) << mail.dump();
  EXPECT_EQ(mail["calendars"][0]["method"], "REQUEST");
  EXPECT_EQ(mail["calendars"][0]["events"][0]["summary"], "Atelier");
  EXPECT_NE(mail.dump().find("20250330T010000Z"), std::string::npos) << mail.dump();
  ASSERT_FALSE(toasts_.empty());
  EXPECT_EQ(toasts_.back(), "Invitation sent to 1 guest.");
}

// A refused invitation keeps the composer on its form with the reason in
// its own notice line (no toast that goes away); sent again once the guest
// is accepted, it leaves.
TEST_F(InvitationPeers, ARefusedInvitationStaysInTheComposerWithItsReason) {
  start_sink({"--reject-address", "bob@example.org"});
  // The list reads its folders again once an invitation has left, not
  // after a refusal.
  int folder_rereads = 0;
  // Counts the calls made when an invitation has gone out: it must still be 0 after the refusal
  // and exactly 1 after the second attempt.
  invitations_->set_sent_hook([&] { ++folder_rereads; });
  auto& composer = fixture_.globals().composer();
  ASSERT_TRUE(fill_event_form(composer));
  app::composer::ComposeDraft draft;
  draft.account_id = test::reader::kAccount;
  EXPECT_TRUE(invitations_->send_event_invitation(draft, {"Bob Durand <bob@example.org>"}));
  EXPECT_TRUE(composer.get_send_in_progress());
  // The end of the send is awaited, not its success. The reason is then expected in the composer's
  // notice, with toasts_ left empty and the form still open.
  ASSERT_TRUE(wait_for([&] { return !composer.get_send_in_progress(); }, 30000));
  EXPECT_EQ(delivered(), 0);
  EXPECT_EQ(composer.get_composer_notice().kind, app::ui::ComposerNoticeKind::InvitationNotSent);
  EXPECT_FALSE(composer.get_composer_notice().text.isEmpty());
  EXPECT_TRUE(toasts_.empty()) << toasts_.back();
  EXPECT_TRUE(composer.get_event_mode()) << "the form stays for another attempt";
  EXPECT_EQ(folder_rereads, 0);

  // A sink without refusals takes over and its port is written into the account, so the same draft
  // sent again reaches a server that accepts Bob. Nothing in the form is filled in again, which
  // shows that the refusal left it as it was.
  start_sink();
  EXPECT_TRUE(invitations_->send_event_invitation(draft, {"Bob Durand <bob@example.org>"}));
  EXPECT_EQ(composer.get_composer_notice().kind, app::ui::ComposerNoticeKind::None) << "a new attempt clears the reason";
  ASSERT_TRUE(wait_for([&] { return !composer.get_send_in_progress(); }, 30000));
  ASSERT_EQ(delivered(), 1);
  ASSERT_FALSE(toasts_.empty());
  EXPECT_EQ(toasts_.back(), "Invitation sent to 1 guest.");
  EXPECT_EQ(folder_rereads, 1);
}

// Send in the event form of an open composer mails the invitation, closes
// the composer and says on the main window's send line how many guests it
// went to (the notice of the count, for five seconds), as a plain message
// says that it left.
TEST_F(InvitationPeers, ASentInvitationIsToldOnTheSendLineWithItsGuests) {
  start_sink();
  auto& writer = use_composer();
  auto& composer = fixture_.globals().composer();
  // The message is opened before the form: the form belongs to a draft, and Send needs that draft
  // for its account and recipients.
  writer.open_new_message();
  ASSERT_TRUE(writer.draft());
  ASSERT_TRUE(fill_event_form(composer));
  composer.invoke_recipient_text_accepted(0, QStringLiteral("Bob Durand <bob@example.org>"));
  // A recipient typed in the field reaches the draft through the callbacks, so the test waits
  // until it is there. Sent earlier, the invitation would have no guest. draft() is asked again at
  // each turn, as it can be empty.
  ASSERT_TRUE(wait_for([&] { return writer.draft() && writer.draft()->to.size() == 1; }));
  // Goes through the composer's Send callback and from there to the event form's send, unlike the
  // tests that call send_event_invitation() directly.
  composer.invoke_send_clicked();
  EXPECT_TRUE(composer.get_send_in_progress()) << static_cast<int>(composer.get_composer_notice().kind);
  // The send and the Sent copy go through both peers: a loaded machine
  // may need more than the usual half minute.
  ASSERT_TRUE(wait_for([&] { return !composer.get_send_in_progress(); }, 60000));
  ASSERT_EQ(delivered(), 1);
  EXPECT_FALSE(writer.draft()) << "the composer closed";
  ASSERT_TRUE(composer.get_notice_visible());
  // The notice carries a kind and a count, not a sentence; the text is built from the two, which
  // is how one guest gives "1 guest" here and two give "2 guests" in the update test.
  const auto notice = composer.get_notice();
  EXPECT_EQ(notice.kind, app::ui::ComposerNoticeKind::InvitationSent);
  EXPECT_EQ(notice.count, 1);
  EXPECT_EQ(app::texts::send_status_text(app::texts::Lang::En, static_cast<int>(notice.kind), "", "", notice.count),
            "Invitation sent to 1 guest.");
  EXPECT_TRUE(toasts_.empty()) << toasts_.back();
}

TEST_F(InvitationPeers, TheOrganiserCancelsAfterTheQuestionAndRetriesAFailure) {
  // Both guests are refused, so no copy can get through and the cancellation fails as a whole.
  start_sink({"--reject-address", "bob@example.org", "--reject-address", "carol@example.org"});
  deliver(own_event_mail(DovecotServer::user));
  open(1, "Invitation: Atelier");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).has_invitation; })) << "no card";
  EXPECT_TRUE(row(0).invitation_is_organizer);
  EXPECT_FALSE(row(0).invitation_can_answer) << "no answer to one's own event";
  EXPECT_TRUE(row(0).invitation_can_add);
  auto& reader = fixture_.globals().reader();
  // The organiser's actions are 0 to edit the event, 1 to ask whether to cancel, 2 to confirm and
  // 3 to keep the event. Values outside that range must not even open the question.
  for (int unknown : {-1, 4, 9}) reader.calendar_event_action(0, unknown);
  EXPECT_FALSE(row(0).invitation_cancel_prompt_open);
  reader.calendar_event_action(0, 1);
  EXPECT_TRUE(row(0).invitation_cancel_prompt_open);
  reader.calendar_event_action(0, 3);
  EXPECT_FALSE(row(0).invitation_cancel_prompt_open) << "the event is kept";
  reader.calendar_event_action(0, 1);
  // Refused guests fail the send: nothing counts as sent and the failure is
  // said; while it is under way the question stays as it was, its buttons
  // at rest, and no second one starts; its end closes the question and
  // gives the organiser's actions back.
  reader.calendar_event_action(0, 2);
  EXPECT_TRUE(row(0).invitation_action_busy);
  reader.calendar_event_action(0, 3);
  EXPECT_TRUE(row(0).invitation_cancel_prompt_open) << "held while the cancellation is under way";
  // A second confirmation while the first is under way, to be ignored like the action 3 before it.
  reader.calendar_event_action(0, 2);
  ASSERT_TRUE(wait_for([&] { return !row(0).invitation_action_busy; }, 30000));
  EXPECT_EQ(delivered(), 0);
  // Told on the card's status line, not on the red line under the actions.
  EXPECT_TRUE(row(0).invitation_status_text.startsWith(QStringLiteral("Cancellation not sent: ")))
      << row(0).invitation_status_text.toStdString();
  EXPECT_TRUE(row(0).invitation_status_failed);
  EXPECT_TRUE(row(0).alert_text.isEmpty()) << row(0).alert_text.toStdString();
  EXPECT_TRUE(row(0).invitation_organizer_note.isEmpty());
  EXPECT_FALSE(row(0).invitation_cancel_prompt_open);
  EXPECT_FALSE(row(0).invitation_action_busy);

  // The failed cancellation is sent again from the same card, and goes.
  start_sink();
  // The failed attempt closed the question, so it is asked again before it can be confirmed.
  reader.calendar_event_action(0, 1);
  EXPECT_TRUE(row(0).invitation_cancel_prompt_open) << "the question is offered again";
  reader.calendar_event_action(0, 2);
  EXPECT_TRUE(row(0).invitation_action_busy);
  reader.calendar_event_action(0, 2);  // a second press while it is under way sends nothing
  // Ends on success or on failure, since one of the two texts is filled in each case. A refusal
  // then shows its reason in the next check instead of using up the thirty seconds.
  ASSERT_TRUE(wait_for([&] {
    return !row(0).invitation_organizer_note.isEmpty() || !row(0).invitation_status_text.isEmpty();
  }, 30000));
  ASSERT_EQ(delivered(), 1) << row(0).invitation_status_text.toStdString();
  const auto mail = python_reads(1);
  ASSERT_EQ(mail["calendars"].size(), 1U) << mail.dump();
  EXPECT_EQ(mail["calendars"][0]["method"], "CANCEL");
  const auto& event = mail["calendars"][0]["events"][0];
  EXPECT_EQ(event["uid"], "evt-own-1");
  // The event was received with SEQUENCE 2, so the cancellation carries 2 + 1 = 3. Calendars
  // ignore a version older than the one they hold, and the UID must be unchanged for them to find
  // the event at all.
  EXPECT_EQ(event["sequence"], 3) << "past every version the guests hold";
  const auto to = mail["headers"]["To"].get<std::string>();
  EXPECT_NE(to.find("bob@example.org"), std::string::npos) << to;
  EXPECT_NE(to.find("carol@example.org"), std::string::npos) << to;
  EXPECT_EQ(to.find(DovecotServer::user), std::string::npos) << "not to the organiser himself: " << to;
  EXPECT_EQ(row(0).invitation_organizer_note, QStringLiteral("Cancellation sent."));
  EXPECT_TRUE(row(0).invitation_status_text.isEmpty()) << "a cancellation that went out leaves the line empty";
  EXPECT_FALSE(row(0).invitation_status_failed);
  // One that went out is never sent again, and its question stays closed.
  reader.calendar_event_action(0, 1);
  EXPECT_FALSE(row(0).invitation_cancel_prompt_open) << "the question is not asked again once it went out";
  reader.calendar_event_action(0, 2);
  settle(1500);
  EXPECT_EQ(delivered(), 1) << "a cancellation that went out is not sent twice";
  EXPECT_EQ(row(0).invitation_organizer_note, QStringLiteral("Cancellation sent."));
}

// An event whose start cannot be read still opens in the composer, its
// other fields filled and its time left for the organiser to give; no
// cancellation can be built from it, and the card says why.
TEST_F(InvitationPeers, AnEventWithoutAReadableStartOpensWithItsTimeBlank) {
  start_sink();
  auto& writer = use_composer();
  std::string mail = own_event_mail(DovecotServer::user);
  const std::string start = "DTSTART:20250312T130000Z\r\n";
  // 30 February does not exist, so the value has the right shape but names no moment. DTEND is
  // left valid, to show that an end alone is not enough to fill in the times.
  mail.replace(mail.find(start), start.size(), "DTSTART:20250230T130000Z\r\n");
  deliver(mail);
  open(1, "Invitation: Atelier");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).invitation_is_organizer; })) << "no organiser card";
  auto& reader = fixture_.globals().reader();
  auto& form = fixture_.globals().composer();
  reader.calendar_event_action(0, 0);
  // Checked without a wait: the draft must be open when the edit action returns.
  ASSERT_TRUE(writer.draft()) << "the draft opens";
  EXPECT_EQ(writer.draft()->to, (std::vector<std::string>{"Bob Durand <bob@example.org>", "carol@example.org"}));
  EXPECT_TRUE(form.get_event_mode());
  EXPECT_EQ(form.get_event_title(), QStringLiteral("Atelier"));
  EXPECT_EQ(form.get_event_start_date(), QString());
  EXPECT_EQ(form.get_event_start_time(), QString());
  EXPECT_EQ(form.get_event_end_date(), QString());
  // With no start to measure from, the length falls back to one hour, ready for the moment the
  // organiser gives a start.
  EXPECT_EQ(invitations_->event_length(), 3600);

  // The question and its confirmation are followed by the checks at once. The failure comes from
  // building the cancellation, before any connection, so it is on the card when the call returns
  // and the busy flag is already down.
  reader.calendar_event_action(0, 1);
  reader.calendar_event_action(0, 2);
  EXPECT_TRUE(row(0).invitation_status_failed);
  EXPECT_TRUE(row(0).invitation_status_text.startsWith(QStringLiteral("Cancellation not sent: ")))
      << row(0).invitation_status_text.toStdString();
  EXPECT_FALSE(row(0).invitation_action_busy);
  settle(1000);
  EXPECT_EQ(delivered(), 0);
}

TEST_F(InvitationPeers, AReactionLeavesAndShowsUnderTheMessage) {
  start_sink();
  deliver(receipt_request_mail(DovecotServer::user));
  open(1, "Compte rendu");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).can_react; })) << "nothing to react to";
  fixture_.globals().reader().message_react(0, QString::fromUtf8("\u2764\uFE0F"));
  // The same reaction pressed again before the first has left; it must neither send a second mail
  // nor show twice under the message.
  fixture_.globals().reader().message_react(0, QString::fromUtf8("\u2764\uFE0F"));
  ASSERT_TRUE(wait_for([&] { return !row(0).reactions.toList().isEmpty(); }, 30000))
      << (toasts_.empty() ? std::string() : toasts_.back());
  // The reaction is already on the row at this point; the pause leaves time for a second mail to
  // arrive, if one had been started.
  settle(500);
  ASSERT_EQ(delivered(), 1) << "one reaction while the first is under way";
  const auto mail = python_reads(1);
  EXPECT_NE(mail["headers"]["In-Reply-To"].get<std::string>().find("cr1@example.org"), std::string::npos)
      << mail.dump();
  EXPECT_NE(mail["headers"]["To"].get<std::string>().find("bob@example.org"), std::string::npos);
  EXPECT_TRUE(mail["defects"].empty()) << mail.dump();
  const auto shown = row(0).reactions.toList();
  ASSERT_EQ(shown.size(), 1);
  // The label is the emoji, with its variation selector U+FE0F kept, followed by who reacted.
  // "mine" marks it as the user's own.
  EXPECT_EQ(shown[0].toMap().value("label").toString(), QString::fromUtf8("\u2764\uFE0F You"));
  EXPECT_TRUE(shown[0].toMap().value("mine").toBool());
  EXPECT_EQ(toasts_, (std::vector<std::string>{"Reaction sent."}));
}

TEST_F(InvitationPeers, TheOrganiserEditsHisEventAndSendsAnUpdate) {
  start_sink();
  app::composer::ComposerEnvironment cenv;
  cenv.core = app::composer::ComposerCore{handle_, {}, {}, {}};
  cenv.language = [] { return 1; };
  // This composer is a local of the test, not writer_, so TearDown() knows nothing of it. The
  // invitation handlers built below point at it, and the end of the test has to take both apart.
  auto composer = std::make_unique<app::composer::ComposerHandlers>(fixture_.globals().composer(), cenv);
  composer->install_composer_callbacks();
  std::vector<std::string> sent_from;
  // Records the account of each message that left. One entry at the end shows that the update was
  // announced once, although three refused attempts came before it.
  composer->set_sent_hook([&](const std::string& account, bool) { sent_from.push_back(account); });
  invitations_.reset();
  app::invitations::InvitationEnvironment env;
  env.handle = handle_;
  env.language = [] { return 1; };
  env.toast = [this](const std::string& text) { toasts_.push_back(text); };
  invitations_ = std::make_unique<app::invitations::InvitationHandlers>(
      fixture_.globals().reader(), *handlers_, fixture_.globals().composer(), composer.get(), std::move(env));
  invitations_->install(nullptr);

  deliver(own_event_mail(DovecotServer::user));
  open(1, "Invitation: Atelier");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).invitation_is_organizer; })) << "no organiser card";
  auto& form = fixture_.globals().composer();
  fixture_.globals().reader().calendar_event_action(0, 0);
  ASSERT_TRUE(composer->draft());
  EXPECT_EQ(composer->draft()->to,
            (std::vector<std::string>{"Bob Durand <bob@example.org>", "carol@example.org"}))
      << "his guests, not himself";
  EXPECT_TRUE(form.get_event_mode());
  EXPECT_TRUE(form.get_event_is_update()) << "the send offers the update";
  EXPECT_EQ(form.get_event_title(), QStringLiteral("Atelier"));
  // The form opens on the time the event already has, 12 March, and on its length: 13:00 to 14:00
  // UTC gives 3600 seconds.
  EXPECT_EQ(form.get_event_start_date(), QStringLiteral("2025-03-12"));
  EXPECT_EQ(invitations_->event_length(), 3600);

  // What stops the send is said first; nothing leaves.
  auto draft = *composer->draft();
  // The path leads to no file, which does not matter: an invitation with attachments is refused
  // before anything is read. It is a copy of the draft that gets the file, so the composer's own
  // draft stays fit for the attempts below.
  draft.attachments.push_back({"plan.pdf", "application/pdf", "/nowhere/plan.pdf", 10});
  EXPECT_TRUE(invitations_->send_event_invitation(draft, draft.to));
  EXPECT_EQ(form.get_composer_notice().kind, app::ui::ComposerNoticeKind::InvitationAttachments);
  EXPECT_TRUE(invitations_->send_event_invitation(*composer->draft(), {}));
  EXPECT_EQ(form.get_composer_notice().kind, app::ui::ComposerNoticeKind::NoGuest);
  // Blanks alone do not count as a title.
  form.set_event_title(QStringLiteral("  "));
  EXPECT_TRUE(invitations_->send_event_invitation(*composer->draft(), composer->draft()->to));
  EXPECT_EQ(form.get_composer_notice().kind, app::ui::ComposerNoticeKind::EventNoTitle);
  settle(300);
  EXPECT_EQ(delivered(), 0);

  form.set_event_title(QStringLiteral("Atelier déplacé"));
  // The guests come from the draft itself, as the edit action filled them in from the event's
  // attendees.
  EXPECT_TRUE(invitations_->send_event_invitation(*composer->draft(), composer->draft()->to));
  EXPECT_EQ(form.get_composer_notice().kind, app::ui::ComposerNoticeKind::None);
  ASSERT_TRUE(wait_for([&] { return !form.get_send_in_progress(); }, 30000));
  ASSERT_EQ(delivered(), 1) << (toasts_.empty() ? std::string() : toasts_.back());
  const auto mail = python_reads(1);
  ASSERT_EQ(mail["calendars"].size(), 1U) << mail.dump();
  EXPECT_EQ(mail["calendars"][0]["method"], "REQUEST");
  const auto& event = mail["calendars"][0]["events"][0];
  EXPECT_EQ(event["uid"], "evt-own-1") << "the same event";
  // 2 in the event as received, so 3 in the update. With the same UID, the guests' calendars
  // replace the event they have instead of adding another.
  EXPECT_EQ(event["sequence"], 3) << "a newer version than the guests hold";
  EXPECT_EQ(event["summary"], "Atelier déplacé");
  EXPECT_FALSE(form.get_event_is_update()) << "done with the update";
  // An update is told as one, on the send line.
  EXPECT_TRUE(toasts_.empty()) << toasts_.back();
  ASSERT_TRUE(form.get_notice_visible());
  EXPECT_EQ(app::texts::send_status_text(app::texts::Lang::En, static_cast<int>(form.get_notice().kind), "", "",
                                         form.get_notice().count),
            "Update sent to 2 guests.");
  EXPECT_EQ(sent_from, std::vector<std::string>{test::reader::kAccount}) << "the account's folder counts follow the send";
  // In this order, and before the test returns: the handlers hold a raw pointer to the composer,
  // which is destroyed with the locals of this body, earlier than TearDown() would reset them.
  invitations_.reset();
  composer.reset();
}

TEST_F(InvitationPeers, TheEventIsSavedAsACalendarFile) {
  open_invitation();
  EXPECT_TRUE(row(0).invitation_can_add);
  // The index past the entries goes first. Had it opened a dialog, proposed_ would hold two names
  // by the time the valid one has been saved.
  fixture_.globals().reader().calendar_add(4);
  fixture_.globals().reader().calendar_add(0);
  const auto chosen = dir_.path() / "chosen.ics";
  // A file can exist before its content is written, hence the test of its size as well.
  ASSERT_TRUE(wait_for([&] { return fs::exists(chosen) && fs::file_size(chosen) > 0; }, 10000));
  ASSERT_EQ(proposed_.size(), 1U) << "an index past the entries saves nothing";
  // The name proposed is the event's summary with the calendar extension.
  EXPECT_EQ(proposed_[0], "Revue.ics");
  // Calendar files alone are offered, under the dialog's title in the
  // window's language.
  ASSERT_EQ(filters_.size(), 1U);
  EXPECT_EQ(filters_[0], (app::attachments::FileFilter{"iCalendar", {"ics"}, "Save the event"}));
  std::ifstream in(chosen, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file keeps the UID and the METHOD of the invitation as it was received, so it is the same
  // event for the calendar that imports it.
  EXPECT_NE(text.find("BEGIN:VCALENDAR"), std::string::npos) << text;
  EXPECT_NE(text.find("UID:evt-revue-1"), std::string::npos) << text;
  EXPECT_NE(text.find("METHOD:REQUEST"), std::string::npos) << text;
}

// A calendar file that cannot be written is logged; the card and the window
// show nothing of it.
TEST_F(InvitationPeers, AFailedCalendarSaveIsOnlyLogged) {
  open_invitation();
  test::LogCapture logs("attachments", spdlog::level::info);
  // The folder "missing" is not created, so opening the file fails with the system's "No such file
  // or directory", the text expected in the log line.
  chosen_path_ = (dir_.path() / "missing" / "chosen.ics").string();
  fixture_.globals().reader().calendar_add(0);
  // The dialog is asked on this thread: wait with its events running.
  ASSERT_TRUE(wait_for([&] { return !logs.lines().empty(); }, 10000));
  // A captured line starts with its level, then the message; the level is part of what is checked.
  EXPECT_EQ(logs.lines().back(), "warning enregistrement : No such file or directory");
  EXPECT_TRUE(toasts_.empty()) << toasts_.back();
  EXPECT_TRUE(row(0).invitation_can_add);
}

// What an attendee sends back about the user's event shows as the card of
// its kind, with nothing to answer.
TEST_F(InvitationPeers, AnAttendeesReplyAndCounterProposalShowTheirCards) {
  struct Case {
    const char* method;
    const char* label;
  };
  int n = 0;
  for (const auto& c : {Case{"REPLY", "Reply to an invitation"}, Case{"COUNTER", "New time proposed"}}) {
    // n is raised before use and serves twice: in the Message-ID and, in the call below, as the
    // number under which the message is opened. The reply is therefore message 1 and the
    // counter-proposal message 2.
    deliver(attendee_answer_mail(DovecotServer::user, c.method, ++n));
    open(static_cast<std::uint32_t>(n), std::string("Atelier (") + c.method + ")");
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).has_invitation; })) << c.method << ": no card";
    EXPECT_EQ(row(0).invitation_kind_label.toStdString(), c.label) << c.method;
    EXPECT_FALSE(row(0).invitation_can_answer) << c.method;
    EXPECT_EQ(row(0).invitation_title, QStringLiteral("Atelier")) << c.method;
    EXPECT_FALSE(row(0).invitation_cancelled) << c.method;
    // Only an invitation has replies to look up; an answer has none.
    EXPECT_EQ(invitations_->replies_looked_up("INBOX", static_cast<std::uint32_t>(n)), std::string(c.method) != "REPLY")
        << c.method;
  }
}

// Fix-the-address-and-resend on a message that carried files: the draft
// brings the files, read again from the server's copy, and they leave with
// the message to the recipient the delivery missed.
TEST_F(InvitationPeers, AResendCarriesTheFilesOfTheFailedMessage) {
  start_sink();
  // Removes the delay before a message leaves, so that Send at the end of the test goes to the
  // server at once.
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json{{"sendDelay", 0}}));
  app::composer::ComposerEnvironment cenv;
  cenv.core = app::composer::ComposerCore{handle_, {}, {}, {}};
  cenv.language = [] { return 1; };
  auto composer = std::make_unique<app::composer::ComposerHandlers>(fixture_.globals().composer(), cenv);
  composer->install_composer_callbacks();
  // The receipts are built again because the environment of SetUp() has no composer to open a
  // draft in. The old handlers go first, so that two of them are not installed on the same reader.
  receipts_.reset();
  app::receipts::ReceiptEnvironment renv;
  renv.core.handle = handle_;
  renv.language = [] { return 1; };
  renv.toast = [this](app::texts::NoticeKind kind, const std::string& detail) {
    toasts_.push_back(app::texts::status_message_text(app::texts::Lang::En, static_cast<int>(kind), detail, "", {}));
  };
  // These two functions hold the local composer by reference, so they must not be called once this
  // test body has ended.
  renv.composer_open = [&composer] { return composer->composer_is_open(); };
  renv.open_draft = [&composer](app::composer::ComposeDraft d) { composer->open_composer_with_draft(std::move(d), 0, 0); };
  renv.temp_root = dir_.path() / "copies";
  receipts_ = std::make_unique<app::receipts::ReceiptHandlers>(fixture_.globals().reader(), *handlers_, renv);
  receipts_->install();
  // Stored before the message is opened, under the Message-ID of the sent mail. Dan alone has
  // failed and Bob has no report, which is why the draft is addressed to Dan only. 5.1.1 is the
  // standard status for a mailbox that does not exist.
  ASSERT_TRUE(core::storage::delivery_report_upsert(*db_, test::reader::kAccount, "<plans1@example.test>",
                                                    "dan@example.org", "failed", "5.1.1", std::nullopt, 150));
  deliver(sent_with_file(DovecotServer::user));
  open(1, "Plans du local");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).can_fix_address; })) << "no failed delivery";

  fixture_.globals().reader().fix_address_and_resend(0);
  // A second press while the files are still being fetched; a single draft with two files must
  // come of it.
  fixture_.globals().reader().fix_address_and_resend(0);
  // The draft does not open within the call: the files are read from the server first, then
  // written under temp_root.
  ASSERT_TRUE(wait_for([&] { return composer->draft().has_value(); }, 30000))
      << (toasts_.empty() ? std::string() : toasts_.back());
  const auto draft = *composer->draft();
  EXPECT_EQ(draft.to, std::vector<std::string>{"dan@example.org"});
  EXPECT_EQ(draft.subject, "Plans du local");
  EXPECT_NE(draft.body.find("Voici les plans."), std::string::npos) << draft.body;
  ASSERT_EQ(draft.attachments.size(), 2U);
  EXPECT_EQ(draft.attachments[0].name, "plans.pdf");
  EXPECT_EQ(draft.attachments[0].mime, "application/pdf");
  EXPECT_EQ(draft.attachments[1].name, "surfaces.csv");
  // Each copy must have the size its draft entry states and be readable and writable by its owner
  // alone (mode 0600), as it holds the content of a private mail. The mask keeps the comparison to
  // the permission bits.
  for (const auto& a : draft.attachments) {
    EXPECT_EQ(fs::file_size(a.path), a.size) << a.name;
    EXPECT_EQ(fs::status(a.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << a.name;
  }
  EXPECT_EQ(fixture_.globals().composer().get_attachments()->rowCount(), 2);

  // Sent from the copies on disk, so the whole way is covered: from the server to a file, from the
  // file into a new mail, and back through Python.
  fixture_.globals().composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return delivered() == 1; }, 30000)) << (toasts_.empty() ? std::string() : toasts_.back());
  const auto mail = python_reads(1);
  EXPECT_TRUE(mail["defects"].empty()) << mail.dump();
  EXPECT_NE(mail["headers"]["To"].get<std::string>().find("dan@example.org"), std::string::npos);
  std::map<std::string, std::string> files;
  // Parts without a file name, such as the text, are passed over. A file whose content could not
  // be given as text is kept with an empty string, so it still counts and then fails the
  // comparison of its content.
  for (const auto& part : mail["parts"])
    if (part["filename"].is_string()) files[part["filename"]] = part["content"].is_string() ? part["content"] : "";
  ASSERT_EQ(files.size(), 2U) << mail.dump();
  EXPECT_EQ(files["plans.pdf"], "%PDF-1.4\n%\u00e4\u00fc\u00f6\u00df\n1 0 obj\n<</Type/Catalog>>\nendobj\n");
  // The CRLF line ends of the CSV have to come back unchanged. A resend that treated the file as
  // text and normalised its lines would fail here.
  EXPECT_EQ(files["surfaces.csv"], "local;m2\r\nsalle;42\r\n");
  composer.reset();
}

}  // namespace
}  // namespace kelv::test::invitations
