// The reader's attachment strip, online attachments and digests against a
// real cache: a stored message's files are saved through the portal's
// dialog, opened from a private copy (a program never, a type not known to
// be a plain document only after the user agreed) and previewed in the PDF
// viewer; an attached message opens in a message window of the program; a
// failed open stays on the strip with an offer to try again; the buttons'
// tooltips; a digest shows its contents, folds and answers one entry; link
// tiles open web links only.
#include <sys/stat.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/attachments/attachment_handlers.h"
#include "app/attachments/attachment_rows_model.h"
#include "app/attachments/pdf_viewer.h"
#include "app/texts/date_texts.h"
#include "app/shell/eml_file.h"
#include "app/ui/globals.h"
#include "core/mail/openpgp/decrypt.h"
#include "app/ui/row_model.h"
#include "base/text/base64.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "fake_file_chooser.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "reader/reader_fixture.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/private_bus.h"
#include "test_pdfs.h"

namespace {

namespace fs = std::filesystem;
using namespace kelv;

std::string base64_lines(const std::vector<std::uint8_t>& bytes) {
  const auto all = kelv::base::text::base64_encode(bytes);
  std::string out;
  for (std::size_t i = 0; i < all.size(); i += 76) out += all.substr(i, 76) + "\r\n";
  return out;
}

// `outside`: an address of the test's canary, which the message points to
// from a picture and a link.
std::string with_files(const std::vector<std::uint8_t>& pdf, const std::string& outside) {
  const std::string b = "frontier";
  return "From: Claire Martin <claire@example.org>\r\nTo: Me <me@example.org>\r\nSubject: Files\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <files@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n"
         "<p>The plan is <a href=\"https://www.dropbox.com/s/abc/plan.pdf\">Plan for Thursday</a>.</p>"
         "<p><img src=\"" + outside + "/logo.png\"> <a href=\"" + outside + "/page\">more</a></p>\r\n"
         "--" + b + "\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64_lines(pdf) + "--" + b + "\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
         "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nhello notes\r\n"
         "--" + b + "\r\nContent-Type: application/octet-stream; name=\"SETUP.EXE\"\r\n"
         "Content-Disposition: attachment; filename=\"SETUP.EXE\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "TVqQAAMAAAAEAAAA\r\n--" + b + "\r\nContent-Type: text/html; name=\"page.html\"\r\n"
         "Content-Disposition: attachment; filename=\"page.html\"\r\n\r\n<p>page</p>\r\n--" + b + "--\r\n";
}

std::string digest_message() {
  return "From: list-request@example.org\r\nTo: me@example.org\r\nSubject: Gardening Digest, Vol 3\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <digest3@example.org>\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\n"
         "Send Gardening mailing list submissions to gardening@example.org\r\n\r\n"
         "Today's Topics:\r\n\r\n   1. Tomatoes (Ann Lee)\r\n   2. Roses (Bob Stone)\r\n\r\n"
         "----------------------------------------------------------------------\r\n\r\n"
         "Message: 1\r\nDate: Mon, 30 Nov 2026 10:00:00 +0000\r\nFrom: Ann Lee <ann@example.org>\r\n"
         "Subject: Tomatoes\r\nMessage-ID: <t1@example.org>\r\n\r\nMine are red already.\r\n\r\n"
         "------------------------------\r\n\r\n"
         "Message: 2\r\nDate: Mon, 30 Nov 2026 11:00:00 +0000\r\nFrom: Bob Stone <bob@example.org>\r\n"
         "Subject: Roses\r\nMessage-ID: <r2@example.org>\r\n\r\nPrune them in March.\r\n\r\n"
         "------------------------------\r\n\r\n"
         "End of Gardening Digest, Vol 3\r\n******************************\r\n";
}

// Connections are named per test: a name is reused by Qt even after its bus
// is gone.
int connections = 0;

class Attachments : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.compose = [this](const core::records::MailDetail& m, const std::string&, const std::string& mode,
                         const std::string&) {
      composed_.push_back({m, mode});
    };
    env.compose_digest_reply = [this](const core::records::MailDetail& m, const std::string&,
                                      const std::string& date_text, const std::string& author) {
      composed_.push_back({m, "digest-reply"});
      digest_replies_.push_back({date_text, author});
    };
  }
  void SetUp() override {
    QAccessible::setActive(true);
    ReaderFixture::SetUp();
    ASSERT_TRUE(bus_.running());
    chooser_ = std::make_unique<test::attachments::FakeFileChooser>(bus_.connect(QStringLiteral("att-portal-%1").arg(++connections)));
    dialog_ = std::make_unique<app::attachments::PortalSaveDialog>(bus_.connect(QStringLiteral("att-app-%1").arg(connections)));
    app::attachments::PdfViewerEnvironment pdf_env;
    pdf_env.save_dialog = dialog_->as_dialog();
    pdf_ = std::make_unique<app::attachments::PdfViewerHandlers>(fixture_.globals().pdf_viewer(), std::move(pdf_env));
    pdf_->install();
    fixture_.engine().addImageProvider(QLatin1String(app::attachments::kPdfPageProvider),
                                       new app::attachments::PdfPageProvider(pdf_->images()));
    fs::create_directories(dir_ / "tmp");
    attachments_ = std::make_unique<app::attachments::AttachmentHandlers>(fixture_.globals().reader(), *handlers_,
                                                                          attachment_env(handle_));
    attachments_->install();
  }
  // What the program hands the attachment handlers, reaching the core
  // through `handle`.
  app::attachments::AttachmentEnvironment attachment_env(shim::AppHandle handle) {
    app::attachments::AttachmentEnvironment env;
    env.handle = std::move(handle);
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    env.save_dialog = dialog_->as_dialog();
    env.opener = [this](const std::string& path) {
      if (failing_opens_ > 0) {
        --failing_opens_;
        return std::optional<std::string>("xdg-open n'a pas pu être lancé");
      }
      opened_.push_back(path);
      return std::optional<std::string>();
    };
    env.temp_root = dir_ / "tmp";
    env.notify = [this](const app::ui::Notice& n, int) { notices_.push_back(n.text.toStdString() + "|" + n.detail.toStdString()); };
    env.open_url = [this](const std::string& url) { urls_.push_back(url); };
    env.pdf = pdf_.get();
    return env;
  }
  void TearDown() override {
    // Whatever the test showed, every text of the views is plain.
    if (window_ != nullptr) {
      EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
    }
    attachments_.reset();
    pdf_.reset();
    app::shell::close_all_message_windows();
    ReaderFixture::TearDown();
  }
  // The rows of the card's files, from the model its record carries.
  QVariantList files() {
    QVariantList out;
    if (const auto* model = app::attachments::AttachmentRowsModel::of(row(0).attachments))
      for (int i = 0; i < model->count(); ++i) out.push_back(model->get(i));
    return out;
  }
  void press(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  QList<QQuickItem*> all_named(const QString& name, QQuickItem* root = nullptr) {
    QList<QQuickItem*> out;
    root = root ? root : window_->contentItem();
    if (root->objectName() == name) out.push_back(root);
    for (QQuickItem* c : root->childItems()) out += all_named(name, c);
    return out;
  }

  test::ui::PrivateBus bus_;
  std::unique_ptr<test::attachments::FakeFileChooser> chooser_;
  std::unique_ptr<app::attachments::PortalSaveDialog> dialog_;
  std::unique_ptr<app::attachments::PdfViewerHandlers> pdf_;
  std::unique_ptr<app::attachments::AttachmentHandlers> attachments_;
  std::vector<std::string> opened_;
  int failing_opens_ = 0;
  std::vector<std::string> notices_;
  std::vector<std::string> urls_;
  std::vector<std::pair<core::records::MailDetail, std::string>> composed_;
  // The date text and author name each digest reply was given.
  std::vector<std::pair<std::string, std::string>> digest_replies_;
};

