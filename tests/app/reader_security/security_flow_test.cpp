// The reader's privacy handlers over a real cache, a local image server and
// a stand-in desktop opener: remote content held back until asked (no
// request at all), loaded once, loaded on its own for a trusted domain only
// when the account's server vouched for the sender, and links opened at
// once or through the dialog, the opener receiving only re-serialised web
// and mail links.
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../reader/reader_fixture.h"
#include "app/reader_security/reader_security.h"
#include "app/runtime/ui_post.h"
#include "core/storage/features/local_prefs.h"
#include "core/api/remote_images.h"
#include "core/mail/text/public_address.h"
#include "mailview/links/open_external.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"

namespace kelv::test::reader_security {
namespace {

using nlohmann::json;

// A 1×1 transparent GIF.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                       43);

class SecurityFlow : public reader::ReaderFixture {
 protected:
  void SetUp() override {
    images_.route("/logo.gif", reply(200, {{"Content-Type", "image/gif"}}, kGif));
    images_.route("/open.gif", reply(200, {{"Content-Type", "image/gif"}}, kGif));
    ReaderFixture::SetUp();
    app::reader_security::SecurityEnvironment env;
    env.handle = handle_;
    env.language = [] { return 1; };
    env.open_externally = [](const std::string& url) { mailview::links::open_link_externally(url); };
    env.copy = [this](const std::string& text) { copied_ = text; };
    env.compose_mailto = [this](const std::string& url) { mailto_ = url; };
    const auto port = images_.port();
    env.fetch_config = [port] {
      net::FetchConfig c = core::api::remote_image_fetch_config();
      c.allowed_ports = std::vector<std::uint16_t>{port};
      const auto loop = *core::mail::text::parse_ip_literal("127.0.0.1");
      c.address_filter = std::make_shared<const std::function<bool(const net::IpAddress&)>>(
          [loop](const net::IpAddress& a) { return a == loop; });
      return c;
    };
    security_ = std::make_unique<app::reader_security::ReaderSecurity>(
        fixture_.globals().reader(), fixture_.globals().link_dialog(), *handlers_, std::move(env));
    security_->install();
  }
  void TearDown() override {
    security_.reset();
    ReaderFixture::TearDown();
  }

  std::string message(const std::string& from_domain, const std::string& auth_header) {
    return "From: News <news@" + from_domain + ">\r\nTo: me@example.org\r\nSubject: Plan\r\n"
           "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <n1@" + from_domain + ">\r\n" + auth_header +
           "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<p>Our news</p><img src=\"" + images_.url("/logo.gif") + "\" width=\"120\" height=\"40\" alt=\"logo\">"
           "<img src=\"" + images_.url("/open.gif") + "\" width=\"1\" height=\"1\">\r\n";
  }
  void prefs(const json& p) { ASSERT_TRUE(core::storage::save_local_prefs(*db_, p)); }
  int remote_kind() { return row(0).remote_content.toMap().value(QStringLiteral("kind")).toInt(); }
  QVariantMap remote() { return row(0).remote_content.toMap(); }

  HttpStandIn images_;
  std::unique_ptr<app::reader_security::ReaderSecurity> security_;
  std::string copied_;
  std::string mailto_;
};

TEST_F(SecurityFlow, RemoteContentIsHeldBackUntilAskedThenLoadedOnceWithoutThePixel) {
  open(store(message("news.example", "")));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; })) << remote_kind();
  settle(300);
  EXPECT_EQ(images_.requests().size(), 0u) << "blocked means no request";
  EXPECT_EQ(remote().value("trackers").toInt(), 1);
  EXPECT_EQ(remote().value("text").toString(), QString()) << "an unauthenticated domain is never offered";
  // The details flip and flip back.
  fixture_.globals().reader().remote_toggle_details(0);
  EXPECT_TRUE(remote().value("second_flag").toBool());
  fixture_.globals().reader().remote_toggle_details(0);
  EXPECT_FALSE(remote().value("second_flag").toBool());
  // No key for the image proxy here: loaded directly.
  fixture_.globals().reader().remote_show_images(0);
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 6; })) << remote_kind();
  EXPECT_EQ(images_.hits("/logo.gif"), 1u);
  EXPECT_EQ(images_.hits("/open.gif"), 0u) << "a tracking pixel is never fetched";
  EXPECT_NE(handlers_->entries().entries()[0].remote.loaded_html->find("data:image/gif;base64,"), std::string::npos);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_remote_banner")) != nullptr; }));
  // Another message of the same sender is held back again.
  open(store(message("news.example", ""), false));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; }));
  settle(200);
  EXPECT_EQ(images_.hits("/logo.gif"), 1u);
}

// "Always for this domain" loads by itself only a message the account's own
// server authenticated: a forged From gets nothing.
TEST_F(SecurityFlow, ATrustedDomainCountsOnlyForAnAuthenticatedSender) {
  prefs(json{{"trustedDomains", json::array({"News.Example"})}});
  struct Case {
    const char* name;
    std::string auth;
    int kind;
    std::size_t hits;
  };
  const Case cases[] = {
      {"forged: another server's verdict",
       "Authentication-Results: relay.attacker.example; dmarc=pass header.from=news.example\r\n", 1, 0},
      {"dmarc failed", "Authentication-Results: mx.example.org; dmarc=FAIL header.from=news.example\r\n", 1, 0},
      {"authenticated by the account's server", "Authentication-Results: mx.example.org; dmarc=pass header.from=news.example\r\n",
       6, 1},
  };
  for (const auto& c : cases) {
    const auto before = images_.hits("/logo.gif");
    open(store(message("news.example", c.auth)));
    ASSERT_TRUE(wait_for([&] { return remote_kind() == c.kind; })) << c.name << ": " << remote_kind();
    settle(200);
    EXPECT_EQ(images_.hits("/logo.gif") - before, c.hits) << c.name;
  }
}

