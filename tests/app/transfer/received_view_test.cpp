// A received secure-transfer package over a real cache, opened with this
// device's identity: packages made by the core's own writer (and altered
// or badly signed copies) carried by a stored message, their card in the
// reader, the received-file view with its previews and its save, the
// accessibility tree, and reference pictures in both themes and the three
// languages.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/api/api_config.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "core/raster/svg.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "received_fixture.h"
#include "support/directory_stand_in.h"

namespace {

using namespace kelv;
using namespace kelv::test::transfer;
namespace kvt = kelv::test::kelvpass;
using test::reader::ShotCase;

class ReceivedView : public ReceivedBase {
 protected:
  // A window holding the preview pane alone, `pane_width` wide.
  QQuickWindow* preview_window(int pane_width) {
    return qobject_cast<QQuickWindow*>(fixture_.create(
        QStringLiteral("import QtQuick\nimport Kelvaran.ReceivedTransfer\n"
                       "Window { width: 400; height: 600; visible: true\n"
                       "  AttachmentPreviewPane { objectName: \"pane\"; pane_width: %1; max_preview_height: 500 } }")
            .arg(pane_width)));
  }
};
// Packages that wait for the card's button, as one too large to be checked
// at once does.
class ReceivedWaiting : public ReceivedBase {
  bool check_on_load() override { return false; }
};

// A package small enough is checked as its message loads: the card gives
// its verdict with no press.
TEST_F(ReceivedView, ASmallPackageIsCheckedAsItsMessageLoads) {
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  ASSERT_TRUE(wait_for([&] { return !card()[QStringLiteral("verdict")].toString().isEmpty(); }));
  EXPECT_EQ(card()[QStringLiteral("verdict")].toString(), QStringLiteral("Unverified sender: claire@example.org"));
  EXPECT_EQ(card()[QStringLiteral("files")].toStringList().size(), 3);
}

// A decryption that replaces the message's parts leaves no earlier check
// standing: the verdict was for the package that stood at that place.
TEST_F(ReceivedView, DecryptedPartsDropTheChecksOfTheFormerOnes) {
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  ASSERT_TRUE(wait_for([&] { return !card()[QStringLiteral("verdict")].toString().isEmpty(); }));
  core::mail::openpgp::DecryptedMessage decrypted;
  decrypted.body_text = "Les fichiers de la visite.";
  decrypted.attachments = handlers_->entries().entries()[0].detail->attachments;
  decrypted.tamper_protected = true;
  handlers_->apply_decrypted_content(0, std::move(decrypted));
  EXPECT_EQ(card()[QStringLiteral("file_name")].toString(), QStringLiteral("Quarterly files.kvpf"));
  EXPECT_TRUE(card()[QStringLiteral("verdict")].toString().isEmpty());
  EXPECT_TRUE(card()[QStringLiteral("files")].toStringList().isEmpty());
}

TEST_F(ReceivedWaiting, VerifyGivesTheVerdictOnTheCard) {
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  EXPECT_EQ(card()[QStringLiteral("file_name")].toString(), QStringLiteral("Quarterly files.kvpf"));
  EXPECT_TRUE(card()[QStringLiteral("verdict")].toString().isEmpty());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_note")) != nullptr; }));
  fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
  EXPECT_TRUE(card()[QStringLiteral("verifying")].toBool());
  // A second press while it runs starts nothing more.
  fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
  ASSERT_TRUE(wait_for([&] { return !card()[QStringLiteral("verdict")].toString().isEmpty(); }));
  const auto c = card();
  EXPECT_EQ(c[QStringLiteral("verdict")].toString(), QStringLiteral("Unverified sender: claire@example.org"));
  EXPECT_EQ(c[QStringLiteral("level")].toInt(), 1);
  EXPECT_EQ(c[QStringLiteral("files")].toStringList(),
            (QStringList{QStringLiteral("site-visit.png"), QStringLiteral("Quarterly report.pdf"), QStringLiteral("notes.txt")}));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_status_block")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("package_verify_button")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("package_note")), nullptr);
}

TEST_F(ReceivedView, VerdictsOfAlteredAndBadlySignedPackagesAndAStranger) {
  fixture_.globals().language().set_language(1);
  struct Case {
    std::vector<std::uint8_t> package;
    QString verdict;
    QString error;
    int level;
    QString note = {};
  };
  const QString altered = QStringLiteral("The content no longer matches what was sent. Do not open it.");
  const QString forged = QStringLiteral("The package signature does not match. Do not open it.");
  std::vector<Case> cases;
  cases.push_back({altered_package(), QStringLiteral("Package altered"), {}, 2, altered});
  cases.push_back({badly_signed_package(), QStringLiteral("Invalid signature"), {}, 2, forged});
  // One byte changed in the file: the payload no longer matches its
  // digest, or the signature no longer holds over the header.
  cases.push_back({payload_byte_changed(), QStringLiteral("Package altered"), {}, 2, altered});
  cases.push_back({signature_byte_changed(), QStringLiteral("Invalid signature"), {}, 2, forged});
  cases.push_back({package_for_a_stranger(), {}, QStringLiteral("Can't decrypt: none of your identities is a recipient of this package."), 0});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    open_message(c.package);
    fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
    ASSERT_TRUE(wait_for([&] { return !card()[QStringLiteral("verifying")].toBool(); }));
    EXPECT_EQ(card()[QStringLiteral("verdict")].toString(), c.verdict) << i;
    EXPECT_EQ(card()[QStringLiteral("verdict_note")].toString(), c.note) << i;
    EXPECT_EQ(card()[QStringLiteral("error")].toString(), c.error) << i;
    EXPECT_EQ(card()[QStringLiteral("level")].toInt(), c.level) << i;
  }
  // The card of the package for someone else follows a change of language
  // at once, without the message being shown again.
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("transfer_package_card")) != nullptr; }));
  QQuickItem* shown_card = find_named(QStringLiteral("transfer_package_card"));
  EXPECT_EQ(shown_card->property("error_text").toString(),
            QStringLiteral("Can't decrypt: none of your identities is a recipient of this package."));
  fixture_.globals().language().set_language(2);
  EXPECT_EQ(shown_card->property("error_text").toString(),
            QStringLiteral("Entschlüsselung unmöglich: Keine Ihrer Identitäten ist Empfänger dieses Pakets."));
}

TEST_F(ReceivedView, ALegacyPackageIsCheckedWithGnupgOnlyWhenAskedAgain) {
  fixture_.globals().language().set_language(1);
  // The preamble of a legacy package, then anything.
  std::vector<std::uint8_t> legacy = {'K', 'V', 'P', 'F', 1, 0, 0, 0, 4, 0, 0, 0, '{', '}', ' ', ' ', 1, 2, 3};
  open_message(legacy);
  // Checked as the message loads: without GnuPG it only says what it is.
  ASSERT_TRUE(wait_for([&] {
    return !card()[QStringLiteral("verifying")].toBool() && card()[QStringLiteral("legacy")].toInt() == 1;
  }));
  EXPECT_EQ(card()[QStringLiteral("legacy")].toInt(), 1);
  EXPECT_EQ(card()[QStringLiteral("error")].toString(), QString());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_note")) != nullptr; }));
  EXPECT_TRUE(find_named(QStringLiteral("package_note"))->property("text").toString().startsWith(
      QStringLiteral("Legacy GnuPG package: verified on request only")));
  EXPECT_NE(find_named(QStringLiteral("package_verify_button")), nullptr);
  // Asked again: this time it is opened, and this one cannot be.
  fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
  ASSERT_TRUE(wait_for([&] { return !card()[QStringLiteral("verifying")].toBool(); }, 20000));
  EXPECT_NE(card()[QStringLiteral("error")].toString(), QString());
  EXPECT_EQ(card()[QStringLiteral("verdict")].toString(), QString());
}