// The files are fetched from a private Dovecot, as for a message whose
// attachments the cache does not keep.
class AttachmentsOnServer : public Attachments {
 protected:
  void SetUp() override {
    std::string why;
    server_ = test::DovecotServer::start(why);
    if (!server_) GTEST_SKIP() << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    Attachments::SetUp();
  }
  test::reader::ServerAccount server_account() override {
    return {"localhost", server_->imaps_port(), test::DovecotServer::user};
  }
  // Delivered to the server's inbox; Dovecot numbers them 1, 2, 3 …
  void deliver(const std::string& raw) {
    std::string lf;
    for (char c : raw)
      if (c != '\r') lf += c;
    const std::string cmd = "doveadm -c '" + server_->config_file().string() + "' save -u '" +
                            std::string(test::DovecotServer::user) + "' -m INBOX 2>&1";
    FILE* p = popen(cmd.c_str(), "w");
    ASSERT_NE(p, nullptr);
    std::fwrite(lf.data(), 1, lf.size(), p);
    pclose(p);
  }

  test::EnvGuard env_;
  std::unique_ptr<test::DovecotServer> server_;
};

TEST_F(AttachmentsOnServer, SavesOpensAndPreviewsTheFilesOfAMessage) {
  fixture_.globals().language().set_language(1);
  const auto pdf = test::attachments::make_pdf(2);
  test::ui::CanaryListener canary;
  deliver(with_files(pdf, "http://127.0.0.1:" + std::to_string(canary.port())));
  open(1, "Files");
  ASSERT_TRUE(wait_for([&] { return files().size() == 4; }, 20000)) << row(0).notice_text.toStdString();
  EXPECT_EQ(files()[0].toMap()["name"].toString(), QStringLiteral("report.pdf"));
  EXPECT_TRUE(files()[0].toMap()["previewable"].toBool());
  EXPECT_FALSE(files()[1].toMap()["previewable"].toBool());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("attachment_list")) != nullptr; }));
  auto* list = find_named(QStringLiteral("attachment_list"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QStringLiteral("4 attachments"));
  EXPECT_EQ(all_named(QStringLiteral("attachment_preview")).size(), 1);

  // Save: the portal proposes the file's name; the bytes land where chosen.
  chooser_->answer_with(QString::fromStdString((dir_ / "chosen.pdf").string()));
  press(all_named(QStringLiteral("attachment_save"))[0]);
  ASSERT_TRUE(wait_for([&] { return !notices_.empty(); }, 20000));
  EXPECT_EQ(notices_.back(), "att-saved|" + (dir_ / "chosen.pdf").string());
  EXPECT_EQ(chooser_->proposed_names, QStringList{QStringLiteral("report.pdf")});
  std::ifstream saved(dir_ / "chosen.pdf", std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(saved), {}), pdf);
  EXPECT_FALSE(files()[0].toMap()["busy"].toBool());
  // A second save of the same file on the same card is a new action of its
  // own: it asks again and writes again.
  chooser_->answer_with(QString::fromStdString((dir_ / "again.pdf").string()));
  press(all_named(QStringLiteral("attachment_save"))[0]);
  ASSERT_TRUE(wait_for([&] { return notices_.size() == 2; }, 20000));
  EXPECT_EQ(notices_.back(), "att-saved|" + (dir_ / "again.pdf").string());
  EXPECT_EQ(fs::file_size(dir_ / "again.pdf"), pdf.size());

  // Open: a private copy is handed to the opener.
  press(all_named(QStringLiteral("attachment_open"))[1]);
  ASSERT_TRUE(wait_for([&] { return opened_.size() == 1; }, 20000));
  const fs::path copy = opened_[0];
  EXPECT_EQ(copy.filename(), "notes.txt");
  EXPECT_EQ(copy.parent_path().parent_path(), dir_ / "tmp");
  struct stat st {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);

  // A program is never opened, not even on request: a notice asks to save
  // it first, and nothing is written.
  const std::size_t notices_before = notices_.size();
  press(all_named(QStringLiteral("attachment_open"))[2]);
  EXPECT_TRUE(fixture_.globals().reader().get_risky_open_name().isEmpty());
  ASSERT_EQ(notices_.size(), notices_before + 1);
  EXPECT_EQ(notices_.back(), "att-open-refused|SETUP.EXE");
  settle(100);
  EXPECT_EQ(opened_.size(), 1U);
  EXPECT_FALSE(files()[2].toMap()["busy"].toBool());
  // A web page asks first: refused, nothing is written; agreed, it opens.
  press(all_named(QStringLiteral("attachment_open"))[3]);
  EXPECT_EQ(fixture_.globals().reader().get_risky_open_name(), QStringLiteral("page.html"));
  fixture_.globals().reader().invoke_risky_open_answer(false);
  EXPECT_TRUE(fixture_.globals().reader().get_risky_open_name().isEmpty());
  settle(100);
  EXPECT_EQ(opened_.size(), 1U);
  press(all_named(QStringLiteral("attachment_open"))[3]);
  fixture_.globals().reader().invoke_risky_open_answer(true);
  ASSERT_TRUE(wait_for([&] { return opened_.size() == 2; }, 20000));
  EXPECT_EQ(fs::path(opened_[1]).filename(), "page.html");
  ::stat(opened_[1].c_str(), &st);
  EXPECT_EQ(st.st_mode & 0111, 0U);

  // Preview: the PDF opens in the viewer over the reader.
  press(all_named(QStringLiteral("attachment_preview"))[0]);
  ASSERT_TRUE(wait_for([&] { return fixture_.globals().pdf_viewer().get_pdf_page_total() == 2; }, 20000));
  EXPECT_EQ(fixture_.globals().pdf_viewer().get_pdf_title(), QStringLiteral("report.pdf"));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("pdf_viewer")) != nullptr; }));
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
  EXPECT_EQ(canary.connections_after(300), 0);
}

