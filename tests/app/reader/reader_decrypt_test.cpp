// An OpenPGP message in the reader: offered for decryption, decrypted by
// gpg with a key of a private keyring on the user's press, its text shown
// in place of the armour; a message for someone else's key says why it
// cannot be read.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "reader_fixture.h"

namespace {

using namespace kelv;
namespace fs = std::filesystem;

bool run_ok(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class ReaderDecrypt : public test::reader::ReaderFixture {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    home_ = keys_.path() / "gnupg";
    env.decrypt_options = [home = home_] {
      core::commands::secure::DecryptOptions o;
      o.gpg_home = home;
      return o;
    };
  }
  std::string gpg(const fs::path& home) {
    return "gpg --homedir " + home.string() + " --batch --pinentry-mode loopback --passphrase '' ";
  }
  // The armoured text of `plain` encrypted to the key of `home`.
  std::string encrypted_to(const fs::path& home, const std::string& address, const std::string& plain) {
    std::ofstream(keys_.path() / "plain.txt", std::ios::binary) << plain;
    const auto out = keys_.path() / "out.asc";
    fs::remove(out);
    EXPECT_TRUE(run_ok(gpg(home) + "--armor --trust-model always -r " + address + " -o " + out.string() +
                       " --encrypt " + (keys_.path() / "plain.txt").string()));
    std::stringstream ss;
    ss << std::ifstream(out).rdbuf();
    return ss.str();
  }
  bool make_key(const fs::path& home, const std::string& who) {
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all);
    return run_ok(gpg(home) + "--quick-gen-key '" + who + "' future-default default never");
  }
  std::uint32_t store_armoured(const std::string& armour) {
    const std::string raw = "From: Claire Martin <claire@example.org>\r\nTo: me@example.org\r\nSubject: Secret\r\n"
                            "Message-ID: <e1@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + armour;
    return store(raw, true, [](core::records::MailDetail& d) {
      core::records::Encryption e;
      e.scheme = core::records::Scheme::Openpgp;
      e.canDecrypt = true;
      e.inline_ = true;
      d.security.encryption = e;
    });
  }
  void press(const char* name) {
    QQuickItem* item = find_named(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

  test::TempDir keys_;
  fs::path home_;
};

// The signature block of an encrypted message is the decrypted text's: the
// armour has none, and its read must not stand once the text is in.
TEST_F(ReaderDecrypt, TheSignatureBlockIsReadAgainFromTheDecryptedText) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  set_mark_read("never");
  ASSERT_TRUE(make_key(home_, "Me <me@example.org>"));
  open(store_armoured(encrypted_to(home_, "me@example.org", "The code is 4711.\n-- \nClaire Martin\n")), "Secret");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypt_offered; }));
  EXPECT_EQ(handlers_->entries().entries()[0].signature_block, std::nullopt);
  press("reader_decrypt");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypted || !row(0).alert_text.isEmpty(); }, 30000));
  ASSERT_TRUE(row(0).decrypted) << row(0).alert_text.toStdString();
  EXPECT_TRUE(wait_for([&] { return handlers_->entries().entries()[0].signature_block == "Claire Martin"; }))
      << handlers_->entries().entries()[0].signature_block.value_or("(none)");
}

TEST_F(ReaderDecrypt, AnOpenPgpMessageIsDecryptedOnRequest) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  QAccessible::setActive(true);
  fixture_.globals().language().set_language(1);
  set_mark_read("never");
  ASSERT_TRUE(make_key(home_, "Me <me@example.org>"));
  open(store_armoured(encrypted_to(home_, "me@example.org", "The code is 4711.\n")), "Secret");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypt_offered; }));
  EXPECT_EQ(row(0).lock_code, 3);
  press("reader_decrypt");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypted || !row(0).alert_text.isEmpty(); }, 30000));
  ASSERT_TRUE(row(0).decrypted) << row(0).alert_text.toStdString();
  EXPECT_FALSE(row(0).decrypt_offered);
  ASSERT_TRUE(wait_for([&] { return row(0).text_shown; }));
  EXPECT_EQ(row(0).plain_text.trimmed(), QStringLiteral("The code is 4711."));
  EXPECT_EQ(find_named(QStringLiteral("reader_decrypt")), nullptr);

  // A message for a key this keyring lacks.
  const auto other = keys_.path() / "other";
  ASSERT_TRUE(make_key(other, "Zoe <zoe@example.org>"));
  ASSERT_TRUE(run_ok(gpg(other) + "--armor -o " + (keys_.path() / "zoe.asc").string() + " --export zoe@example.org"));
  ASSERT_TRUE(run_ok(gpg(home_) + "--import " + (keys_.path() / "zoe.asc").string()));
  open(store_armoured(encrypted_to(home_, "zoe@example.org", "not for me\n")), "Secret");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypt_offered; }));
  press("reader_decrypt");
  // While it runs the button stays, disabled, and says so; no other line
  // tells of the same decryption.
  ASSERT_TRUE(wait_for([&] { return row(0).decrypting; }));
  EXPECT_TRUE(row(0).decrypt_offered);
  EXPECT_FALSE(row(0).show_decrypting_line);
  ASSERT_TRUE(wait_for([&] { return !row(0).alert_text.isEmpty(); }, 30000));
  EXPECT_FALSE(row(0).decrypted);
  EXPECT_FALSE(row(0).decrypting);
  EXPECT_TRUE(row(0).decrypt_offered) << "a failed decryption can be tried again";
  // The failure is a plain rose line with its reason under the action row,
  // and the button itself offers the decryption again: no card, no second
  // button.
  ASSERT_TRUE(wait_for([&] {
    auto* button = find_named(QStringLiteral("reader_decrypt"));
    return find_named(QStringLiteral("reader_alert")) != nullptr && button != nullptr && button->isEnabled();
  }));
  settle(50);
  auto* alert = find_named(QStringLiteral("reader_alert"));
  EXPECT_EQ(alert->property("text").toString(), row(0).alert_text);
  // It says first that the decryption failed, then why.
  EXPECT_TRUE(row(0).alert_text.startsWith(QStringLiteral("Decryption failed"))) << row(0).alert_text.toStdString();
  EXPECT_GT(row(0).alert_text.size(), QStringLiteral("Decryption failed: ").size());
  EXPECT_EQ(alert->property("color").value<QColor>(), QColor(QStringLiteral("#9f1239")));
  auto* alert_node = QAccessible::queryAccessibleInterface(alert);
  ASSERT_NE(alert_node, nullptr);
  EXPECT_EQ(alert_node->role(), QAccessible::StaticText);
  EXPECT_EQ(alert_node->text(QAccessible::Name), row(0).alert_text);
  EXPECT_EQ(find_named(QStringLiteral("part_notice_primary")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("reader_decrypt"))->property("label").toString(), QStringLiteral("Decrypt"));
  EXPECT_LT(find_named(QStringLiteral("reader_decrypt"))->mapToScene({0, 0}).y(), alert->mapToScene({0, 0}).y());
  // Asking again clears the reason at once and tries again.
  press("reader_decrypt");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypting; }));
  EXPECT_TRUE(row(0).alert_text.isEmpty());
  ASSERT_TRUE(wait_for([&] { return !row(0).decrypting && !row(0).alert_text.isEmpty(); }, 30000));
  EXPECT_FALSE(row(0).decrypted);
}

}  // namespace