TEST_F(ReceivedView, OpensPreviewsAndSavesWithoutReplacingAnything) {
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  open_view();
  auto& t = transfer();
  ASSERT_TRUE(t.get_receive_loaded());
  EXPECT_EQ(t.get_open_error_kind(), 0);
  EXPECT_TRUE(t.get_receive_intact());
  EXPECT_EQ(t.get_sender_trust(), 4);
  EXPECT_EQ(t.get_sender_label(), QStringLiteral("claire@example.org"));
  EXPECT_TRUE(t.get_receive_risky());
  EXPECT_TRUE(t.get_receive_previewable());
  EXPECT_EQ(t.get_receive_file_count(), 3);
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_contents")) != nullptr; }));

  t.invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed(); }));
  auto rows = entries();
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].preview_kind, 1);
  EXPECT_EQ(rows[0].image_width, 120);
  EXPECT_EQ(rows[1].preview_kind, 2);
  EXPECT_EQ(rows[2].preview_kind, 3);
  EXPECT_EQ(rows[2].text, QStringLiteral("Room 4 at 10:00.\nBring the signed forms.\n"));
  EXPECT_EQ(t.get_preview_index(), 0);
  // The document shows its first 30 pages of 45.
  ASSERT_TRUE(wait_for([&] { return entries()[1].pages.toList().size() == 30; }, 30000));
  settle(200);
  EXPECT_EQ(entries()[1].pages.toList().size(), 30);
  EXPECT_EQ(entries()[1].page_count, 45);
  t.set_preview_index(1);
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("preview_limit_notice")) != nullptr; }));
  // The pages fill the card's column, 8 px in from each side of the pane.
  auto* page = in_view(QStringLiteral("preview_page_image"));
  auto* pane = in_view(QStringLiteral("attachment_preview_pane"));
  ASSERT_TRUE(page && pane);
  EXPECT_DOUBLE_EQ(page->width(), pane->property("pane_width").toDouble() - 16);
  EXPECT_GT(page->height(), 0);

  // Saving: the package's own names in the chosen folder.
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(t.get_transfer_message(), QString());
  EXPECT_EQ(t.get_transfer_status_text(), QString::fromStdString(out_.string()));
  // Where the files went, in the amber note with its text in amber too.
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_saved_to")) != nullptr; }));
  EXPECT_EQ(in_view(QStringLiteral("received_saved_to"))->property("color").value<QColor>(), QColor(0xff, 0xfb, 0xeb));
  EXPECT_EQ(in_view(QStringLiteral("received_saved_to"))->childItems().value(0)->property("color").value<QColor>(),
            QColor(0x78, 0x35, 0x0f));
  EXPECT_EQ(in_view(QStringLiteral("received_saved_to"))->property("message").toString(),
            QStringLiteral("Saved to: ") + QString::fromStdString(out_.string()));
  EXPECT_EQ(kvt::read_text(out_ / "notes.txt"), "Room 4 at 10:00.\nBring the signed forms.\n");
  EXPECT_EQ(kvt::read_text(out_ / "site-visit.png"), png_bytes());
  // Again: nothing is replaced and the message says why.
  std::ofstream(out_ / "notes.txt", std::ios::trunc) << "mine";
  t.set_transfer_status_text(QString());
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_TRUE(t.get_transfer_message().contains(QStringLiteral("already exists"))) << t.get_transfer_message().toStdString();
  EXPECT_EQ(kvt::read_text(out_ / "notes.txt"), "mine");
  // A cancelled dialog writes nothing and ends the save with nothing to say.
  cancel_ = true;
  t.invoke_save_received_file();
  EXPECT_FALSE(t.get_receive_saving());
  EXPECT_EQ(dialogs_, 3);
  EXPECT_EQ(t.get_transfer_message(), QString());
  EXPECT_EQ(t.get_transfer_status_text(), QString());
  EXPECT_TRUE(t.get_receive_loaded());
}

// After a save the view is shown again from the package as the save opened
// it: a signer that became one of this device's own identities meanwhile is
// the user's own there, and the Save button no longer warns.
TEST_F(ReceivedView, ASaveShowsThePackageAgainAsItOpenedIt) {
  open_minutes_view();
  auto& t = transfer();
  EXPECT_EQ(t.get_sender_trust(), 4);
  EXPECT_TRUE(t.get_receive_risky());
  ASSERT_TRUE(core::kelvpass::store_account_key_identities(*db_, claire_.id, {"claire@example.org"}));
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_EQ(t.get_transfer_message(), QString());
  EXPECT_EQ(t.get_transfer_status_text(), QString::fromStdString((out_ / "minutes.txt").string()));
  EXPECT_TRUE(t.get_receive_loaded());
  EXPECT_EQ(t.get_sender_trust(), 2);
  EXPECT_FALSE(t.get_receive_risky());
  EXPECT_EQ(t.get_sender_label(), QStringLiteral("claire@example.org"));
  EXPECT_EQ(t.get_receive_file_count(), 1);
}

// A save opens the package again with the identities this device holds
// then: what it writes is what they unseal, not what the view kept since
// it opened. A single file takes its own name in the chosen folder.
TEST_F(ReceivedView, ASaveOpensThePackageAgainWithThisDevicesIdentities) {
  open_minutes_view();
  auto& t = transfer();
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_EQ(t.get_transfer_message(), QString());
  EXPECT_EQ(t.get_transfer_status_text(), QString::fromStdString((out_ / "minutes.txt").string()));
  EXPECT_EQ(kvt::read_text(out_ / "minutes.txt"), "Decisions of the board.\n");

  // This device's identities removed while the view stays open: the next
  // save writes nothing and says why.
  auto ids = core::kelvpass::load_local_identities(*db_);
  ASSERT_TRUE(ids);
  ASSERT_FALSE(ids->empty());
  for (const auto& id : *ids)
    ASSERT_TRUE(core::storage::transfer_identity_delete(*db_, core::crypto::identity_fingerprint(id)));
  std::filesystem::remove(out_ / "minutes.txt");
  t.set_transfer_status_text(QString());
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_EQ(t.get_transfer_message(), QStringLiteral("Can't decrypt: none of your identities is a recipient of this package."));
  EXPECT_FALSE(std::filesystem::exists(out_ / "minutes.txt"));
  EXPECT_EQ(dialogs_, 2);
}

// The view signed in to the maker's directory, which answers for the
// senders' published keys.
class ReceivedChecked : public ReceivedView {
 protected:
  void SetUp() override {
    ReceivedView::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    core::keyring::set_keyring_backend(secrets_);
    ASSERT_TRUE(core::api::set_api_base_url(*db_, stand_in_.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_base_url", stand_in_.directory_url() + "/"));
    const auto account = stand_in_.add_account("me@example.org", "correct horse");
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", stand_in_.open_session(account)));
  }
  void TearDown() override {
    ReceivedView::TearDown();
    core::keyring::set_keyring_backend(nullptr);
  }
  std::size_t verifications() const { return stand_in_.directory.hits("/v1/keys/verify"); }

  test::DirectoryStandIn stand_in_;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
};

// A save checks the signer with the directory as the opening did: keys
// published since the view opened make the saved package's sender
// confirmed, and the view says so.
TEST_F(ReceivedChecked, ASaveChecksTheSenderWithTheDirectory) {
  open_minutes_view();
  auto& t = transfer();
  const std::size_t asked = verifications();
  EXPECT_GE(asked, 1u) << "the opening asked";
  EXPECT_FALSE(t.get_sender_from_directory());
  EXPECT_EQ(t.get_sender_trust(), 4);

  stand_in_.add_published_signing_keys("claire@example.org", claire_.bundle.signing.ed25519,
                                       claire_.bundle.signing.mldsa65);
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_EQ(t.get_transfer_message(), QString());
  EXPECT_EQ(t.get_transfer_status_text(), QString::fromStdString((out_ / "minutes.txt").string()));
  EXPECT_EQ(verifications(), asked + 1) << "the save asked again";
  EXPECT_TRUE(t.get_sender_from_directory());
  EXPECT_EQ(t.get_sender_trust(), 3);

  // The next save finds the keys confirmed already: no request, and the
  // sender stays confirmed.
  std::filesystem::remove(out_ / "minutes.txt");
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }));
  EXPECT_EQ(t.get_transfer_message(), QString());
  EXPECT_TRUE(t.get_sender_from_directory());
  EXPECT_EQ(verifications(), asked + 1);
}

// The action bar follows the busy and warning flags: the loading arc and
// a disabled button while a preview or a save runs, the open folder and
// the primary look for a plain save, the secondary "Save anyway…" after a
// warning; Preview leaves once the previews exist; Close always answers.
TEST_F(ReceivedView, TheActionBarFollowsTheBusyAndWarningFlags) {
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  open_view();
  auto& t = transfer();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_footer")) != nullptr; }));
  struct Case {
    bool saving, risky, listing, listed;
    const char* save_icon;
    int save_kind;  // 0 primary, 2 neutral
    const char* save_label;
    bool save_enabled;
    const char* preview_icon;  // nullptr: no Preview button
    bool preview_enabled;
  };
  const Case cases[] = {
      {false, false, false, false, "folder_open", 0, "Save…", true, "eye", true},
      {true, false, false, false, "spinner", 0, "Save…", false, "eye", true},
      {false, true, false, false, "folder_open", 2, "Save anyway…", true, "eye", true},
      {false, false, true, false, "folder_open", 0, "Save…", true, "spinner", false},
      {true, true, false, true, "spinner", 2, "Save anyway…", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.saving << c.risky << c.listing << c.listed);
    t.set_receive_saving(c.saving);
    t.set_receive_risky(c.risky);
    t.set_receive_listing(c.listing);
    t.set_receive_files_listed(c.listed);
    settle(20);
    QQuickItem* save = in_view(QStringLiteral("received_save_action"));
    QQuickItem* close = in_view(QStringLiteral("received_close_action"));
    QQuickItem* footer = in_view(QStringLiteral("received_file_footer"));
    ASSERT_TRUE(save && close && footer);
    EXPECT_EQ(save->property("icon").toString(), QString::fromUtf8(c.save_icon));
    EXPECT_EQ(save->property("kind").toInt(), c.save_kind);
    EXPECT_EQ(save->property("label").toString(), QString::fromUtf8(c.save_label));
    EXPECT_EQ(save->isEnabled(), c.save_enabled);
    EXPECT_TRUE(close->isEnabled());
    // Save keeps the right edge, with or without Preview beside it.
    EXPECT_DOUBLE_EQ(save->mapToItem(footer, QPointF(save->width(), 0)).x(), footer->width() - 20);
    QQuickItem* preview = in_view(QStringLiteral("received_preview_action"));
    EXPECT_EQ(preview != nullptr, c.preview_icon != nullptr);
    if (preview && c.preview_icon) {
      EXPECT_EQ(preview->property("icon").toString(), QString::fromUtf8(c.preview_icon));
      EXPECT_EQ(preview->isEnabled(), c.preview_enabled);
    }
  }
}