// A file fetched for a message the reader no longer shows opens no viewer
// and tells nothing: a saved file is written all the same.
TEST_F(AttachmentsOnServer, AFileFetchedForAMessageLeftMeanwhileIsNotShown) {
  fixture_.globals().language().set_language(1);
  const auto pdf = test::attachments::make_pdf(2);
  test::ui::CanaryListener canary;
  deliver(with_files(pdf, "http://127.0.0.1:" + std::to_string(canary.port())));
  deliver(with_files(pdf, "http://127.0.0.1:" + std::to_string(canary.port())));
  const auto show_first = [&] {
    open(1, "Files");
    ASSERT_TRUE(wait_for([&] { return files().size() == 4; }, 20000));
    ASSERT_TRUE(wait_for([&] { return !all_named(QStringLiteral("attachment_save")).isEmpty(); }));
  };
  show_first();
  chooser_->answer_with(QString::fromStdString((dir_ / "left.pdf").string()));
  press(all_named(QStringLiteral("attachment_save"))[0]);
  open(2, "Files");
  ASSERT_TRUE(wait_for([&] { return fs::exists(dir_ / "left.pdf"); }, 20000));
  settle(300);
  EXPECT_TRUE(notices_.empty());

  show_first();
  press(all_named(QStringLiteral("attachment_preview"))[0]);
  open(2, "Files");
  ASSERT_TRUE(wait_for([&] { return files().size() == 4; }, 20000));
  settle(1500);
  EXPECT_FALSE(fixture_.globals().pdf_viewer().get_pdf_viewer_open());
  EXPECT_EQ(canary.connections_after(0), 0);
}

TEST_F(Attachments, OnlineAttachmentsShowAtMostTenTilesAndOpenOnlyWebLinks) {
  fixture_.globals().language().set_language(1);
  std::string body;
  for (int i = 0; i < 12; ++i) body += "https://we.tl/t-" + std::to_string(i) + "\r\n";
  open(store("From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Links\r\n"
             "Message-ID: <links@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body),
       "Links");
  ASSERT_TRUE(wait_for([&] { return row(0).online_attachments.toList().size() == 10; }));
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("online_attachment_card")).size() == 10; }));
  auto* list = find_named(QStringLiteral("online_attachment_list"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QStringLiteral("10 online attachments"));
  // The heading keeps its text's own width after its 14-px icon and 6-px gap.
  auto* heading = find_named(QStringLiteral("online_attachment_heading"));
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->property("text").toString(), QStringLiteral("10 online attachments"));
  EXPECT_EQ(heading->width(), heading->implicitWidth());
  EXPECT_EQ(heading->mapToItem(list, QPointF(0, 0)).x(), 20);
  auto* first = all_named(QStringLiteral("online_attachment_card"))[0];
  EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name),
            QStringLiteral("Open in WeTransfer we.tl"));
  EXPECT_GE(first->width(), 200);
  press(first);
  EXPECT_EQ(urls_, std::vector<std::string>{"https://we.tl/t-0"});
  fixture_.globals().reader().invoke_open_online_attachment(QStringLiteral("javascript:alert(1)"));
  fixture_.globals().reader().invoke_open_online_attachment(QStringLiteral("file:///etc/passwd"));
  EXPECT_EQ(urls_.size(), 1U);
}