TEST_F(SecurityFlow, TrustingTheDomainLoadsTheOpenMessageAndIsSavedOnce) {
  open(store(message("news.example", "Authentication-Results: mx.example.org; dmarc=pass header.from=news.example\r\n")));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; }));
  EXPECT_EQ(remote().value("text").toString(), QStringLiteral("news.example"));
  fixture_.globals().reader().remote_always_for_domain(0);
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 6; })) << remote_kind();
  fixture_.globals().reader().remote_always_for_domain(0);
  settle(200);
  auto stored = core::storage::load_local_prefs(*db_);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((**stored)["trustedDomains"], json::array({"news.example"}));
}

TEST_F(SecurityFlow, NeverModeLoadsNothingEvenWhenAsked) {
  prefs(json{{"remoteImagesMode", "never"}, {"alwaysShowRemoteImages", true}});
  open(store(message("news.example", "")));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 2; }));
  fixture_.globals().reader().remote_show_images(0);
  settle(400);
  EXPECT_EQ(remote_kind(), 2);
  EXPECT_EQ(images_.requests().size(), 0u);
}

// A stand-in `xdg-open` on PATH writes each argument it gets on a line.
class SecurityLinks : public SecurityFlow {
 protected:
  void SetUp() override {
    SecurityFlow::SetUp();
    bin_ = dir_ / "bin";
    std::filesystem::create_directories(bin_);
    log_ = dir_ / "opened.txt";
    {
      std::ofstream script(bin_ / "xdg-open");
      script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log_.string() << "'; done\n";
    }
    std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
    env_.set("PATH", bin_.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  }
  std::vector<std::string> opened(std::size_t at_least, int ms = 3000) {
    std::vector<std::string> lines;
    wait_for([&] {
      lines.clear();
      std::ifstream in(log_);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      return lines.size() >= at_least;
    }, ms);
    return lines;
  }
  std::filesystem::path bin_;
  std::filesystem::path log_;
  EnvGuard env_;
};

TEST_F(SecurityLinks, TheOpenerReceivesOnlyCleanedWebAndMailLinks) {
  prefs(json{{"linkConfirm", false}});
  const std::string page =
      "<a href=\"https://evil.example/login\">https://bank.example/login</a>"
      "<a href=\"https://bit.ly/3abc\">offer</a>";
  auto& dialog = fixture_.globals().link_dialog();
  struct Case {
    const char* name;
    std::string url;
    bool dialog;
  };
  const Case cases[] = {
      {"tracking parameters", "https://shop.example/p?id=4&utm_source=mail&fbclid=x", false},
      {"ftp refused", "ftp://files.example/x", false},
      {"script refused", "javascript:alert(1)", false},
      {"deceptive text", "https://evil.example/login", true},
      {"redirector", "https://bit.ly/3abc", true},
  };
  for (const auto& c : cases) {
    security_->activate_link(reader::kAccount, page, c.url);
    settle(300);
    EXPECT_EQ(dialog.get_link_dialog_open(), c.dialog) << c.name;
    if (c.dialog) {
      EXPECT_TRUE(dialog.get_link_flag() || dialog.get_via_redirector()) << c.name;
      dialog.open_link();
      EXPECT_FALSE(dialog.get_link_dialog_open()) << c.name;
    }
  }
  security_->activate_link(reader::kAccount, page, "mailto:claire@example.org?subject=Hi");
  EXPECT_EQ(mailto_, "mailto:claire@example.org?subject=Hi");
  const auto lines = opened(3);
  EXPECT_EQ(lines, (std::vector<std::string>{"https://shop.example/p?id=4", "https://evil.example/login",
                                             "https://bit.ly/3abc"}));
}

TEST_F(SecurityLinks, TheDialogsButtonsOpenCopyAndClose) {
  auto& dialog = fixture_.globals().link_dialog();
  security_->activate_link(reader::kAccount, "", "https://shop.example/p?id=4&utm_source=mail");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_EQ(dialog.get_link_text_head(), QStringLiteral("shop.example"));
  EXPECT_EQ(dialog.get_link_text_tail(), QStringLiteral("/p?id=4"));
  EXPECT_EQ(dialog.get_removed_tracker_count(), 1);
  EXPECT_TRUE(dialog.get_link_differs());
  dialog.copy_link();
  EXPECT_EQ(copied_, "https://shop.example/p?id=4");
  EXPECT_TRUE(dialog.get_link_copied());
  EXPECT_TRUE(dialog.get_link_dialog_open());
  ASSERT_TRUE(wait_for([&] { return !dialog.get_link_copied(); }, 3000));
  dialog.open_original();
  EXPECT_FALSE(dialog.get_link_dialog_open());
  // Open with nothing pending opens nothing.
  dialog.open_link();
  dialog.close_link_dialog();
  EXPECT_EQ(opened(1), std::vector<std::string>{"https://shop.example/p?id=4&utm_source=mail"});
}

}  // namespace
}  // namespace kelv::test::reader_security