// The previews of the whole package start on its first file; a name
// chosen in the package's list opens that file: the view is emptied while
// that file is decrypted for viewing, then shows the package again with
// every file listed and that one selected, provided it has something in
// it. The other files get their previews when they are chosen.
TEST_F(ReceivedView, PreviewsStartOnTheFileTheUserOpened) {
  fixture_.globals().language().set_language(1);
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    int opened;  // -1: the previews of the whole package
    int selected;
    const char* selected_text;  // the text the selected file's preview shows
    int other;                  // another row, and the text it shows once chosen
    const char* other_text;
  };
  const Case cases[] = {
      {{{"bundle.zip", "PK\x03\x04"}, {"scan.png", "not a picture"}, {"agenda.txt", "Room 4."}}, -1, 0, "", 2, "Room 4."},
      {{{"bundle.zip", "PK\x03\x04"}, {"scan.png", "not a picture"}, {"agenda.txt", "Room 4."}}, 2, 2, "Room 4.", 1, ""},
      {{{"first.txt", "Shown."}, {"second.txt", "Not first."}}, 1, 1, "Not first.", 0, "Shown."},
      {{{"tools.txt", "Some."}, {"empty.txt", ""}}, 1, 0, "Some.", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front().first + ", opened " + std::to_string(c.opened));
    open_message(package_of_files(c.files));
    open_view();
    auto& t = transfer();
    ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_contents")) != nullptr; }));
    if (c.opened < 0) {
      t.invoke_show_previews();
    } else {
      // The rows only name the files: a click on one opens nothing.
      const auto rows = all_in_view(QStringLiteral("received_file_row"));
      ASSERT_EQ(rows.size(), c.files.size());
      click(rows[static_cast<std::size_t>(c.opened)]);
      EXPECT_FALSE(t.get_receive_listing());
      EXPECT_TRUE(t.get_receive_loaded());
      t.invoke_open_package_file(c.opened);
      EXPECT_TRUE(t.get_receive_listing());
      EXPECT_FALSE(t.get_receive_loaded());
      EXPECT_EQ(t.get_receive_file_name().toStdString(), c.files[static_cast<std::size_t>(c.opened)].first);
    }
    ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed(); }))
        << "listing " << t.get_receive_listing() << ", loaded " << t.get_receive_loaded() << ", message "
        << t.get_transfer_message().toStdString();
    EXPECT_FALSE(t.get_receive_listing());
    EXPECT_EQ(t.get_preview_index(), c.selected) << c.files.front().first;
    EXPECT_TRUE(t.get_receive_loaded());
    EXPECT_EQ(t.get_sender_label(), QStringLiteral("claire@example.org"));
    EXPECT_EQ(t.get_receive_file_count(), static_cast<int>(c.files.size()));
    ASSERT_EQ(entries().size(), c.files.size());
    const auto text_of = [&](int row) { return entries()[static_cast<std::size_t>(row)].text.toStdString(); };
    ASSERT_TRUE(wait_for([&] { return text_of(c.selected) == c.selected_text; })) << text_of(c.selected);
    if (c.opened >= 0 && *c.other_text) {
      EXPECT_EQ(text_of(c.other), "") << "prepared only once chosen";
    }
    t.set_preview_index(c.other);
    ASSERT_TRUE(wait_for([&] { return text_of(c.other) == c.other_text; })) << text_of(c.other);
  }
}

// A file opened from the list is decrypted again with the identities this
// device holds then, and alone: of two documents only the opened one is
// rendered until the other is chosen. Without an identity of the package
// left, the package comes back with the reason and no file.
TEST_F(ReceivedView, OpeningAFileDecryptsThatFileAloneForViewing) {
  fixture_.globals().language().set_language(1);
  const auto three = test::attachments::make_pdf(3);
  const auto two = test::attachments::make_pdf(2);
  open_message(package_of_files({{"three.pdf", std::string(three.begin(), three.end())},
                                 {"two.pdf", std::string(two.begin(), two.end())}}));
  open_view();
  auto& t = transfer();
  t.invoke_open_package_file(1);
  ASSERT_TRUE(wait_for([&] {
    return t.get_receive_files_listed() && entries().size() == 2 && entries()[1].pages.toList().size() == 2;
  }, 30000));
  settle(500);
  EXPECT_EQ(entries()[1].page_count, 2);
  EXPECT_EQ(entries()[0].page_count, 0);
  EXPECT_TRUE(entries()[0].pages.toList().isEmpty());
  t.set_preview_index(0);
  ASSERT_TRUE(wait_for([&] { return entries()[0].pages.toList().size() == 3; }, 30000));
  EXPECT_EQ(entries()[1].pages.toList().size(), 2);

  // Opened again, then this device's identities removed while the list
  // shows: the file is not opened and the package says why.
  t.invoke_close_received_view();
  open_view();
  ASSERT_TRUE(t.get_receive_loaded());
  auto ids = core::kelvpass::load_local_identities(*db_);
  ASSERT_TRUE(ids);
  for (const auto& id : *ids)
    ASSERT_TRUE(core::storage::transfer_identity_delete(*db_, core::crypto::identity_fingerprint(id)));
  t.invoke_open_package_file(0);
  EXPECT_TRUE(t.get_receive_listing());
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_listing(); }));
  EXPECT_EQ(t.get_transfer_message(), QStringLiteral("Can't decrypt: none of your identities is a recipient of this package."));
  EXPECT_TRUE(t.get_receive_loaded());
  EXPECT_FALSE(t.get_receive_files_listed());
  EXPECT_EQ(t.get_receive_file_count(), 2);
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_message")) != nullptr; }));
}

TEST_F(ReceivedView, EachKindOfFileGetsItsPreviewOrItsReason) {
  fixture_.globals().language().set_language(1);
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\" "
      "fill=\"#1f6fb5\"/></svg>";
  open_message(package_of_files({{"drawing.svg", svg},
                                 {"broken.pdf", "%PDF-1.7 this is not a document"},
                                 {"huge.txt", std::string(26214401, 'a')},
                                 {"latin1.txt", "caf\xe9 cr\xe8me"},
                                 {"archive.zip", "PK\x03\x04"}}));
  open_view();
  auto& t = transfer();
  t.invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed(); }, 30000));
  ASSERT_TRUE(wait_for([&] { return entries().size() == 5 && !entries()[1].error.isEmpty(); }, 20000));
  const auto rows = entries();
  EXPECT_EQ(rows[0].preview_kind, 1);
  EXPECT_EQ(rows[0].image_width, 40);
  EXPECT_EQ(rows[1].preview_kind, 2);
  EXPECT_TRUE(rows[1].pages.toList().isEmpty());
  // Too large: it is not read for a preview and shows the no-preview notice.
  EXPECT_EQ(rows[2].preview_kind, 0);
  EXPECT_TRUE(rows[2].too_large);
  EXPECT_TRUE(rows[2].text.isEmpty());
  EXPECT_EQ(rows[3].preview_kind, 3);
  EXPECT_TRUE(rows[3].text.contains(QChar(0xFFFD)));
  EXPECT_EQ(rows[4].preview_kind, 4);
  // The document's reason shows in place of its pages.
  t.set_preview_index(1);
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("preview_failure_notice")) != nullptr; }));
  EXPECT_TRUE(in_view(QStringLiteral("preview_failure_notice"))->property("text").toString().startsWith(
      QStringLiteral("Preview failed (")));
  EXPECT_EQ(in_view(QStringLiteral("preview_rendering_row")), nullptr);
  t.set_preview_index(2);
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("preview_type_notice")) != nullptr; }));
  EXPECT_EQ(in_view(QStringLiteral("preview_type_notice"))->childItems().value(0)->property("text").toString(),
            QStringLiteral("No preview for this file type (too large)"));
}