// A MIME digest is laid out as a plain-text one by the core and shown the
// same way; nothing in it reaches the network.
TEST_F(Attachments, MimeDigestIsShownEntryByEntry) {
  fixture_.globals().language().set_language(0);
  test::ui::CanaryListener canary;
  const std::string outside = "http://127.0.0.1:" + std::to_string(canary.port());
  const std::string raw =
      "From: list-request@example.org\r\nTo: me@example.org\r\nSubject: Weekly digest\r\n"
      "Message-ID: <mime-digest@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\n"
      "From: Ann Lee <ann@example.org>\r\nSubject: First\r\nMessage-ID: <f1@example.org>\r\n"
      "Content-Type: text/plain\r\n\r\nSee " + outside + "/pixel.png\r\n--d\r\n\r\n"
      "From: Bob Stone <bob@example.org>\r\nSubject: Second\r\nMessage-ID: <s2@example.org>\r\n"
      "Content-Type: text/plain\r\n\r\nSecond text\r\n--d--\r\n";
  open(store(raw), "Weekly digest");
  ASSERT_TRUE(wait_for([&] { return row(0).digest.toMap()["is_digest"].toBool(); }));
  const auto entries = row(0).digest.toMap()["entries"].toList();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1].toMap()["subject"].toString(), QStringLiteral("Second"));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_title")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("digest_title"))->property("text").toString(),
            QStringLiteral("Recueil : 2 messages"));
  // Its entries fold and answer one by one, as a plain-text digest's do.
  ASSERT_EQ(all_named(QStringLiteral("digest_entry_body")).size(), 2);
  press(all_named(QStringLiteral("digest_entry_header"))[1]);
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("digest_entry_body")).size() == 1; }));
  press(all_named(QStringLiteral("digest_entry_reply"))[0]);
  ASSERT_EQ(composed_.size(), 1U);
  EXPECT_EQ(composed_[0].second, "digest-reply");
  ASSERT_TRUE(composed_[0].first.from);
  EXPECT_EQ(composed_[0].first.from->addr, "ann@example.org");
  // An item without a date gives an empty date text.
  EXPECT_EQ(digest_replies_[0], (std::pair<std::string, std::string>{"", "Ann Lee"}));
  EXPECT_EQ(composed_[0].first.messageId, std::optional<std::string>("<f1@example.org>"));
  EXPECT_EQ(canary.connections_after(300), 0);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

TEST_F(Attachments, DigestShowsItsContentsFoldsAndRepliesToOneEntry) {
  fixture_.globals().language().set_language(1);
  open(store(digest_message()), "Gardening Digest, Vol 3");
  ASSERT_TRUE(wait_for([&] { return row(0).digest.toMap()["is_digest"].toBool(); }));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_view")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("digest_title"))->property("text").toString(),
            QStringLiteral("Digest: 2 messages"));
  EXPECT_EQ(all_named(QStringLiteral("digest_entry_body")).size(), 2);
  EXPECT_NE(find_named(QStringLiteral("digest_trailer")), nullptr);
  const auto entries = row(0).digest.toMap()["entries"].toList();
  EXPECT_EQ(entries[1].toMap()["sender"].toString(), QStringLiteral("Bob Stone"));
  // What assistive technology reads, in order: the folded introduction,
  // the contents by their label and lines, each entry's header, text and
  // reply, the folded end.
  {
    const QString dump = test::ui::accessibility_dump(*window_);
    qsizetype at = 0;
    for (const char* line : {"Button \"About this list\"", "StaticText \"Contents\"", "StaticText \"1.\"",
                             "StaticText \"Tomatoes\"", "StaticText \"Ann Lee\"", "Button \"Tomatoes\"",
                             "StaticText \"2.\"", "Button \"Roses\"", "Button \"Tomatoes\"",
                             "StaticText \"Mine are red already.\"", "Button \"Reply to \u201cTomatoes\u201d\"",
                             "Button \"Roses\"", "Button \"Reply to \u201cRoses\u201d\"",
                             "Button \"End of digest\""}) {
      const qsizetype found = dump.indexOf(QString::fromUtf8(line), at);
      EXPECT_GE(found, 0) << line << "\n" << dump.toStdString();
      if (found >= 0) at = found + 1;
    }
  }

  // The header folds the entry through the application, and back.
  press(all_named(QStringLiteral("digest_entry_header"))[0]);
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("digest_entry_body")).size() == 1; }));
  EXPECT_FALSE(row(0).digest.toMap()["entries"].toList()[0].toMap()["open"].toBool());
  fixture_.globals().reader().invoke_toggle_digest_section(row(0).index, 0);
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("digest_entry_body")).size() == 2; }));
  // The introduction unfolds; an entry number outside the digest changes
  // nothing.
  fixture_.globals().reader().invoke_toggle_digest_section(row(0).index, -1);
  fixture_.globals().reader().invoke_toggle_digest_section(row(0).index, 7);
  ASSERT_TRUE(wait_for([&] { return row(0).digest.toMap()["list_info_open"].toBool(); }));

  // A contents line brings its card 8 px below the top of the visible
  // area, again after a second press.
  auto* reader_list = find_named(QStringLiteral("reader_list"));
  ASSERT_NE(reader_list, nullptr);
  for (int round = 0; round < 2; ++round) {
    reader_list->setProperty("contentY", reader_list->property("contentY").toDouble() - 40);
    press(all_named(QStringLiteral("digest_contents_row"))[1]);
    auto* card = all_named(QStringLiteral("digest_entry_card"))[1];
    EXPECT_DOUBLE_EQ(card->mapToItem(reader_list, QPointF(0, 0)).y(), 8) << round;
  }

  // Reply to the second entry: to its sender, threaded on its id.
  auto replies = all_named(QStringLiteral("digest_entry_reply"));
  ASSERT_EQ(replies.size(), 2);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(replies[1])->text(QAccessible::Name),
            QStringLiteral("Reply to \u201cRoses\u201d"));
  press(replies[1]);
  ASSERT_EQ(composed_.size(), 1U);
  EXPECT_EQ(composed_[0].second, "digest-reply");
  ASSERT_TRUE(composed_[0].first.from);
  EXPECT_EQ(composed_[0].first.from->addr, "bob@example.org");
  // The attribution names the item's date as the digest shows it and the
  // author's name from its From line.
  EXPECT_EQ(digest_replies_[0],
            (std::pair<std::string, std::string>{app::texts::format_long_datetime(1796036400, 1), "Bob Stone"}));
  EXPECT_EQ(composed_[0].first.subject, std::optional<std::string>("Roses"));
  EXPECT_EQ(composed_[0].first.messageId, std::optional<std::string>("<r2@example.org>"));
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

