// The reader pane and the received-file view over a real cache, with this
// device's transfer identity stored and packages written by the core's own
// writer: the shared fixture of the received-package tests.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/transfer/received_handlers.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/identity_store.h"
#include "base/text/base64.h"
#include "core/storage/db/accounts.h"
#include "fixtures.h"
#include "reader/reader_fixture.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"
#include "test_pdfs.h"

namespace kelv::test::transfer {

namespace kvt = kelv::test::kelvpass;

inline std::string b64(const std::vector<std::uint8_t>& data) { return base::text::base64_encode(data); }

// A message from Claire carrying one package as an attachment.
inline std::string message_with_package(const std::vector<std::uint8_t>& package, const std::string& name = "Quarterly files.kvpf") {
  std::string encoded = b64(package);
  std::string wrapped;
  for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
  return "From: Claire Martin <claire@example.org>\r\nTo: Me <me@example.org>\r\nSubject: Files for Thursday\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <kvpf@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "Here are the files, encrypted for you.\r\n"
         "--b1\r\nContent-Type: application/octet-stream; name=\"" + name + "\"\r\n"
         "Content-Disposition: attachment; filename=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         wrapped + "--b1--\r\n";
}

inline std::string png_bytes() {
  QImage image(120, 60, QImage::Format_RGB32);
  image.fill(QColor(0x1f, 0x6f, 0xb5));
  QPainter p(&image);
  p.fillRect(10, 10, 40, 40, QColor(0xf4, 0xb4, 0x00));
  p.end();
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data.toStdString();
}

class ReceivedBase : public test::reader::ReaderFixture {
 protected:
  // False: the account stays an IMAP one, its messages on the server.
  virtual bool local_account() { return true; }
  // False: the packages wait for the card's button, as one too large to be
  // checked at once does, so that the card can be seen before its check.
  virtual bool check_on_load() { return true; }
  void SetUp() override {
    ReaderFixture::SetUp();
    if (IsSkipped()) return;
    me_ = kvt::person("me@example.org");
    claire_ = kvt::person("claire@example.org");
    ASSERT_TRUE(core::kelvpass::store_account_key_identities(*db_, me_.id, {"me@example.org"}));
    // A POP3 account: the package is read again from the message's copy
    // on this machine, as the core does for such mail.
    if (local_account()) {
      auto account = core::storage::account_get(*db_, test::reader::kAccount);
      ASSERT_TRUE(account);
      account->protocol = core::records::IncomingProtocol::Pop3;
      ASSERT_TRUE(core::storage::account_update(*db_, *account));
    }
    std::filesystem::create_directories(out_);
    app::transfer::ReceivedEnvironment env;
    env.handle = handle_;
    env.check_on_load = check_on_load();
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    env.choose_folder = [this](std::function<void(std::optional<app::transfer::FolderChoice>)> done) {
      ++dialogs_;
      if (cancel_) done(std::nullopt);
      else done(app::transfer::FolderChoice{out_});
    };
    received_ = std::make_unique<app::transfer::ReceivedTransferState>(fixture_.globals().transfer(), fixture_.globals().reader(),
                                                                  *handlers_, std::move(env));
    received_->transfer_callbacks_install();
    fixture_.engine().addImageProvider(QLatin1String(app::transfer::kReceivedImageProvider),
                                       new app::transfer::ReceivedImageProvider(received_->images()));
    QObject* object = fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.ReceivedTransfer\n"
        "Window { width: 900; height: 760; visible: true; color: Palette.colors.window_background\n"
        "Loader { anchors.fill: parent; active: Transfer.received_view_open; sourceComponent: ReceivedFileView {} } }"));
    view_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    // Every text the view showed is plain too.
    if (view_) {
      EXPECT_EQ(test::ui::non_plain_texts(*view_->contentItem()), QStringList());
    }
    received_.reset();
    ReaderFixture::TearDown();
  }

  // A package of these files from Claire to me, by the core's writer.
  std::vector<std::uint8_t> package_of_files(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, content] : files) paths.push_back(scratch_.write(name, content));
    auto sent = core::kelvpass::write_package(paths, {me_.bundle}, claire_.id);
    EXPECT_TRUE(sent) << (sent ? "" : sent.error().text());
    return sent ? sent->package : std::vector<std::uint8_t>{};
  }
  std::vector<std::uint8_t> three_files() {
    const auto pdf = test::attachments::make_pdf(45);
    return package_of_files({{"site-visit.png", png_bytes()},
                             {"Quarterly report.pdf", std::string(pdf.begin(), pdf.end())},
                             {"notes.txt", "Room 4 at 10:00.\nBring the signed forms.\n"}});
  }
  // One file under a manifest whose checksum is wrong: the content did
  // not arrive as it was sent.
  std::vector<std::uint8_t> altered_package() {
    auto m = kvt::manifest_for("contract.txt", false);
    const auto data = kvt::bytes_of("Pay 100 to the usual account.");
    m.payload.checksums["sha256"] = std::string(64, '0');
    return kvt::package_of(m, data, {me_}, claire_);
  }
  // An intact package whose sender's bundle names someone else's
  // fingerprint: its signature cannot hold.
  std::vector<std::uint8_t> badly_signed_package() {
    auto m = kvt::manifest_for("invoice.txt", false);
    const auto data = kvt::bytes_of("Invoice 2026-12.");
    m.payload.checksums = core::kelvpass::payload_checksums(data);
    const auto good = kvt::package_of(m, data, {me_}, claire_);
    auto area = core::kelvpass::read_v3_header(good).value();
    auto header = area.header;
    header.sender.fingerprint = kvt::person("q@example.org").bundle.fingerprint;
    return core::kelvpass::assemble_v3_file(core::records::encode_header_v3(header).value(), area.ciphertext);
  }

  // A package as sent, then one byte of its file changed on the way: in
  // the encrypted payload, or in the Ed25519 signature of its header.
  std::vector<std::uint8_t> payload_byte_changed() {
    auto p = package_of_files({{"contract.txt", "Pay 100 to the usual account.\n"}});
    if (!p.empty()) p[p.size() - 5] ^= 0x01;
    return p;
  }
  std::vector<std::uint8_t> signature_byte_changed() {
    auto p = package_of_files({{"invoice.txt", "Invoice 2026-12.\n"}});
    const auto header = core::kelvpass::read_v3_header(p).value().header;
    const auto sig = base::text::base64_decode(header.sig.value().ed25519).value();
    auto at = std::search(p.begin(), p.end(), sig.begin(), sig.end());
    EXPECT_NE(at, p.end());
    if (at != p.end()) *(at + 10) ^= 0x01;
    return p;
  }

  void open_message(const std::vector<std::uint8_t>& package) {
    open(store(message_with_package(package)), "Files for Thursday");
    ASSERT_TRUE(wait_for([&] { return row(0).transfer_packages.toList().size() == 1; }));
  }
  QVariantMap card(int i = 0) { return row(0).transfer_packages.toList().value(i).toMap(); }
  app::ui::Transfer& transfer() { return fixture_.globals().transfer(); }
  void open_view() {
    fixture_.globals().reader().invoke_open_transfer_package(0, 0);
    ASSERT_TRUE(transfer().get_received_view_open());
    ASSERT_TRUE(wait_for([&] { return !transfer().get_receive_opening(); }));
  }
  // A package sealed for someone other than this device's identities.
  std::vector<std::uint8_t> package_for_a_stranger() {
    auto m = kvt::manifest_for("x.txt", false);
    const auto data = kvt::bytes_of("x");
    m.payload.checksums = core::kelvpass::payload_checksums(data);
    return kvt::package_of(m, data, {kvt::person("someone@example.org")}, claire_);
  }
  // The view of a package holding one text file, in English.
  void open_minutes_view() {
    fixture_.globals().language().set_language(1);
    open_message(package_of_files({{"minutes.txt", "Decisions of the board.\n"}}));
    open_view();
    ASSERT_TRUE(transfer().get_receive_loaded());
  }
  std::vector<app::ui::ReceivedFileEntry> entries() {
    auto* m = dynamic_cast<app::ui::RowModel<app::ui::ReceivedFileEntry>*>(transfer().get_receive_files());
    return m ? m->rows() : std::vector<app::ui::ReceivedFileEntry>{};
  }
  QQuickItem* in_view(const QString& name) {
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == name) return item;
      for (auto* c : item->childItems())
        if (auto* f = find(c)) return f;
      return nullptr;
    };
    return find(view_->contentItem());
  }
  // Every item of that name, in the order the view holds them.
  std::vector<QQuickItem*> all_in_view(const QString& name) {
    std::vector<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == name) out.push_back(item);
      for (auto* c : item->childItems()) walk(c);
    };
    walk(view_->contentItem());
    return out;
  }
  void press(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  // What arrives after the view opens (the sender's trust, the check's
  // verdict) grows the rows above and moves the ones below: a pointer aims
  // where the item has stayed for a few frames with no layout pending, as
  // a user's eye would.
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const auto centre = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    QPointF at = centre();
    int held = 0;
    ASSERT_TRUE(wait_for([&] {
      const QPointF now = centre();
      held = now == at && !QQuickTest::qIsPolishScheduled(view_) ? held + 1 : 0;
      at = now;
      return held >= 6;
    }));
    QTest::mouseClick(view_, Qt::LeftButton, {}, at.toPoint());
  }

  kvt::Person me_;
  kvt::Person claire_;
  kvt::ScratchDir scratch_;
  std::filesystem::path out_ = dir_ / "saved";
  int dialogs_ = 0;
  bool cancel_ = false;
  std::unique_ptr<app::transfer::ReceivedTransferState> received_;
  QQuickWindow* view_ = nullptr;
};

}  // namespace kelv::test::transfer