// A picture that outlasts its drawing budget (20,000 full-size blurred
// rectangles take minutes, past the budget of every build, the sanitizers'
// included) shows why it is not there, in the view's language; a small
// picture beside it shows as before.
TEST_F(ReceivedView, APictureThatRunsOutOfTimeSaysSoInItsPlace) {
  fixture_.globals().language().set_language(2);
  std::string slow =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">"
      "<defs><filter id='b'><feGaussianBlur stdDeviation='40'/></filter></defs>";
  for (int i = 0; i < 20000; ++i) slow += "<rect width='1999' height='1999' filter='url(#b)'/>";
  slow += "</svg>";
  const std::string small =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\"/></svg>";
  open_message(package_of_files({{"langsam.svg", slow}, {"klein.svg", small}}));
  open_view();
  auto& t = transfer();
  t.invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed(); }, 30000));
  ASSERT_TRUE(wait_for([&] {
    const auto rows = entries();
    return rows.size() == 2 && rows[0].preview_kind == 4 && rows[1].preview_kind == 1;
  }, 60000));
  t.set_preview_index(0);
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("preview_unavailable_notice")) != nullptr; }));
  EXPECT_EQ(in_view(QStringLiteral("preview_unavailable_notice"))->childItems().value(0)->property("text").toString(),
            QStringLiteral("Vorschau nicht möglich (SVG-Bild zu aufwendig zum Zeichnen (über %1 s Rechenzeit)). "
                           "Extrahieren Sie die Datei, um sie zu öffnen.")
                .arg((core::raster::kSvgDrawBudget.count() + 999) / 1000));
  EXPECT_EQ(entries()[1].image_width, 40);
}

// A document page that takes longer than its budget to draw (one huge
// image in a file of 2 KB) shows as paper with a notice on it that it is
// cut, in the view's language; a page drawn whole has no notice.
TEST_F(ReceivedView, ADocumentPageThatTakesTooLongShowsCutWithANotice) {
  fixture_.globals().language().set_language(2);
  const auto whole = test::attachments::make_pdf(1);
  open_message(package_of_files({{"lourde.pdf", kvt::read_text(test::test_data("pdfview/huge_image.pdf"))},
                                 {"ganz.pdf", std::string(whole.begin(), whole.end())}}));
  open_view();
  auto& t = transfer();
  t.invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed(); }, 30000));
  ASSERT_TRUE(wait_for([&] {
    const auto rows = entries();
    return rows.size() == 2 && rows[0].pages.toList().size() == 1 && rows[1].pages.toList().size() == 1;
  }, 60000)) << (entries().empty() ? "" : entries()[0].error.toStdString());
  const auto rows = entries();
  EXPECT_TRUE(rows[0].pages.toList()[0].toMap().value(QStringLiteral("cut")).toBool());
  EXPECT_TRUE(rows[0].error.isEmpty()) << rows[0].error.toStdString();
  EXPECT_FALSE(rows[1].pages.toList()[0].toMap().value(QStringLiteral("cut")).toBool());

  auto note_shown = [&] {
    QQuickItem* note = in_view(QStringLiteral("preview_page_cut_note"));
    return note != nullptr && note->isVisible();
  };
  t.set_preview_index(0);
  ASSERT_TRUE(wait_for(note_shown));
  EXPECT_EQ(in_view(QStringLiteral("preview_page_cut_text"))->property("text").toString(),
            QStringLiteral("Diese Seite braucht zu lange zum Zeichnen: Sie wird nur teilweise gezeigt."));
  t.set_preview_index(1);
  ASSERT_TRUE(wait_for([&] { return !note_shown(); }));
  settle(50);
  EXPECT_FALSE(note_shown());
}

TEST_F(ReceivedView, AlteredContentIsNeitherPreviewedNorSaved) {
  fixture_.globals().language().set_language(1);
  open_message(altered_package());
  open_view();
  auto& t = transfer();
  ASSERT_TRUE(t.get_receive_loaded());
  EXPECT_FALSE(t.get_receive_intact());
  EXPECT_FALSE(t.get_receive_previewable());
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_save_action")) != nullptr; }));
  EXPECT_FALSE(in_view(QStringLiteral("received_save_action"))->isEnabled());
  EXPECT_FALSE(in_view(QStringLiteral("received_preview_action"))->isEnabled());
  EXPECT_EQ(in_view(QStringLiteral("received_integrity_text"))->property("text").toString(),
            QStringLiteral("Integrity not verified: the file may have been modified in transit."));
  // Its name in the list opens nothing.
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_row")) != nullptr; }));
  click(in_view(QStringLiteral("received_file_row")));
  EXPECT_TRUE(t.get_receive_loaded());
  EXPECT_FALSE(t.get_receive_listing());
  // Asked anyway (through the callbacks themselves): refused.
  t.invoke_open_package_file(0);
  EXPECT_TRUE(t.get_receive_loaded());
  EXPECT_FALSE(t.get_receive_listing());
  t.invoke_show_previews();
  t.invoke_save_received_file();
  t.invoke_save_received_file();
  settle(100);
  EXPECT_FALSE(t.get_receive_files_listed());
  EXPECT_EQ(dialogs_, 0);
  EXPECT_TRUE(std::filesystem::is_empty(out_));
  EXPECT_EQ(t.get_transfer_message(), QStringLiteral("The file was modified in transit: it is neither shown nor saved."));
}

TEST_F(ReceivedView, ABadSignatureIsSavedOnlyAtTheSecondPressAndNeverPreviewed) {
  fixture_.globals().language().set_language(1);
  open_message(badly_signed_package());
  open_view();
  auto& t = transfer();
  ASSERT_TRUE(t.get_receive_loaded());
  EXPECT_TRUE(t.get_receive_intact());
  EXPECT_EQ(t.get_sender_trust(), 1);
  EXPECT_FALSE(t.get_receive_previewable());
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("signer_trust_sentence")) != nullptr; }));
  EXPECT_TRUE(in_view(QStringLiteral("signer_trust_sentence"))->property("text").toString().startsWith(
      QStringLiteral("Invalid signature (attributed to claire@example.org): the file may have been modified or forged.")));
  t.invoke_show_previews();
  EXPECT_FALSE(t.get_receive_listing());
  EXPECT_FALSE(t.get_receive_files_listed());
  // The first press only asks again.
  click(in_view(QStringLiteral("received_save_action")));
  EXPECT_EQ(dialogs_, 0);
  EXPECT_TRUE(t.get_transfer_message().startsWith(QStringLiteral("Nothing guarantees who sent this file")));
  click(in_view(QStringLiteral("received_save_action")));
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving() && t.get_transfer_status_text() != QString(); }));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(kvt::read_text(out_ / "invoice.txt"), "Invoice 2026-12.");
}

// The verification rows follow the package the view shows: filled as it
// is loaded, emptied when the view closes, and never left over from an
// earlier package under one that could not be opened.
TEST_F(ReceivedView, TheVerificationRowsFollowTheOpenedPackage) {
  using Row = std::tuple<QString, bool, QString>;
  auto checks = [&] {
    std::vector<Row> out;
    if (auto* m = dynamic_cast<app::ui::RowModel<app::ui::ReceiveCheck>*>(transfer().get_receive_checks()))
      for (const auto& r : m->rows()) out.emplace_back(r.kind, r.passed, r.detail);
    return out;
  };
  const QString hybrid = QString::fromUtf8(core::kelvpass::kHybridAlgorithm);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> package;
    bool intact;
    bool signature;
  };
  const Case cases[] = {
      {"intact, signed by a key known from the package", package_of_files({{"minutes.txt", "Board.\n"}}), true, true},
      {"altered", altered_package(), false, true},
      {"badly signed", badly_signed_package(), true, false},
  };
  for (const auto& c : cases) {
    open_message(c.package);
    open_view();
    ASSERT_TRUE(transfer().get_receive_loaded()) << c.name;
    const auto rows = checks();
    ASSERT_EQ(rows.size(), 3U) << c.name;
    EXPECT_EQ(rows[0], Row(QStringLiteral("signature"), c.signature, hybrid)) << c.name;
    EXPECT_EQ(rows[1], Row(QStringLiteral("signer"), false, QStringLiteral("tofu"))) << c.name;
    EXPECT_EQ(std::get<0>(rows[2]), QStringLiteral("integrity")) << c.name;
    EXPECT_EQ(std::get<1>(rows[2]), c.intact) << c.name;
    EXPECT_NE(std::get<2>(rows[2]), QStringLiteral("0")) << c.name;
    transfer().invoke_close_received_view();
    EXPECT_TRUE(checks().empty()) << c.name;
  }
  // A package for someone else, opened over a loaded one, has no rows.
  open_message(three_files());
  open_view();
  ASSERT_EQ(checks().size(), 3U);
  open_message(package_for_a_stranger());
  open_view();
  EXPECT_EQ(transfer().get_open_error_kind(), 1);
  EXPECT_TRUE(checks().empty());
}