// The list's introduction starts as its 28-px title row between the card's
// paddings; opened, its whole text wraps at the card's inner width and the
// card grows by it.
TEST_F(Attachments, TheListIntroductionOpensToItsWrappedText) {
  open(store(digest_message()), "Gardening Digest, Vol 3");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_about")) != nullptr; }));
  QQuickItem* card = find_named(QStringLiteral("digest_about"));
  QQuickItem* title = find_named(QStringLiteral("digest_about_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_DOUBLE_EQ(card->height(), 68);
  EXPECT_EQ(title->mapToItem(card, QPointF(0, 0)), QPointF(16, 10));
  EXPECT_DOUBLE_EQ(title->width(), card->width() - 32);
  EXPECT_EQ(find_named(QStringLiteral("digest_about_text")), nullptr);
  // The chevron points right while folded and down once the application
  // has unfolded the section; a click past the end of the label still
  // reaches the application.
  const auto chevron = [&] {
    for (QQuickItem* c : title->childItems())
      if (c->property("size").toDouble() == 13) return c->property("source").toString();
    return QString();
  };
  EXPECT_EQ(chevron(), QStringLiteral("chevron_right"));
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier,
                    title->mapToScene(QPointF(title->width() - 4, 14)).toPoint());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_about_text")) != nullptr; }));
  EXPECT_TRUE(row(0).digest.toMap()["list_info_open"].toBool());
  EXPECT_EQ(chevron(), QStringLiteral("chevron_down"));
  settle(50);
  QQuickItem* text = find_named(QStringLiteral("digest_about_text"));
  EXPECT_EQ(text->property("text").toString(), row(0).digest.toMap()["list_info"].toString());
  EXPECT_DOUBLE_EQ(text->width(), card->width() - 32);
  EXPECT_DOUBLE_EQ(text->mapToItem(card, QPointF(0, 0)).y(), 10 + 28 + 6);
  EXPECT_DOUBLE_EQ(card->height(), text->height() + 74);
}

// The size a text item's font is laid out at, whether it was given in
// pixels or, for a fractional size, in points at the screen's logical DPI.
double font_pixels(const QQuickItem* text) {
  const QFont f = text->property("font").value<QFont>();
  if (f.pixelSize() > 0) return f.pixelSize();
  return f.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
}

// The digest's texts keep their sizes, the fractional ones too (a whole
// pixel size would be laid out instead).
TEST_F(Attachments, DigestTextSizes) {
  open(store(digest_message()), "Gardening Digest, Vol 3");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_view")) != nullptr; }));
  struct Case {
    const char* name;
    double pixels;
    int weight;
  };
  for (const Case& c : {Case{"digest_contents_subject", 13.5, 400}, Case{"digest_entry_title", 14.5, 600},
                        Case{"digest_entry_meta", 12, 400}, Case{"digest_entry_body", 15, 400},
                        Case{"digest_reply_label", 13, 600}}) {
    QQuickItem* item = find_named(QString::fromLatin1(c.name));
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_NEAR(font_pixels(item), c.pixels, 0.01) << c.name;
    EXPECT_EQ(item->property("font").value<QFont>().weight(), c.weight) << c.name;
  }
}

// A folded entry holds nothing but its header: no divider and no reply
// button kept hidden, and the card is the header between its paddings.
TEST_F(Attachments, FoldedDigestEntryIsItsHeaderOnly) {
  open(store(digest_message()), "Gardening Digest, Vol 3");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("digest_view")) != nullptr; }));
  ASSERT_EQ(all_named(QStringLiteral("digest_entry_reply")).size(), 2);
  press(all_named(QStringLiteral("digest_entry_header"))[0]);
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("digest_entry_body")).size() == 1; }));
  EXPECT_EQ(all_named(QStringLiteral("digest_entry_reply")).size(), 1);
  EXPECT_EQ(all_named(QStringLiteral("digest_entry_divider")).size(), 1);
  QQuickItem* card = all_named(QStringLiteral("digest_entry_card"))[0];
  QQuickItem* header = all_named(QStringLiteral("digest_entry_header"))[0];
  EXPECT_DOUBLE_EQ(card->height(), 12 + header->height() + 12 + 2);
}

std::string with_attached_message() {
  const std::string b = "outer";
  return "From: Claire Martin <claire@example.org>\r\nTo: Me <me@example.org>\r\nSubject: Forwarded\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <fwd@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\nSee the message below.\r\n"
         "--" + b + "\r\nContent-Type: message/rfc822\r\n"
         "Content-Disposition: attachment; filename=\"forwarded.eml\"\r\n\r\n"
         "From: Ann Lee <ann@example.org>\r\nTo: Claire Martin <claire@example.org>\r\n"
         "Subject: Inner subject\r\nDate: Mon, 30 Nov 2026 10:00:00 +0000\r\n"
         "Message-ID: <inner@example.org>\r\n\r\nThe inner body text.\r\n"
         "--" + b + "\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
         "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nhello notes\r\n--" + b + "--\r\n";
}

QQuickWindow* message_window_titled(const QString& title) {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->objectName() == QStringLiteral("message_window") && w->isVisible() && w->title() == title)
      return qobject_cast<QQuickWindow*>(w);
  }
  return nullptr;
}

// An attached message is shown by the program itself, without asking and
// without a copy for another program; a failed open stays on the strip,
// whose offer to try again repeats it.
TEST_F(AttachmentsOnServer, AnAttachedMessageOpensInAMessageWindowAndAFailedOpenIsTriedAgain) {
  fixture_.globals().language().set_language(1);
  deliver(with_attached_message());
  open(1, "Forwarded");
  ASSERT_TRUE(wait_for([&] { return files().size() == 2; }, 20000)) << row(0).notice_text.toStdString();
  EXPECT_EQ(files()[0].toMap()["name"].toString(), QStringLiteral("forwarded.eml"));
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("attachment_open")).size() == 2; }));

  const std::size_t windows = app::shell::open_message_window_count();
  press(all_named(QStringLiteral("attachment_open"))[0]);
  EXPECT_TRUE(fixture_.globals().reader().get_risky_open_name().isEmpty());
  ASSERT_TRUE(wait_for([&] { return app::shell::open_message_window_count() == windows + 1; }, 20000));
  QQuickWindow* shown = message_window_titled(QStringLiteral("Inner subject"));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(row(0).attachment_error.isEmpty());
  EXPECT_FALSE(files()[0].toMap()["busy"].toBool());

  // The desktop's opener cannot be started: the strip says so, no toast.
  failing_opens_ = 1;
  press(all_named(QStringLiteral("attachment_open"))[1]);
  ASSERT_TRUE(wait_for([&] { return !row(0).attachment_error.isEmpty(); }, 20000));
  EXPECT_EQ(row(0).attachment_error.toStdString(), "Unable to open the attachment: xdg-open n'a pas pu être lancé");
  EXPECT_TRUE(notices_.empty());
  EXPECT_FALSE(files()[1].toMap()["busy"].toBool());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("attachment_retry")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("attachment_failure_text"))->property("text").toString(),
            row(0).attachment_error);
  auto* retry = find_named(QStringLiteral("attachment_retry"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(retry)->text(QAccessible::Name), QStringLiteral("Try again"));
  // The list grew by the line.
  EXPECT_EQ(find_named(QStringLiteral("attachment_list"))->implicitHeight(), 1 + 37 * 2 + 36);

  press(retry);
  ASSERT_TRUE(wait_for([&] { return opened_.size() == 1; }, 20000));
  EXPECT_EQ(fs::path(opened_[0]).filename(), "notes.txt");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("attachment_failure")) == nullptr; }));
  EXPECT_TRUE(row(0).attachment_error.isEmpty());
  // Nothing is left to try again.
  fixture_.globals().reader().invoke_retry_attachment(row(0).index);
  settle(100);
  EXPECT_EQ(opened_.size(), 1U);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

// A file whose server cannot be reached cannot be fetched: the strip says
// the download failed, where a fetched file the desktop cannot open says
// that it could not be opened (above).
TEST_F(Attachments, AFileThatCannotBeFetchedIsToldAsAFailedDownload) {
  fixture_.globals().language().set_language(1);
  open(store(with_attached_message()), "Forwarded");
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("attachment_open")).size() == 2; }, 20000))
      << row(0).notice_text.toStdString();
  press(all_named(QStringLiteral("attachment_open"))[1]);
  ASSERT_TRUE(wait_for([&] { return !row(0).attachment_error.isEmpty(); }, 20000));
  EXPECT_TRUE(row(0).attachment_error.startsWith(QStringLiteral("Download failed: ")))
      << row(0).attachment_error.toStdString();
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(notices_.empty());
  EXPECT_FALSE(files()[1].toMap()["busy"].toBool());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("attachment_retry")) != nullptr; }));
}

// Saving a file of a message clears the line that told why its last
// operation failed; opening one leaves the line as it is (its own failure
// shows on the strip).
TEST_F(Attachments, SavingAFileClearsTheMessagesFailureLine) {
  fixture_.globals().language().set_language(1);
  open(store(with_attached_message()), "Forwarded");
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("attachment_save")).size() == 2; }, 20000))
      << row(0).notice_text.toStdString();
  chooser_->answer_with(QString::fromStdString((dir_ / "notes.txt").string()));
  struct Case {
    const char* button;
    bool line_kept;
  };
  for (const Case& c : {Case{"attachment_open", true}, Case{"attachment_save", false}}) {
    SCOPED_TRACE(c.button);
    const QString failure = QStringLiteral("Decryption failed: no key");
    handlers_->mutable_entries().entry(0).alert_text = failure.toStdString();
    handlers_->republish(0);
    ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_alert")) != nullptr; }));
    press(all_named(QString::fromLatin1(c.button))[1]);
    ASSERT_TRUE(wait_for([&] { return !files()[1].toMap()["busy"].toBool(); }, 20000));
    settle(50);
    EXPECT_EQ(row(0).alert_text, c.line_kept ? failure : QString());
    EXPECT_EQ(find_named(QStringLiteral("reader_alert")) != nullptr, c.line_kept);
  }
}