TEST_F(ReceivedView, PackagesForOthersAndClosingInEveryWay) {
  fixture_.globals().language().set_language(1);
  open_message(package_for_a_stranger());
  open_view();
  auto& t = transfer();
  EXPECT_EQ(t.get_open_error_kind(), 1);
  EXPECT_EQ(t.get_open_error_detail(), QString());
  EXPECT_TRUE(t.get_received_view_open());
  EXPECT_EQ(t.get_open_error_text(),
            QStringLiteral("Can't decrypt: none of your identities is a recipient of this package."));
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_open_error")) != nullptr; }));
  EXPECT_EQ(in_view(QStringLiteral("received_file_footer")), nullptr);
  // The rose note on the light and on the dark card.
  for (const auto& [dark, fill] : {std::pair{false, QColor(QStringLiteral("#fff1f2"))},
                                   std::pair{true, QColor::fromRgb(0x4c, 0x05, 0x19, 0x2e)}}) {
    fixture_.globals().theme().set_dark(dark);
    EXPECT_EQ(in_view(QStringLiteral("received_open_error"))->property("color").value<QColor>(), fill) << dark;
  }
  // The dimmed backdrop: a deep blue at half strength in the light theme,
  // black at 65 % in the dark one.
  for (const auto& [dark, dim] : {std::pair{false, QColor::fromRgb(0x0a, 0x0e, 0x20, 0x7f)},
                                  std::pair{true, QColor::fromRgb(0, 0, 0, 0xa6)}}) {
    fixture_.globals().theme().set_dark(dark);
    QQuickItem* backdrop = in_view(QStringLiteral("received_backdrop"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->parentItem()->property("color").value<QColor>(), dim) << dark;
  }
  fixture_.globals().theme().set_dark(false);
  // The close button through accessibility, Escape, the backdrop.
  QAccessible::setActive(true);
  press(in_view(QStringLiteral("transfer_dialog_close")));
  EXPECT_FALSE(t.get_received_view_open());
  EXPECT_EQ(t.get_open_error_kind(), 0);
  open_view();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_view")) != nullptr; }));
  view_->requestActivate();
  in_view(QStringLiteral("received_file_view"))->forceActiveFocus();
  QTest::keyClick(view_, Qt::Key_Escape);
  EXPECT_FALSE(t.get_received_view_open());
  open_view();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_card")) != nullptr; }));
  // A click inside the card keeps it; one on the dimmed area closes it.
  click(in_view(QStringLiteral("received_open_error")));
  EXPECT_TRUE(t.get_received_view_open());
  QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_FALSE(t.get_received_view_open());
}

// A package changed on the way opens on the sentence that says so, in
// the interface language; one whose signature was changed opens with its
// signer marked invalid.
TEST_F(ReceivedView, APackageChangedOnTheWayIsNamedSo) {
  struct Case {
    int language;
    QString text;
  };
  const auto package = payload_byte_changed();
  for (const Case& c : {Case{1, QStringLiteral("The content no longer matches what was sent. Do not open it.")},
                        Case{2, QStringLiteral("Der Inhalt entspricht nicht mehr dem, was gesendet wurde. Öffnen Sie es nicht.")},
                        Case{0, QStringLiteral("Le contenu ne correspond plus à ce qui a été envoyé. Ne l'ouvrez pas.")}}) {
    fixture_.globals().language().set_language(c.language);
    open_message(package);
    open_view();
    auto& t = transfer();
    EXPECT_EQ(t.get_open_error_text(), c.text) << c.language;
    EXPECT_FALSE(t.get_receive_loaded());
    ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_open_error")) != nullptr; }));
    EXPECT_EQ(in_view(QStringLiteral("received_open_error"))->property("message").toString(), c.text);
    t.invoke_close_received_view();
  }
  fixture_.globals().language().set_language(1);
  open_message(signature_byte_changed());
  open_view();
  EXPECT_EQ(transfer().get_open_error_kind(), 0);
  EXPECT_TRUE(transfer().get_receive_loaded());
  EXPECT_EQ(transfer().get_sender_trust(), 1);
}

// A package that cannot be read at all: the view stays open on the
// reader's own reason, with the opening's code as its error kind.
TEST_F(ReceivedView, APackageThatCannotBeReadShowsTheReadersReason) {
  fixture_.globals().language().set_language(1);
  open_message({'K', 'V', 'P', 'F', 3, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 1, 2, 3});
  open_view();
  auto& t = transfer();
  EXPECT_EQ(t.get_open_error_kind(), 3);
  EXPECT_FALSE(t.get_open_error_detail().isEmpty());
  EXPECT_EQ(t.get_open_error_text(), t.get_open_error_detail());
  EXPECT_TRUE(t.get_received_view_open());
  EXPECT_FALSE(t.get_receive_loaded());
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_open_error")) != nullptr; }));
  EXPECT_EQ(in_view(QStringLiteral("received_open_error"))->property("message").toString(), t.get_open_error_detail());
  EXPECT_EQ(in_view(QStringLiteral("received_file_footer")), nullptr);
}

TEST_F(ReceivedView, ReopeningDropsTheEarlierPackagesPages) {
  open_message(three_files());
  open_view();
  auto& t = transfer();
  t.invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed(); }));
  // Closed while the document's pages are still on their way.
  t.invoke_close_received_view();
  open_view();
  settle(1500);
  EXPECT_FALSE(t.get_receive_files_listed());
  EXPECT_TRUE(entries().empty());
}

TEST_F(ReceivedView, ManyFilesWrapTheirChipsSoThatEveryOneCanBeChosen) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 14; ++i) files.push_back({"Chapter " + std::to_string(i + 1) + " of the annual report.txt", "text"});
  // One empty file: listed, with nothing to preview.
  files.push_back({"empty.txt", ""});
  open_message(package_of_files(files));
  open_view();
  auto& t = transfer();
  t.invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed() && in_view(QStringLiteral("preview_chip_row")); }));
  EXPECT_EQ(entries().back().preview_kind, 0);
  settle(100);
  auto* row = in_view(QStringLiteral("preview_chip_row"));
  QList<QQuickItem*> chips;
  for (auto* c : row->childItems())
    if (c->objectName() == QStringLiteral("preview_chip")) chips << c;
  ASSERT_EQ(chips.size(), 15);
  // Every chip lies inside the section, the later ones on further lines.
  for (auto* c : chips) {
    EXPECT_LE(c->x() + c->width(), row->width() + 0.5);
    EXPECT_LE(c->width(), 200.0);
  }
  EXPECT_GT(chips.back()->y(), chips.front()->y());
  // The last one is chosen by a press through accessibility as by a click.
  QAccessible::setActive(true);
  press(chips.back());
  EXPECT_EQ(t.get_preview_index(), 14);
  click(chips[13]);
  EXPECT_EQ(t.get_preview_index(), 13);
}

// A package of more files than the lists show at once: the card's lines,
// the rows before the previews and the chips past a few dozen exist only
// while in sight, and every file can still be reached and previewed.
TEST_F(ReceivedView, ALargePackageMakesOnlyTheFilesInSightAndReachesEveryOne) {
  constexpr int kFiles = 300;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < kFiles; ++i) files.push_back({"part-" + std::to_string(i) + ".txt", "Text of part " + std::to_string(i) + "."});
  open_message(package_of_files(files));
  // The lines a list has made, by their names.
  const auto lines_of = [](QQuickItem* list) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == QStringLiteral("package_file_row")) out << item->property("file_name").toString();
      for (auto* c : item->childItems()) walk(c);
    };
    walk(list);
    return out;
  };
  // The card under the message: every file counted, a bounded number of lines made.
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_file_list")) != nullptr; }));
  auto* card_list = find_named(QStringLiteral("package_file_list"));
  EXPECT_EQ(card_list->property("count").toInt(), kFiles);
  EXPECT_TRUE(lines_of(card_list).contains(QStringLiteral("part-0.txt")));
  EXPECT_LT(lines_of(card_list).size(), 60);
  QMetaObject::invokeMethod(card_list, "positionViewAtEnd");
  settle(100);
  EXPECT_TRUE(lines_of(card_list).contains(QStringLiteral("part-299.txt")));

  open_view();
  auto& t = transfer();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_list")) != nullptr; }));
  auto* list = in_view(QStringLiteral("received_file_list"));
  EXPECT_EQ(list->property("count").toInt(), kFiles);
  EXPECT_LT(all_in_view(QStringLiteral("received_file_row")).size(), 60U);
  // The last row, scrolled to, names its file; the file opened shows.
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  settle(100);
  QQuickItem* last = nullptr;
  for (auto* r : all_in_view(QStringLiteral("received_file_row")))
    if (r->property("index").toInt() == kFiles - 1) last = r;
  ASSERT_NE(last, nullptr);
  ASSERT_FALSE(last->childItems().isEmpty());
  EXPECT_EQ(last->childItems().front()->property("text").toString(), QStringLiteral("part-299.txt"));
  QAccessible::setActive(true);
  t.invoke_open_package_file(kFiles - 1);
  ASSERT_TRUE(wait_for([&] { return t.get_receive_files_listed() && in_view(QStringLiteral("preview_text")) != nullptr; }));
  EXPECT_EQ(t.get_preview_index(), kFiles - 1);
  EXPECT_EQ(in_view(QStringLiteral("preview_text"))->property("text").toString(), QStringLiteral("Text of part 299."));
  // The chips: a bounded number made, the chosen one in sight, and another
  // one chosen by its press shows its own text.
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("preview_chip_row")) != nullptr; }));
  settle(100);
  const auto chips = all_in_view(QStringLiteral("preview_chip"));
  EXPECT_LT(chips.size(), 60U);
  QQuickItem* chosen = nullptr;
  QQuickItem* other = nullptr;
  for (auto* c : chips) {
    if (!c->isVisible()) continue;
    if (c->property("chosen").toBool()) chosen = c;
    else if (other == nullptr) other = c;
  }
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->property("index").toInt(), kFiles - 1);
  ASSERT_NE(other, nullptr);
  const int other_index = other->property("index").toInt();
  press(other);
  EXPECT_EQ(t.get_preview_index(), other_index);
  ASSERT_TRUE(wait_for([&] {
    auto* text = in_view(QStringLiteral("preview_text"));
    return text && text->property("text").toString() == QStringLiteral("Text of part %1.").arg(other_index);
  }));
}

TEST_F(ReceivedWaiting, TheCardsButtonsAnswerAPressThroughAccessibility) {
  QAccessible::setActive(true);
  open_message(three_files());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_verify_button")) != nullptr; }));
  int verified = 0;
  int opened = 0;
  fixture_.globals().reader().on_verify_transfer_package([&](int entry, int package) {
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(package, 0);
    ++verified;
  });
  fixture_.globals().reader().on_open_transfer_package([&](int, int) { ++opened; });
  for (const char* name : {"package_verify_button", "package_open_button"}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find_named(QString::fromLatin1(name)));
    ASSERT_TRUE(a && a->actionInterface()) << name;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(verified, 1);
  EXPECT_EQ(opened, 1);
}

// The card's lower parts by the state of its check: the progress line
// while a check runs and no verdict is known (a failure then waits), the
// failure otherwise, the verdict only without a failure, the note only
// while nothing is known; Verify until a verdict exists. The lines keep
// 16 px on each side.
TEST_F(ReceivedView, TheCardShowsOneStateOfItsCheckAtATime) {
  QObject* object = fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.ReceivedTransfer\n"
      "Window { id: w; width: 600; height: 400; visible: true\n"
      "  property bool busy: false; property string status: \"\"; property string error: \"\"\n"
      "  TransferPackageCard { objectName: \"probe_card\"; card_width: 448; busy: w.busy;\n"
      "    busy_label: \"Verifying\u2026\"; status_text: w.status; error_text: w.error; note_text: \"A note\";\n"
      "    verify_label: \"Verify\"; open_label: \"Open\"; file_count_text: \"0 files\" } }"));
  auto* window = qobject_cast<QQuickWindow*>(object);
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* what;
    bool verifying;
    const char* verdict;
    const char* error;
    std::vector<const char*> shown;
  };
  const std::vector<Case> cases = {
      {"checking", true, "", "", {"package_progress_line", "package_verify_button"}},
      {"checking again after a failure", true, "", "Could not read the package.",
       {"package_progress_line", "package_verify_button"}},
      {"failed", false, "", "Could not read the package.", {"package_error_line", "package_verify_button"}},
      {"a verdict and a later failure", true, "Signed by Claire", "Could not read the package.", {"package_error_line"}},
      {"a verdict while checking", true, "Signed by Claire", "", {"package_status_block"}},
      {"a verdict", false, "Signed by Claire", "", {"package_status_block"}},
      {"nothing known yet", false, "", "", {"package_note", "package_verify_button"}},
  };
  const std::vector<QString> parts = {"package_progress_line", "package_error_line", "package_status_block",
                                      "package_note", "package_verify_button"};
  const auto find = [&](const QString& name) {
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == name && item->isVisible()) return item;
      for (auto* c : item->childItems())
        if (auto* f = walk(c)) return f;
      return nullptr;
    };
    return walk(window->contentItem());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->setProperty("busy", c.verifying);
    window->setProperty("status", QString::fromUtf8(c.verdict));
    window->setProperty("error", QString::fromUtf8(c.error));
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::ui::wait_for_layout(window));
    for (const QString& part : parts) {
      const bool expected = std::find_if(c.shown.begin(), c.shown.end(), [&](const char* n) {
                              return part == QLatin1String(n);
                            }) != c.shown.end();
      EXPECT_EQ(find(part) != nullptr, expected) << part.toStdString();
    }
    for (const char* line : {"package_progress_line", "package_error_line"}) {
      if (QQuickItem* item = find(QString::fromLatin1(line))) {
        QQuickItem* card = find(QStringLiteral("probe_card"));
        EXPECT_EQ(item->mapToItem(card, QPointF()).x(), 16) << line;
        if (QLatin1String(line) == QLatin1String("package_error_line")) {
          EXPECT_EQ(item->width(), 448 - 32);
        }
      }
    }
  }
  window->close();
}

// The open button is neutral only for a status of kind 2; any other kind,
// or no status yet, keeps it primary. Its click and Verify's reach the
// card's own callbacks, and Verify rests while the card is busy.
TEST_F(ReceivedView, TheCardsOpenButtonStyleAndCallbacks) {
  QObject* object = fixture_.create(QStringLiteral(
      "import QtQuick\nimport Kelvaran.ReceivedTransfer\n"
      "Window { id: w; width: 600; height: 400; visible: true\n"
      "  property int kind: 0; property string status: \"\"; property bool busy: false\n"
      "  property int verified: 0; property int opened: 0\n"
      "  TransferPackageCard { card_width: 448; status_kind: w.kind; status_text: w.status; busy: w.busy;\n"
      "    verify_label: \"Verify\"; open_label: \"Open\"; onVerify: w.verified++; onOpen_package: w.opened++ } }"));
  auto* window = qobject_cast<QQuickWindow*>(object);
  ASSERT_NE(window, nullptr);
  const std::function<QQuickItem*(QQuickItem*, const QString&)> walk = [&](QQuickItem* item, const QString& name) {
    if (item->objectName() == name && item->isVisible()) return item;
    for (auto* c : item->childItems())
      if (auto* f = walk(c, name)) return f;
    return static_cast<QQuickItem*>(nullptr);
  };
  const auto named = [&](const QString& name) { return walk(window->contentItem(), name); };
  struct Case {
    int kind;
    const char* status;
    bool primary;
  };
  for (const Case& c : {Case{2, "Package altered", false}, Case{2, "", true}, Case{1, "Unknown sender", true},
                        Case{0, "Signed by Claire", true}, Case{3, "Encrypted", true}}) {
    SCOPED_TRACE(c.kind);
    window->setProperty("kind", c.kind);
    window->setProperty("status", QString::fromUtf8(c.status));
    QCoreApplication::processEvents();
    ASSERT_NE(named(QStringLiteral("package_open_button")), nullptr);
    EXPECT_EQ(named(QStringLiteral("package_open_button"))->property("primary").toBool(), c.primary);
  }
  window->setProperty("status", QString());
  QCoreApplication::processEvents();
  ASSERT_TRUE(test::ui::wait_for_layout(window));
  QQuickItem* verify = named(QStringLiteral("package_verify_button"));
  QQuickItem* open = named(QStringLiteral("package_open_button"));
  ASSERT_NE(verify, nullptr);
  const auto press = [&](QQuickItem* item) {
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, 18)).toPoint());
  };
  press(verify);
  press(open);
  EXPECT_EQ(window->property("verified").toInt(), 1);
  EXPECT_EQ(window->property("opened").toInt(), 1);
  window->setProperty("busy", true);
  QCoreApplication::processEvents();
  press(verify);
  EXPECT_EQ(window->property("verified").toInt(), 1) << "a busy card's Verify rests";
  EXPECT_DOUBLE_EQ(verify->opacity(), 0.6);
  window->close();
}

TEST_F(ReceivedView, AccessibilityTreeOfTheCheckedCard) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_status_block")) != nullptr; }));
  settle(100);
  QString dump = test::ui::accessibility_dump(*window_);
  // The card's part of the reader's tree.
  dump = dump.mid(dump.indexOf(QStringLiteral("Grouping \"KelvPass package\"")));
  const QString path = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                       QStringLiteral("/app/transfer/accessibility_card_en.txt");
  QFile file(path);
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump, QString::fromUtf8(file.readAll()));
}

TEST_F(ReceivedView, AccessibilityTreeOfTheOpenedView) {
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  open_message(three_files());
  open_view();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_footer")) != nullptr; }));
  settle(100);
  const QString dump = test::ui::accessibility_dump(*view_);
  const QString path = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                       QStringLiteral("/app/transfer/accessibility_received_en.txt");
  QFile file(path);
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump, QString::fromUtf8(file.readAll()));
  // Every button of the footer answers a press through accessibility.
  int shown = 0;
  transfer().on_show_previews([&] { ++shown; });
  press(in_view(QStringLiteral("received_preview_action")));
  EXPECT_EQ(shown, 1);
}