// A failed open tried again after the message was read anew, with a
// program now at that place (a decryption can change the files): the
// program is refused as on a first open, and its tile is free again.
TEST_F(AttachmentsOnServer, ARetriedOpenOfWhatIsNowAProgramIsRefusedAndLeavesTheTileFree) {
  fixture_.globals().language().set_language(1);
  deliver(with_attached_message());
  open(1, "Forwarded");
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("attachment_open")).size() == 2; }, 20000))
      << row(0).notice_text.toStdString();
  failing_opens_ = 1;
  press(all_named(QStringLiteral("attachment_open"))[1]);
  ASSERT_TRUE(wait_for([&] { return !row(0).attachment_error.isEmpty(); }, 20000));
  ASSERT_FALSE(files()[1].toMap()["busy"].toBool());

  for (auto& a : handlers_->mutable_entries().entry(static_cast<std::size_t>(row(0).index)).detail->attachments)
    if (a.name == "notes.txt") a.name = "notes.sh";
  fixture_.globals().reader().invoke_retry_attachment(row(0).index);
  ASSERT_FALSE(notices_.empty());
  EXPECT_EQ(notices_.back(), "att-open-refused|notes.sh");
  settle(100);
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(files()[1].toMap()["busy"].toBool());
}

// The question over a web page is answered later, by the message's entry
// and the file's place. A decryption that ended meanwhile replaced the
// message's files with fewer: the agreement then opens nothing, fetches
// nothing and leaves no failure on the strip.
TEST_F(Attachments, AnAgreementGivenAfterADecryptionTookTheFileOpensNothing) {
  fixture_.globals().language().set_language(1);
  test::ui::CanaryListener canary;
  const auto uid = store(with_files(test::attachments::make_pdf(1), "http://127.0.0.1:" + std::to_string(canary.port())));
  struct Case {
    const char* name;
    std::vector<core::records::Attachment> files_left;
  };
  core::records::Attachment notes;
  notes.name = "notes.txt";
  notes.mime = "text/plain";
  notes.size = 11;
  const Case cases[] = {{"text only", {}}, {"one file", {notes}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened_.clear();
    notices_.clear();
    open(uid, "Files");
    ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("attachment_open")).size() == 4; }, 20000))
        << row(0).notice_text.toStdString();
    press(all_named(QStringLiteral("attachment_open"))[3]);
    ASSERT_EQ(fixture_.globals().reader().get_risky_open_name(), QStringLiteral("page.html"));

    core::mail::openpgp::DecryptedMessage decrypted;
    decrypted.body_text = "Le texte seul.";
    decrypted.attachments = c.files_left;
    handlers_->apply_decrypted_content(static_cast<std::size_t>(row(0).index), std::move(decrypted));
    fixture_.globals().reader().invoke_risky_open_answer(true);
    EXPECT_TRUE(fixture_.globals().reader().get_risky_open_name().isEmpty());
    settle(300);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(notices_.empty());
    EXPECT_TRUE(row(0).attachment_error.isEmpty()) << row(0).attachment_error.toStdString();
    EXPECT_EQ(files().size(), static_cast<qsizetype>(c.files_left.size()));
  }
  EXPECT_EQ(canary.connections_after(0), 0);
}

// What assistive technology reads of the strip and of the link tiles; the
// bubble shows a button's label once the pointer rests on it.
TEST_F(Attachments, StripIsReadOutAndItsButtonsShowTheirLabelsAsTooltips) {
  fixture_.globals().language().set_language(2);
  open(store("From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Dateien\r\n"
             "Message-ID: <dateien@example.org>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\nSiehe https://we.tl/t-abc\r\n--b\r\n"
             "Content-Type: application/pdf; name=\"bericht.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"bericht.pdf\"\r\n\r\n" + std::string(400, 'A') + "\r\n--b--\r\n"),
       "Dateien");
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("attachment_list")) != nullptr &&
                                    find_named(QStringLiteral("online_attachment_list")) != nullptr; }));
  settle(100);
  const QString dump = test::ui::accessibility_dump(*window_);
  qsizetype at = 0;
  for (const char* line : {"List \"1 Anhang\"", "StaticText \"bericht.pdf\"", "StaticText \"PDF \u00b7 300 B\"",
                           "Button \"Vorschau\"", "Button \"\u00d6ffnen\"", "Button \"bericht.pdf speichern\"",
                           "List \"Online-Anhang\"", "Button \"In WeTransfer \u00f6ffnen we.tl\""}) {
    const qsizetype found = dump.indexOf(QString::fromUtf8(line), at);
    EXPECT_GE(found, 0) << line << "\n" << dump.toStdString();
    if (found >= 0) at = found;
  }

  auto* save = find_named(QStringLiteral("attachment_save"));
  ASSERT_NE(save, nullptr);
  const QPoint centre = save->mapToScene(QPointF(16, 16)).toPoint();
  QTest::mouseMove(window_, centre);
  QQuickItem* bubble = nullptr;
  ASSERT_TRUE(wait_for([&] { return (bubble = find_named(QStringLiteral("attachment_tooltip"))) != nullptr; }));
  const auto texts = bubble->findChildren<QQuickItem*>();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.front()->property("text").toString(), QStringLiteral("bericht.pdf speichern"));
  // Above the button, its right edge on the button's.
  const QRectF shape = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
  const QRectF button = save->mapRectToScene(QRectF(0, 0, 32, 32));
  EXPECT_LE(shape.bottom(), button.top());
  EXPECT_DOUBLE_EQ(shape.right(), button.right());
  QTest::mouseMove(window_, QPoint(4, 4));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("attachment_tooltip")) == nullptr; }));
}