// The pieces of the transfer dialogs at a given width: the header's close
// square at the right end and its text column between tile and square;
// a section title that gives way to its link, which keeps its own width;
// a removable entry's label cut before its square; an empty note still a
// 24-px box, a long one as high as its wrapped text and 24. Clicks reach a
// piece's callback only from its own target.
TEST_F(ReceivedView, TheDialogPiecesPlaceTheirPartsByTheirWidth) {
  QObject* object = fixture_.create(QStringLiteral(
      "import QtQuick\nimport QtQuick.Layouts\nimport Kelvaran.TransferSend\n"
      "Window { id: w; width: 400; height: 400; visible: true\n"
      "  property int closed: 0; property int linked: 0; property int removed: 0\n"
      "  Column {\n"
      "    TransferDialogHeader { objectName: \"header\"; width: 300; title: \"Send an encrypted file\";\n"
      "      subtitle: \"\"; onClose: w.closed++ }\n"
      "    SectionHeader { objectName: \"section\"; width: 200; height: 22;\n"
      "      title: \"Recipients of the encrypted file you send\"; link_text: \"Add\"; onLink_clicked: w.linked++ }\n"
      "    RemovableEntry { objectName: \"entry\"; width: 200;\n"
      "      label: \"a-very-long-recipient-address@example.org\"; onRemove_clicked: w.removed++ }\n"
      "    TransferNote { objectName: \"note\"; width: 200 }\n"
      "    ColumnLayout { objectName: \"entry_host\"; RemovableEntry { label: \"\" } } } }"));
  auto* window = qobject_cast<QQuickWindow*>(object);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(test::ui::wait_for_layout(window));
  const auto named = [&](const char* name) {
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == QLatin1String(name) && item->isVisible()) return item;
      for (auto* c : item->childItems())
        if (auto* f = walk(c)) return f;
      return nullptr;
    };
    return walk(window->contentItem());
  };
  struct Case {
    const char* piece;
    const char* setup;       // run first in the piece's scope ("" for none)
    const char* expression;  // evaluated in the piece's scope
    const char* expected;
  };
  const Case cases[] = {
      {"header", "", "height + '|' + children[3].y", "81|80"},
      {"header", "", "children[2].x + '|' + children[1].x + '|' + children[1].width", "248|72|164"},
      // An empty subtitle keeps the title at the top of the column.
      {"header", "", "children[1].children[0].y", "0"},
      {"section", "", "Math.round(children[0].children[1].x + children[0].children[1].width)", "200"},
      {"section", "", "children[0].children[0].truncated", "true"},
      {"section", "", "children[0].children[1].width === children[0].children[1].children[0].children[0].implicitWidth",
       "true"},
      // Too narrow for both: the title gives up all its width, the link none.
      {"section", "width = 10", "children[0].children[1].width === children[0].children[1].children[0].children[0].implicitWidth",
       "true"},
      {"section", "width = 200; link_text = ''", "children[0].children[0].width + '|' + children[0].children[1].visible", "200|false"},
      {"entry", "", "height + '|' + children[0].x + '|' + children[0].width + '|' + children[0].truncated", "34|12|150|true"},
      {"entry", "", "children[1].x + '|' + children[1].y + '|' + children[1].width", "170|4|26"},
      // A list gives an entry at least its paddings and its whole button.
      {"entry_host", "", "implicitWidth + '|' + implicitHeight", "50|34"},
      {"note", "", "height", "24"},
      {"note", "message = 'Saved in the Downloads folder of this device, under the name of the file it came with.'",
       "height - children[0].implicitHeight + '|' + (children[0].lineCount > 1)", "24|true"},
      // Rose by default; the tone flag gives the amber box and text.
      {"note", "", "color + '|' + children[0].color", "#fff1f2|#9f1239"},
      {"note", "tone = true", "color + '|' + children[0].color", "#fffbeb|#78350f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.piece) + ": " + c.expression);
    QQuickItem* piece = named(c.piece);
    ASSERT_NE(piece, nullptr);
    if (*c.setup) {
      QQmlExpression(fixture_.engine().rootContext(), piece, QString::fromUtf8(c.setup)).evaluate();
      ASSERT_TRUE(test::ui::wait_for_layout(window));
    }
    QQmlExpression e(fixture_.engine().rootContext(), piece, QString::fromUtf8(c.expression));
    const QVariant result = e.evaluate();
    ASSERT_FALSE(e.hasError()) << e.error().toString().toStdString();
    EXPECT_EQ(result.toString().toStdString(), c.expected);
  }

  // Only the close square, the link and the remove square answer a click.
  const auto click = [&](QQuickItem* item, QPointF at) {
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
  };
  QQuickItem* header = named("header");
  click(header, {40, 40});    // the tile
  click(header, {100, 30});   // the title
  click(header, {150, 80});   // the separator
  EXPECT_EQ(window->property("closed").toInt(), 0);
  click(header, {248 + 18, 20 + 18});
  EXPECT_EQ(window->property("closed").toInt(), 1);
  QQuickItem* entry = named("entry");
  click(entry, {40, 17});     // the label
  EXPECT_EQ(window->property("removed").toInt(), 0);
  click(entry, {170 + 13, 4 + 13});
  EXPECT_EQ(window->property("removed").toInt(), 1);
  QQuickItem* section = named("section");
  QQmlExpression(fixture_.engine().rootContext(), section, QStringLiteral("link_text = 'Add'")).evaluate();
  ASSERT_TRUE(test::ui::wait_for_layout(window));
  click(section, {20, 11});   // the title
  EXPECT_EQ(window->property("linked").toInt(), 0);
  QQuickItem* link = named("section_header_link");
  ASSERT_NE(link, nullptr);
  click(link, {link->width() / 2, 11});
  EXPECT_EQ(window->property("linked").toInt(), 1);
  window->close();
}

// The preview pane shows the one element its record's kind names, and the
// kind alone decides it: the too-large flag only adds its words to the
// notice of a file without preview, and never hides a picture or a text the
// record carries. A kind it does not know leaves the header alone.
TEST_F(ReceivedView, ThePreviewPaneShowsTheElementOfItsKindOnly) {
  fixture_.globals().language().set_language(1);
  QQuickWindow* window = preview_window(400);
  ASSERT_NE(window, nullptr);
  auto* pane = window->findChild<QQuickItem*>(QStringLiteral("pane"));
  ASSERT_NE(pane, nullptr);
  const auto shown = [&](const char* name) {
    auto* found = pane->findChild<QQuickItem*>(QString::fromLatin1(name));
    return found != nullptr && found->isVisible();
  };
  struct Case {
    const char* record;   // a script value for the pane's preview
    const char* element;  // the one element shown, "" for the header alone
    const char* notice;   // the kind-0 notice's text, when it shows
  };
  const Case cases[] = {
      {"({name: 'a.bin', preview_kind: 0, too_large: false})", "preview_type_notice",
       "No preview for this file type"},
      {"({name: 'a.bin', preview_kind: 0, too_large: true})", "preview_type_notice",
       "No preview for this file type (too large)"},
      {"({name: 'a.txt', preview_kind: 3, too_large: true, text: 'one line'})", "preview_text_box", ""},
      {"({name: 'a.zip', preview_kind: 4, too_large: true})", "preview_unavailable_notice", ""},
      {"({name: 'a.dat', preview_kind: 5})", "", ""},
      {"({name: 'a.dat', preview_kind: -1, too_large: true})", "", ""},
  };
  const char* const elements[] = {"preview_type_notice", "preview_unavailable_notice", "preview_image_box",
                                  "preview_text_box", "preview_page_card"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    QQmlExpression set(fixture_.engine().rootContext(), pane, QStringLiteral("preview = ") + QString::fromUtf8(c.record));
    set.evaluate();
    ASSERT_FALSE(set.hasError()) << set.error().toString().toStdString();
    ASSERT_TRUE(test::ui::wait_for_layout(window));
    for (const char* e : elements) EXPECT_EQ(shown(e), std::string(e) == c.element) << e;
    const qreal header = pane->findChild<QQuickItem*>(QStringLiteral("preview_name"))->height();
    if (!*c.element) {
      EXPECT_EQ(pane->height(), header);
    }
    if (*c.notice) {
      EXPECT_EQ(pane->findChild<QQuickItem*>(QStringLiteral("preview_type_notice"))
                    ->childItems()
                    .value(0)
                    ->property("text")
                    .toString(),
                QString::fromUtf8(c.notice));
    }
  }
  // The notice in each language, nothing added to it.
  QQmlExpression(fixture_.engine().rootContext(), pane, QStringLiteral("preview = ({name: 'a.bin', preview_kind: 0})"))
      .evaluate();
  const std::pair<int, const char*> languages[] = {{0, "Aper\u00e7u indisponible pour ce type de fichier"},
                                                   {1, "No preview for this file type"},
                                                   {2, "Keine Vorschau f\u00fcr diesen Dateityp"}};
  for (const auto& [language, text] : languages) {
    fixture_.globals().language().set_language(language);
    ASSERT_TRUE(test::ui::wait_for_layout(window));
    EXPECT_EQ(pane->findChild<QQuickItem*>(QStringLiteral("preview_type_notice"))->childItems().value(0)->property("text").toString(),
              QString::fromUtf8(text))
        << language;
  }
  fixture_.globals().language().set_language(1);
  window->close();
}

// The pane's title line: a name that does not fit is cut at its end 90 px
// before the pane's edge, the size following it 6 px on at its whole width;
// a size text wider than those 90 px cuts the name further, so that the
// line never passes the pane's width.
TEST_F(ReceivedView, ThePreviewTitleCutsTheNameAndKeepsTheSizeWhole) {
  fixture_.globals().language().set_language(1);
  QQuickWindow* window = preview_window(240);
  ASSERT_NE(window, nullptr);
  auto* pane = window->findChild<QQuickItem*>(QStringLiteral("pane"));
  ASSERT_NE(pane, nullptr);
  enum class Cut { None, AtTheLimit, BeforeTheSize };
  struct Case {
    const char* record;
    Cut cut;
  };
  const Case cases[] = {
      {"({name: 'a.txt', preview_kind: 3, text: 'x', size_text: '12', size_unit: 1})", Cut::None},
      {"({name: 'Quarterly report of the regional office, final.pdf', preview_kind: 3, text: 'x', size_text: '12', "
       "size_unit: 1})",
       Cut::AtTheLimit},
      {"({name: 'Quarterly report of the regional office, final.pdf', preview_kind: 3, text: 'x', "
       "size_text: '123456789012345', size_unit: 3})",
       Cut::BeforeTheSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    QQmlExpression set(fixture_.engine().rootContext(), pane, QStringLiteral("preview = ") + QString::fromUtf8(c.record));
    set.evaluate();
    ASSERT_FALSE(set.hasError()) << set.error().toString().toStdString();
    ASSERT_TRUE(test::ui::wait_for_layout(window));
    auto* name = pane->findChild<QQuickItem*>(QStringLiteral("preview_name"));
    auto* size = pane->findChild<QQuickItem*>(QStringLiteral("preview_size"));
    ASSERT_TRUE(name && size);
    EXPECT_EQ(name->property("truncated").toBool(), c.cut != Cut::None);
    EXPECT_DOUBLE_EQ(size->width(), size->implicitWidth());
    EXPECT_DOUBLE_EQ(size->x(), name->x() + name->width() + 6);
    EXPECT_LE(size->mapToItem(pane, QPointF(size->width(), 0)).x(), 240.0 + 1e-6);
    switch (c.cut) {
      case Cut::None:
        EXPECT_DOUBLE_EQ(name->width(), name->implicitWidth());
        break;
      case Cut::AtTheLimit:
        EXPECT_LT(size->width(), 84);
        EXPECT_DOUBLE_EQ(name->width(), 240 - 90);
        break;
      case Cut::BeforeTheSize:
        EXPECT_GT(size->width(), 84);
        EXPECT_DOUBLE_EQ(name->width() + 6 + size->width(), 240);
        break;
    }
  }
  window->close();
}

// The text box and the page card cut what they scroll at their border: a
// page or a text pushed up under the top edge never paints over the border
// line or past the rounded corners, which keep the colours around the box.
TEST_F(ReceivedView, ScrolledPreviewsStayInsideTheirBorder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage page(100, 400, QImage::Format_RGB32);
  page.fill(QColor(QStringLiteral("#ff0000")));
  const QString page_file = dir.filePath(QStringLiteral("page.png"));
  ASSERT_TRUE(page.save(page_file));
  QString blocks;
  for (int i = 0; i < 60; ++i) blocks += QStringLiteral("\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\n");
  QQuickWindow* window = preview_window(240);
  ASSERT_NE(window, nullptr);
  auto* pane = window->findChild<QQuickItem*>(QStringLiteral("pane"));
  ASSERT_NE(pane, nullptr);
  pane->setX(20);  // the window's colour around it
  struct Case {
    const char* what;
    QString record;
    const char* box;
    const char* view;
  };
  const Case cases[] = {
      {"pages", QStringLiteral("({name: 'a.pdf', preview_kind: 2, page_count: 1, pages: [{source: '%1', width: 100, height: 400}]})")
                    .arg(QUrl::fromLocalFile(page_file).toString()),
       "preview_page_card", "preview_page_view"},
      {"text", QStringLiteral("({name: 'a.txt', preview_kind: 3, text: '%1'})").arg(blocks), "preview_text_box",
       "preview_text_view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QQmlExpression set(fixture_.engine().rootContext(), pane, QStringLiteral("preview = ") + c.record);
    set.evaluate();
    ASSERT_FALSE(set.hasError()) << set.error().toString().toStdString();
    ASSERT_TRUE(test::ui::wait_for_layout(window));
    auto* box = pane->findChild<QQuickItem*>(QString::fromLatin1(c.box));
    auto* view = pane->findChild<QQuickItem*>(QString::fromLatin1(c.view));
    ASSERT_TRUE(box && view);
    ASSERT_GT(view->property("contentHeight").toReal(), view->height());
    const QColor border = box->property("border").value<QObject*>()->property("color").value<QColor>();
    for (const qreal scrolled : {5.0, 9.0, 13.0, 17.0, 40.0}) {
      SCOPED_TRACE(scrolled);
      view->setProperty("contentY", scrolled);
      QTest::qWait(50);
      const QImage shot = window->grabWindow();
      const qreal scale = qreal(shot.width()) / window->width();
      const auto at = [&](qreal x, qreal y) {
        const QPointF p = box->mapToScene(QPointF(x, y));
        return shot.pixelColor(QPoint(qFloor(p.x() * scale), qFloor(p.y() * scale)));
      };
      // The top border line, from one rounded corner to the other.
      for (qreal x = 4; x < box->width() - 4; x += 1) {
        const QColor seen = at(x, 0.5);
        EXPECT_LE(std::abs(seen.red() - border.red()) + std::abs(seen.green() - border.green()) +
                      std::abs(seen.blue() - border.blue()),
                  12)
            << "x " << x << ": " << seen.name().toStdString();
      }
      // Outside the rounded corners lies the window's own colour.
      EXPECT_EQ(at(0, 0), at(-1, -1));
      EXPECT_EQ(at(box->width() - 0.5, 0), at(box->width() + 1, -1));
    }
  }
  window->close();
}

class ReceivedScreens : public ReceivedBase, public ::testing::WithParamInterface<ShotCase> {
  bool check_on_load() override { return false; }
 protected:
  void SetUp() override {
    ReceivedBase::SetUp();
    fixture_.globals().theme().set_dark(GetParam().dark);
    fixture_.globals().language().set_language(GetParam().language);
  }
  void expect_picture(QQuickWindow* window, const char* screen) {
    settle(300);
    const QImage shot = window->grabWindow();
    const QString file = QStringLiteral("%1_%2").arg(QLatin1String(screen), QLatin1String(GetParam().name));
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
      shot.save(dir + QStringLiteral("/") + file + QStringLiteral(".png"));
    const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
    const QString reference = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) + QStringLiteral("/app/transfer/") +
                              file + (variant.isEmpty() ? QString() : QStringLiteral("_") + variant) +
                              QStringLiteral(".png");
    const auto result = test::ui::compare_with_reference(shot, reference, 16, 0.005);
    EXPECT_TRUE(result.same) << result.detail.toStdString();
  }
};

TEST_P(ReceivedScreens, CardBeforeAndAfterTheCheck) {
  open_message(three_files());
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_note")) != nullptr; }));
  expect_picture(window_, "package_card");
  fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("package_status_block")) != nullptr; }));
  expect_picture(window_, "package_card_verified");
}

TEST_P(ReceivedScreens, OpenedViewAndItsPreviews) {
  open_message(three_files());
  open_view();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_footer")) != nullptr; }));
  expect_picture(view_, "received_view");
  transfer().invoke_show_previews();
  ASSERT_TRUE(wait_for([&] { return transfer().get_receive_files_listed() && in_view(QStringLiteral("preview_image")); }));
  expect_picture(view_, "received_previews");
  transfer().set_preview_index(1);
  // Thirty pages drawn by the PDF library: a minute leaves room for the
  // sanitizer build on a machine busy with the rest of the suite.
  ASSERT_TRUE(wait_for([&] { return entries()[1].pages.toList().size() == 30 && in_view(QStringLiteral("preview_page_image")); },
                       60000));
  expect_picture(view_, "received_document");
}

TEST_P(ReceivedScreens, AlteredPackage) {
  open_message(altered_package());
  open_view();
  ASSERT_TRUE(wait_for([&] { return in_view(QStringLiteral("received_file_footer")) != nullptr; }));
  expect_picture(view_, "received_altered");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReceivedScreens, test::reader::shot_cases(), test::reader::shot_name);

}  // namespace