// The card's paperclip counts the files its list shows: a picture the text
// shows (by its content id) and a secure-transfer package (its own card)
// are no attachments of the message; a file beside them is.
TEST_F(Attachments, ThePaperclipCountsTheListedFilesOnly) {
  auto mail = [](const std::string& id, bool with_file) {
    std::string raw = "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Clip\r\n"
                      "Message-ID: <" + id + "@example.org>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Our logo: <img src=\"cid:logo@x\"></p>\r\n--b\r\n"
                      "Content-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@x>\r\n"
                      "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "iVBORw0KGgo=\r\n--b\r\n"
                      "Content-Type: application/octet-stream; name=\"Plans.KVPF\"\r\n"
                      "Content-Disposition: attachment; filename=\"Plans.KVPF\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "S1ZQRg==\r\n";
    if (with_file)
      raw += "--b\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
             "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nhello notes\r\n";
    return raw + "--b--\r\n";
  };
  const struct {
    const char* id;
    bool with_file;
  } cases[] = {{"clip-none", false}, {"clip-one", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    open(store(mail(c.id, c.with_file)), "Clip");
    ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
    settle(50);
    EXPECT_EQ(files().size(), c.with_file ? 1 : 0);
    EXPECT_EQ(row(0).has_attachments, c.with_file);
  }
}

// A secured message lists only what its sender attached: not the control
// part and payload of PGP/MIME, not the S/MIME envelope (smime.p7m, sent as
// an attachment), not the detached signature of a signed message; and its
// card has no paperclip for them. A signature file a plain message carries
// is the sender's file like any other.
TEST_F(Attachments, SecuredMailListsOnlyTheSendersFiles) {
  const auto der = [](const char* name) {
    std::ifstream in(test::test_data(std::string("smime/fuzz/cms/") + name), std::ios::binary);
    return base::text::base64_encode(std::string(std::istreambuf_iterator<char>(in), {}));
  };
  const auto head = [](const std::string& id) {
    return "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Sealed\r\n"
           "Message-ID: <" + id + "@example.org>\r\nMIME-Version: 1.0\r\n";
  };
  const std::string armoured = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA1b2c3d4e5f6ARAAq\r\n-----END PGP MESSAGE-----\r\n";
  const struct {
    const char* id;
    std::string body;
    std::vector<QString> files;
  } cases[] = {
      {"sealed-smime",
       "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\r\n"
       "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7m\r\n\r\n" +
           der("enveloped-aes256.der") + "\r\n",
       {}},
      {"sealed-pgp",
       "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=b\r\n\r\n"
       "--b\r\nContent-Type: application/pgp-encrypted\r\nContent-Description: PGP/MIME version identification\r\n\r\n"
       "Version: 1\r\n\r\n--b\r\nContent-Type: application/octet-stream; name=\"encrypted.asc\"\r\n"
       "Content-Disposition: inline; filename=\"encrypted.asc\"\r\n\r\n" + armoured + "--b--\r\n",
       {}},
      {"signed-smime",
       "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=s\r\n\r\n"
       "--s\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\nThe quote.\r\n"
       "--m\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
       "hello notes\r\n--m--\r\n"
       "--s\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\nContent-Transfer-Encoding: base64\r\n"
       "Content-Disposition: attachment; filename=smime.p7s\r\n\r\n" + der("signed-detached-rsa.der") + "\r\n--s--\r\n",
       {QStringLiteral("notes.txt")}},
      {"signed-pgp",
       "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; micalg=pgp-sha256; boundary=s\r\n\r\n"
       "--s\r\nContent-Type: text/plain\r\n\r\nSigned words.\r\n--s\r\n"
       "Content-Type: application/pgp-signature; name=\"signature.asc\"\r\n"
       "Content-Disposition: attachment; filename=\"signature.asc\"\r\n\r\n"
       "-----BEGIN PGP SIGNATURE-----\r\n\r\niQEzBAEBCAAdFiEE\r\n-----END PGP SIGNATURE-----\r\n--s--\r\n",
       {}},
      {"plain-signature-file",
       "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\nThe release.\r\n"
       "--m\r\nContent-Type: application/pgp-signature; name=\"release.tar.gz.asc\"\r\n"
       "Content-Disposition: attachment; filename=\"release.tar.gz.asc\"\r\n\r\n"
       "-----BEGIN PGP SIGNATURE-----\r\n\r\niQEzBAEBCAAdFiEE\r\n-----END PGP SIGNATURE-----\r\n--m--\r\n",
       {QStringLiteral("release.tar.gz.asc")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    open(store(head(c.id) + c.body), "Sealed");
    ASSERT_TRUE(wait_for([&] { return row_count() == 1 && row(0).load_state == app::ui::MessageLoadState::Loaded; }));
    settle(50);
    std::vector<QString> names;
    for (const auto& f : files()) names.push_back(f.toMap()["name"].toString());
    EXPECT_EQ(names, c.files);
    EXPECT_EQ(row(0).has_attachments, !c.files.empty());
  }
}

// A tile is as wide as its texts need, from 200 to 360 px; a long file name
// is cut, the tile keeps its height, and its label names the file.
TEST_F(Attachments, OnlineTilesKeepTheirWidthBetween200And360) {
  fixture_.globals().language().set_language(1);
  const std::string long_name(150, 'q');
  open(store("From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Tiles\r\n"
             "Message-ID: <tiles@example.org>\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
             "<p><a href=\"https://we.tl/t-short\">x</a> <a href=\"https://we.tl/t-long\">" + long_name + "</a></p>\r\n"),
       "Tiles");
  ASSERT_TRUE(wait_for([&] { return all_named(QStringLiteral("online_attachment_card")).size() == 2; }));
  settle(50);
  const auto cards = all_named(QStringLiteral("online_attachment_card"));
  EXPECT_DOUBLE_EQ(cards[0]->width(), 200);
  EXPECT_DOUBLE_EQ(cards[1]->width(), 360);
  EXPECT_DOUBLE_EQ(cards[1]->height(), 52);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(cards[1])->text(QAccessible::Name),
            QString::fromStdString("Open in WeTransfer: " + long_name.substr(0, 120) + " we.tl"));
  // The button's name says it all: its texts and icons are not read again
  // as parts of their own.
  for (QQuickItem* card : cards) EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->childCount(), 0);
}

}  // namespace
