// The reader's privacy handlers over a real cache, a local image server and
// a stand-in desktop opener: remote content held back until asked (no
// request at all), loaded once, loaded on its own for a trusted domain only
// when the account's server vouched for the sender, and links opened at
// once or through the dialog, the opener receiving only re-serialised web
// and mail links.
#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QAccessibleActionInterface>
#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <thread>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../reader/reader_fixture.h"
#include "app/reader_security/reader_security.h"
#include "app/runtime/ui_post.h"
#include "app/texts/reader_labels.h"
#include "app/common/prefs_edit_queue.h"
#include "core/api/api_config.h"
#include "mailview/links/rules_refresh.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/images.h"
#include "core/storage/features/local_prefs.h"
#include "core/api/remote_images.h"
#include "core/commands/secure/autocrypt_import.h"
#include "core/commands/secure/smime_identities.h"
#include "core/lists/unsubscribe.h"
#include "core/mail/openpgp/smime_bridge.h"
#include "base/text/public_address.h"
#include "base/text/base64.h"
#include "core/state/app_state.h"
#include "shim/runtime.h"
#include "mailview/links/link_rules.h"
#include "mailview/links/open_external.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"
#include "support/log_capture.h"
#include "support/maker_stand_in.h"
#include "update-client/tls_front.h"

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
    // The maker's services are the local stand-in: nothing leaves the
    // machine, whichever test activates the run's first link. No API key
    // here: images load directly, not through the proxy.
    ASSERT_TRUE(core::api::set_api_base_url(*db_, maker_.base_url()));
    app::reader_security::SecurityEnvironment env;
    env.handle = handle_;
    // The window's language, English unless a test changes it.
    fixture_.globals().language().set_language(1);
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    env.language_global = &fixture_.globals().language();
    env.open_externally = [](const std::string& url) { mailview::links::open_link_externally(url); };
    env.copy = [this](const std::string& text) { copied_ = text; };
    env.compose_mailto = [this](const std::string& url) { mailto_ = url; };
    const auto port = images_.port();
    env.fetch_config = [port] {
      net::FetchConfig c = core::api::remote_image_fetch_config();
      c.allowed_ports = std::vector<std::uint16_t>{port};
      const auto loop = *base::text::parse_ip_literal("127.0.0.1");
      c.address_filter = std::make_shared<const std::function<bool(const net::IpAddress&)>>(
          [loop](const net::IpAddress& a) { return a == loop; });
      return c;
    };
    // The mailing lists' servers of these tests are on loopback, on any
    // port.
    env.unsubscribe_fetch_config = [this, loop = *base::text::parse_ip_literal("127.0.0.1")] {
      net::FetchConfig c = core::lists::one_click_fetch_config();
      c.ca_file = list_ca_file_;
      c.allowed_ports = std::nullopt;
      c.address_filter = std::make_shared<const std::function<bool(const net::IpAddress&)>>(
          [loop](const net::IpAddress& a) { return a == loop; });
      // Only the list host a test serves resolves (to loopback): any other
      // list's server cannot be reached.
      c.lookup = [loop, served = list_host_](const std::string& host)
          -> std::expected<std::vector<net::IpAddress>, std::string> {
        if (!served.empty() && host == served) return std::vector<net::IpAddress>{loop};
        return std::unexpected("unknown host " + host);
      };
      return c;
    };
    // A message is read again from the test's own server, whatever host the
    // account names for the sender checks.
    env.key_import_options = [server = server_account()](core::commands::secure::AutocryptImportOptions& o) {
      o.imap_target = core::mail::imap::ImapTarget{server.host, server.port, "ssl", std::nullopt, server.email};
    };
    env.request_settings_sync = [this] { ++sync_requests_; };
    env.prefs_saved = [this] { ++prefs_saved_; };
    security_ = std::make_unique<app::reader_security::ReaderSecurity>(
        fixture_.globals().reader(), fixture_.globals().link_dialog(), *handlers_, std::move(env));
    security_->install();
  }
  void TearDown() override {
    security_.reset();
    mailview::links::install_link_rules(mailview::links::default_clean_url_rules());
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
  // Wake-ups of the settings synchronisation asked for by the reader.
  std::atomic<int> sync_requests_{0};
  int prefs_saved_ = 0;
  int remote_kind() { return row(0).remote_content.toMap().value(QStringLiteral("status")).toInt(); }
  QVariantMap remote() { return row(0).remote_content.toMap(); }

  HttpStandIn images_;
  MakerStandIn maker_;
  std::unique_ptr<app::reader_security::ReaderSecurity> security_;
  std::string copied_;
  std::string mailto_;
  // The authority the lists' HTTPS servers of a test are signed by (the
  // system's store when none), and the one list host that resolves.
  std::optional<std::string> list_ca_file_;
  std::string list_host_;
};

TEST_F(SecurityFlow, RemoteContentIsHeldBackUntilAskedThenLoadedOnceWithoutThePixel) {
  open(store(message("news.example", "")));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; })) << remote_kind();
  settle(300);
  EXPECT_EQ(images_.requests().size(), 0u) << "blocked means no request";
  EXPECT_EQ(remote().value("tracker_count").toInt(), 1);
  EXPECT_EQ(remote().value("sender_domain").toString(), QString()) << "an unauthenticated domain is never offered";
  // The details flip and flip back.
  fixture_.globals().reader().toggle_remote_details(0);
  EXPECT_TRUE(remote().value("details_open").toBool());
  fixture_.globals().reader().toggle_remote_details(0);
  EXPECT_FALSE(remote().value("details_open").toBool());
  // No key for the image proxy here: loaded directly, and the log says so
  // (never "proxy"), though the settings ask for the proxy.
  kelv::test::LogCapture log("reader", spdlog::level::info, 256);
  fixture_.globals().reader().show_remote_images(0);
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 6; })) << remote_kind();
  ASSERT_TRUE(log.wait_for("image(s) chargée(s)"));
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("1 image(s) chargée(s), en direct") != std::string::npos;
  }));
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("proxy") != std::string::npos; }));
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

// With the maker's key, the images come through its proxy: the banner says
// so, and so does the log, and the sender's server sees nothing.
TEST_F(SecurityFlow, ImagesThroughTheProxyAreSaidSoByTheBannerAndTheLog) {
  ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
  const std::string logo = maker_.add_image("/logo.gif", "image/gif", kGif);
  kelv::test::LogCapture log("reader", spdlog::level::info, 256);
  open(store("From: News <news@news.example>\r\nTo: me@example.org\r\nSubject: Plan\r\n"
             "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <proxy@news.example>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Our news</p><img src=\"" + logo +
             "\" width=\"120\" height=\"40\">\r\n"));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; })) << remote_kind();
  fixture_.globals().reader().show_remote_images(0);
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 7; })) << remote_kind();
  EXPECT_EQ(maker_.proxy_requests(), 1u);
  EXPECT_EQ(maker_.origin.hits("/logo.gif"), 0u) << "the sender's server only sees the proxy";
  ASSERT_TRUE(log.wait_for("image(s) chargée(s)"));
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("1 image(s) chargée(s), par le proxy") != std::string::npos;
  }));
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("en direct") != std::string::npos; }));
}

// With remote content on, every common shape of tracking pixel stays on the
// sender's side: only the visible logo reaches the server, whatever the
// case, inheritance or class that hides the others, and nothing a renderer
// would not load is asked for either.
TEST_F(SecurityFlow, ShowingImagesFetchesNoPixelOfAnyShape) {
  images_.route_prefix("/p", [](const StandInRequest&) { return reply(200, {{"Content-Type", "image/gif"}}, kGif); });
  struct Shape {
    const char* what;
    std::string html;  // '@' stands for the shape's own address
    const char* path = nullptr;  // that address's path, when the shape needs one of its own
  };
  const Shape shapes[] = {
      {"display none", "<img src='@' style='display:none'>"},
      {"display none in upper case", "<IMG SRC='@' STYLE='DISPLAY: NONE'>"},
      {"display none important", "<img src='@' style='display : None !important'>"},
      {"inside display none", "<div style='display:none'><p><img src='@'></p></div>"},
      {"visibility hidden", "<img src='@' style='visibility:hidden'>"},
      {"visibility hidden in upper case", "<IMG SRC='@' STYLE='VISIBILITY:HIDDEN'>"},
      {"inside visibility hidden", "<span style='visibility:hidden'><b><img src='@'></b></span>"},
      {"hidden attribute", "<img src='@' hidden>"},
      {"inside hidden attribute", "<p HIDDEN><img src='@'></p>"},
      {"off screen", "<img src='@' style='position:absolute;left:-9999px'>"},
      {"inside off screen", "<div style='position:absolute;top:-5000px'><img src='@' width=300></div>"},
      {"zero max size", "<img src='@' style='max-height:0;max-width:0'>"},
      {"zero max size in upper case", "<IMG SRC='@' STYLE='MAX-HEIGHT:0;MAX-WIDTH:0'>"},
      {"inside a clipped block", "<div style='height:0;overflow:hidden'><img src='@'></div>"},
      {"one by one", "<img src='@' width=1 height=1>"},
      {"class from the style block", "<img class='x Hide' src='@'>"},
      {"inside a class from the style block", "<div class='hide'><img src='@'></div>"},
      {"class rule in upper case", "<div class='gone'><img src='@'></div>"},
      {"descendant rule", "<div class='t'><img src='@'></div>"},
      {"cell background 1x1", "<table><tr><td width=1 height=1 style='background:url(@)'></td></tr></table>"},
      {"cell background 1x1 in upper case", "<TABLE><TR><TD WIDTH=1 HEIGHT=1 STYLE='BACKGROUND:URL(@)'></TD></TR></TABLE>"},
      {"cell background attribute 1x1", "<table><tr><td width=1 height=1 background='@'></td></tr></table>"},
      {"background of a hidden block", "<div style='display:none;background-image:url(@)'>x</div>"},
      {"srcset of a hidden image", "<img srcset='@ 1x' style='display:none'>"},
      {"behavior and binding", "<div style='behavior:url(@);-moz-binding:url(@)'>x</div>"},
      {"expression", "<div style='width:expression(fetch(\"@\"))'>x</div>"},
      {"hover only", "<a href='#' class='h'>x</a>"},
      {"image set", "<div style=\"background-image:image-set('@' 1x)\">x</div>"},
      {"open path without a size", "<img src='@' alt=''>", "/track/open.php"},
      {"another service's open path without a size", "<img src='@' border=0>", "/wf/open"},
  };
  std::string body = "<style>.hide{display:none}.GONE{DISPLAY:NONE}div.t img{visibility:hidden}a.h:hover{background:url(" +
                     images_.url("/p-hover") + ")}</style><p>Our news</p><img src=\"" + images_.url("/logo.gif") +
                     "\" width=120 height=40>";
  std::map<std::string, std::string> shape_of = {{"/p-hover", "hover only"}};
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    const std::string path = shapes[i].path ? shapes[i].path : "/p" + std::to_string(i);
    if (shapes[i].path) images_.route(path, reply(200, {{"Content-Type", "image/gif"}}, kGif));
    shape_of[path] = shapes[i].what;
    std::string shape = shapes[i].html;
    for (auto at = shape.find('@'); at != std::string::npos; at = shape.find('@'))
      shape.replace(at, 1, images_.url(path));
    body += shape;
  }
  open(store("From: News <news@news.example>\r\nTo: me@example.org\r\nSubject: Pixels\r\n"
             "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <px@news.example>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/html; charset=utf-8\r\n\r\n" + body + "\r\n"));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; })) << remote_kind();
  fixture_.globals().reader().show_remote_images(0);
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 6; })) << remote_kind();
  settle(300);
  EXPECT_EQ(images_.hits("/logo.gif"), 1u);
  std::vector<std::string> reached;
  for (const auto& r : images_.requests()) {
    if (r.target == "/logo.gif") continue;
    const auto known = shape_of.find(r.target);
    reached.push_back(known == shape_of.end() ? r.target : known->second);
  }
  EXPECT_EQ(reached, std::vector<std::string>{});
}

// The image fetch trims the image cache to the limit the storage page
// stored: 1 MB lets an older 2 MB image go, "Unlimited" (0) keeps it.
TEST_F(SecurityFlow, TheFetchTrimsTheImageCacheToTheStoredLimit) {
  struct Case {
    const char* stored;
    bool kept;
  } const cases[] = {{"1", false}, {"0", true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(core::storage::image_cache_put(*db_, "old-image", "https://img.example/old.png", "image/png",
                                               std::string(2 * 1048576, 'x'), 1000));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "image_cache_limit_mb", c.stored));
    open(store(message("news.example", ""), false));
    ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; })) << c.stored;
    fixture_.globals().reader().show_remote_images(0);
    ASSERT_TRUE(wait_for([&] { return remote_kind() == 6; })) << c.stored;
    ASSERT_TRUE(wait_for([&] { return core::storage::image_cache_get(*db_, "old-image").has_value() == c.kept; }))
        << c.stored;
  }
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
  EXPECT_EQ(remote().value("sender_domain").toString(), QStringLiteral("news.example"));
  fixture_.globals().reader().trust_remote_domain(0);
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 6; })) << remote_kind();
  // The domain travels to the user's other devices, and the settings
  // window is told the record changed.
  ASSERT_TRUE(wait_for([&] { return sync_requests_ == 1; })) << sync_requests_.load();
  EXPECT_EQ(prefs_saved_, 1);
  fixture_.globals().reader().trust_remote_domain(0);
  settle(200);
  auto stored = core::storage::load_local_prefs(*db_);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((**stored)["trustedDomains"], json::array({"news.example"}));
}

// A trust whose read of the preferences fails stores nothing (the domain
// written over an empty record would drop every other preference) and
// says so on the banner. The read is refused once, the write after it
// would succeed.
TEST_F(SecurityFlow, TrustingWhenThePreferencesCannotBeReadLeavesThemAsTheyWere) {
  prefs(json{{"linkConfirm", false}, {"trustedDomains", json::array({"shop.example"})}});
  open(store(message("news.example", "Authentication-Results: mx.example.org; dmarc=pass header.from=news.example\r\n")));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 1; }));
  settle(200);
  static std::atomic<bool> refuse_next_read;
  refuse_next_read = true;
  const auto authorize = [](void*, int action, const char* table, const char*, const char*, const char*) -> int {
    if (action == SQLITE_READ && table != nullptr && std::string_view(table) == "kvpf_settings" &&
        refuse_next_read.exchange(false))
      return SQLITE_DENY;
    return SQLITE_OK;
  };
  {
    auto g = db_->lock();
    ASSERT_EQ(sqlite3_set_authorizer(g.conn().raw(), authorize, nullptr), SQLITE_OK);
  }
  fixture_.globals().reader().trust_remote_domain(0);
  // The trust runs in the preference edit queue: a job queued after it
  // runs once it is over.
  std::mutex m;
  std::condition_variable cv;
  bool drained = false;
  app::common::queue_prefs_work([&] {
    std::lock_guard lock(m);
    drained = true;
    cv.notify_one();
  });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return drained; }));
  }
  settle(200);
  {
    auto g = db_->lock();
    sqlite3_set_authorizer(g.conn().raw(), nullptr, nullptr);
  }
  EXPECT_FALSE(refuse_next_read) << "the trust read the preferences";
  EXPECT_EQ(sync_requests_.load(), 0) << "nothing was stored";
  EXPECT_EQ(prefs_saved_, 0);
  auto stored = core::storage::load_local_prefs(*db_);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((**stored)["linkConfirm"], false);
  EXPECT_EQ((**stored)["trustedDomains"], json::array({"shop.example"}));
  // The banner says so, as for a failed load.
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 4; })) << remote_kind();
  EXPECT_FALSE(remote().value("failure_reason").toString().isEmpty());
  EXPECT_EQ(images_.hits("/logo.gif"), 0u);
}

TEST_F(SecurityFlow, NeverModeLoadsNothingEvenWhenAsked) {
  prefs(json{{"remoteImagesMode", "never"}, {"alwaysShowRemoteImages", true}});
  open(store(message("news.example", "")));
  ASSERT_TRUE(wait_for([&] { return remote_kind() == 2; }));
  fixture_.globals().reader().show_remote_images(0);
  settle(400);
  EXPECT_EQ(remote_kind(), 2);
  EXPECT_EQ(images_.requests().size(), 0u);
}

// A stand-in `xdg-open` on PATH writes each argument it gets on a line.
class SecurityLinks : public SecurityFlow {
 protected:
  void SetUp() override {
    SecurityFlow::SetUp();
    // The maker's service knows this device: destinations can be revealed.
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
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
  auto& dialog = fixture_.globals().link_dialog();
  struct Case {
    const char* name;
    std::string url;
    std::string anchor_text;
    bool dialog;
  };
  const Case cases[] = {
      {"tracking parameters", "https://shop.example/p?id=4&utm_source=mail&fbclid=x", "Shop", false},
      {"ftp refused", "ftp://files.example/x", "files", false},
      {"script refused", "javascript:alert(1)", "run", false},
      {"deceptive text", "https://evil.example/login", "https://bank.example/login", true},
      {"same address, honest text", "https://evil.example/login", "Click here", false},
      {"redirector", "https://bit.ly/3abc", "offer", true},
  };
  for (const auto& c : cases) {
    security_->on_link_activated(reader::kAccount, c.anchor_text, c.url);
    settle(300);
    EXPECT_EQ(dialog.get_link_dialog_open(), c.dialog) << c.name;
    if (c.dialog) {
      EXPECT_TRUE(!dialog.get_shown_host().isEmpty() || dialog.get_via_redirector()) << c.name;
      dialog.open_link();
      EXPECT_FALSE(dialog.get_link_dialog_open()) << c.name;
    }
  }
  security_->on_link_activated(reader::kAccount, "Claire", "mailto:claire@example.org?subject=Hi");
  EXPECT_EQ(mailto_, "mailto:claire@example.org?subject=Hi");
  // The honest anchor to the same address opens at once; only the deceptive
  // one asked.
  const auto lines = opened(4);
  EXPECT_EQ(lines, (std::vector<std::string>{"https://shop.example/p?id=4", "https://evil.example/login",
                                             "https://evil.example/login", "https://bit.ly/3abc"}));
}

TEST_F(SecurityLinks, TheDialogsButtonsOpenCopyAndClose) {
  auto& dialog = fixture_.globals().link_dialog();
  security_->on_link_activated(reader::kAccount, "", "https://shop.example/p?id=4&utm_source=mail");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_EQ(dialog.get_link_text_head(), QStringLiteral("shop.example"));
  EXPECT_EQ(dialog.get_link_text_tail(), QStringLiteral("/p?id=4"));
  EXPECT_EQ(dialog.get_removed_tracker_count(), 1);
  EXPECT_TRUE(dialog.get_link_differs());
  // Pressed from a worker thread, the buttons do nothing.
  std::thread([&] {
    dialog.open_link();
    dialog.close_link_dialog();
  }).join();
  EXPECT_TRUE(dialog.get_link_dialog_open());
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


// A link through a redirector: the maker's service reveals where it leads
// (one request however often the button is pressed), the revealed address
// is cleaned in turn and is what Open opens.
TEST_F(SecurityLinks, TheDestinationBehindARedirectorIsRevealedThroughTheService) {
  auto& dialog = fixture_.globals().link_dialog();
  maker_.api.route("/v1/links/resolve",
                   reply(200, {}, R"({"url":"https://dest.example/page?id=2&utm_source=mail","hops":2})"));
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/3abc");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_TRUE(dialog.get_via_redirector());
  EXPECT_TRUE(dialog.get_auto_resolvable());
  EXPECT_EQ(dialog.get_resolution_verdict(), app::ui::ResolutionVerdict::None);
  EXPECT_FALSE(dialog.get_link_cleaned());
  EXPECT_EQ(maker_.api.hits("/v1/links/resolve"), 0u) << "revealing waits for the user (preference ask)";
  dialog.reveal_destination();
  EXPECT_TRUE(dialog.get_link_flag());
  dialog.reveal_destination();
  ASSERT_TRUE(wait_for([&] { return !dialog.get_link_flag(); }));
  EXPECT_TRUE(dialog.get_link_cleaned());
  EXPECT_TRUE(dialog.get_auto_resolvable()) << "still allowed; the notice with the button goes once revealed";
  dialog.reveal_destination();
  EXPECT_FALSE(dialog.get_link_flag()) << "a revealed link is not revealed again";
  EXPECT_EQ(dialog.get_link_text_head(), QStringLiteral("dest.example"));
  EXPECT_EQ(dialog.get_link_text_tail(), QStringLiteral("/page?id=2"));
  EXPECT_EQ(dialog.get_removed_trackers(), QStringLiteral("utm_source"));
  EXPECT_EQ(maker_.api.hits("/v1/links/resolve"), 1u);
  const auto asked = maker_.api.requests().back();
  EXPECT_EQ(asked.body, R"({"url":"https://bit.ly/3abc"})");
  EXPECT_EQ(asked.header("Authorization"), "Bearer test-api-key");
  dialog.open_link();
  EXPECT_EQ(opened(1), std::vector<std::string>{"https://dest.example/page?id=2"});

  // A destination the service reports as phishing flags the link with the
  // host the service names.
  maker_.api.route("/v1/links/resolve",
                   reply(200, {}, R"({"url":"https://login.bad.example/","hops":1,"phishing":"bad.example"})"));
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/4def");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_EQ(dialog.get_phishing_host(), QString());
  dialog.reveal_destination();
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_cleaned(); }));
  EXPECT_EQ(dialog.get_phishing_host(), QStringLiteral("bad.example"));
  dialog.close_link_dialog();
  EXPECT_EQ(dialog.get_phishing_host(), QString());
}

// What the service is asked to follow is the link without its tracking
// parameters: they name the recipient to the sender, and the service's
// visit must not report the user's click with them.
TEST_F(SecurityLinks, TheServiceFollowsTheCleanedLink) {
  auto& dialog = fixture_.globals().link_dialog();
  maker_.api.route("/v1/links/resolve", reply(200, {}, R"({"url":"https://dest.example/","hops":1})"));
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/3abc?utm_source=mail&utm_campaign=june");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_EQ(dialog.get_removed_trackers(), QStringLiteral("utm_source, utm_campaign"));
  dialog.reveal_destination();
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_cleaned(); }));
  ASSERT_EQ(maker_.api.hits("/v1/links/resolve"), 1u);
  EXPECT_EQ(maker_.api.requests().back().body, R"({"url":"https://bit.ly/3abc"})");
}

TEST_F(SecurityLinks, AFailedRevealSaysWhyAndMayBeTriedAgain) {
  auto& dialog = fixture_.globals().link_dialog();
  struct Case {
    const char* name;
    StandInReply answer;
    const char* code;
  };
  const Case cases[] = {
      {"the redirector is silent", reply(502, {}, R"({"error":"upstream_timeout"})"), "upstream_timeout"},
      {"an answer without destination", reply(200, {}, R"({"hops":1})"), "invalid_response"},
      {"an HTML error page", reply(500, {}, "<html>oops</html>"), "http_500"},
  };
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/3abc");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  for (const auto& c : cases) {
    maker_.api.route("/v1/links/resolve", c.answer);
    dialog.reveal_destination();
    ASSERT_TRUE(wait_for([&] { return !dialog.get_link_flag(); })) << c.name;
    EXPECT_EQ(dialog.get_resolve_error_code().toStdString(), c.code) << c.name;
    EXPECT_FALSE(dialog.get_link_cleaned()) << c.name;
    EXPECT_TRUE(dialog.get_auto_resolvable()) << c.name << ": offered again";
  }
  dialog.close_link_dialog();
  EXPECT_EQ(dialog.get_resolve_error_code(), QString());
}

// A reveal that fails before anything is asked (the credential store
// cannot be read) tells the error's own text, not the service's general
// sentence; closing the dialog forgets it.
TEST_F(SecurityLinks, ARevealThatFailsHereTellsTheErrorText) {
  auto& dialog = fixture_.globals().link_dialog();
  auto secrets = std::dynamic_pointer_cast<core::keyring::MemorySecretBackend>(core::keyring::keyring_backend());
  ASSERT_NE(secrets, nullptr);
  maker_.api.route("/v1/links/resolve", reply(200, {}, R"({"url":"https://dest.example/","hops":1})"));
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/3abc");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open() && dialog.get_auto_resolvable(); }));
  secrets->fail_with(core::CoreError::message("trousseau verrouillé"));
  dialog.reveal_destination();
  ASSERT_TRUE(wait_for([&] { return dialog.get_resolve_error_code() != QString(); }));
  secrets->fail_with(std::nullopt);
  EXPECT_EQ(dialog.get_resolve_error_code(), QStringLiteral("trousseau verrouillé"));
  EXPECT_TRUE(dialog.get_resolve_error_is_text());
  EXPECT_FALSE(dialog.get_link_flag());
  EXPECT_EQ(maker_.api.hits("/v1/links/resolve"), 0u);
  // The next try goes through and clears the note.
  dialog.reveal_destination();
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_cleaned(); }));
  EXPECT_EQ(dialog.get_resolve_error_code(), QString());
  EXPECT_FALSE(dialog.get_resolve_error_is_text());
  dialog.close_link_dialog();
  EXPECT_FALSE(dialog.get_resolve_error_is_text());
}

// Links of an account connected through Google never reach the service;
// the preference "always" reveals at once; "never" never.
TEST_F(SecurityLinks, WhoMayRevealAndWhen) {
  auto& dialog = fixture_.globals().link_dialog();
  maker_.api.route("/v1/links/resolve", reply(200, {}, R"({"url":"https://dest.example/","hops":1})"));
  core::records::Account gmail;
  gmail.id = "gmail-1";
  gmail.email = "me@gmail.com";
  gmail.imapHost = "imap.gmail.com";
  gmail.imapPort = 993;
  gmail.smtpHost = "smtp.gmail.com";
  gmail.smtpPort = 465;
  gmail.authMethod = core::records::AuthMethod::Oauth;
  gmail.provider = "google";
  ASSERT_TRUE(core::storage::account_insert(*db_, gmail));
  security_->on_link_activated("gmail-1", "", "https://bit.ly/3abc");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_FALSE(dialog.get_auto_resolvable());
  EXPECT_EQ(dialog.get_resolution_verdict(), app::ui::ResolutionVerdict::GoogleAccount);
  dialog.reveal_destination();
  settle(200);
  EXPECT_FALSE(dialog.get_link_flag());
  dialog.close_link_dialog();

  prefs(json{{"linkResolve", "never"}});
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/3abc");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_FALSE(dialog.get_auto_resolvable());
  EXPECT_EQ(dialog.get_resolution_verdict(), app::ui::ResolutionVerdict::None);
  dialog.reveal_destination();
  settle(200);
  dialog.close_link_dialog();
  EXPECT_EQ(maker_.api.hits("/v1/links/resolve"), 0u);

  prefs(json{{"linkResolve", "always"}});
  security_->on_link_activated(reader::kAccount, "", "https://bit.ly/3abc");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_cleaned(); }));
  EXPECT_EQ(dialog.get_link_text_head(), QStringLiteral("dest.example"));
  EXPECT_EQ(maker_.api.hits("/v1/links/resolve"), 1u);
}

// The run's first link, even a refused one, fetches the maker's rules once;
// their opaque hosts count from then on, and the document is kept with its
// ETag.
TEST_F(SecurityLinks, TheFirstLinkFetchesTheRulesOnce) {
  auto& dialog = fixture_.globals().link_dialog();
  maker_.set_rules(R"({"providers": {"trk": {"rules": ["ref"]}}, "opaqueHosts": ["trk.example"]})", "\"r1\"");
  security_->on_link_activated(reader::kAccount, "", "ftp://files.example/x");
  ASSERT_TRUE(wait_for([&] {
    const auto r = mailview::links::current_link_rules();
    return std::find(r.opaqueHosts.begin(), r.opaqueHosts.end(), "trk.example") != r.opaqueHosts.end();
  }));
  security_->on_link_activated(reader::kAccount, "", "https://trk.example/c/1?ref=mail");
  ASSERT_TRUE(wait_for([&] { return dialog.get_link_dialog_open(); }));
  EXPECT_TRUE(dialog.get_via_redirector());
  EXPECT_EQ(dialog.get_removed_trackers(), QStringLiteral("ref"));
  settle(100);
  EXPECT_EQ(maker_.api.hits("/v1/links/rules"), 1u);
  auto etag = core::storage::kv_setting_get(*db_, mailview::links::kLinkRulesEtagSetting);
  ASSERT_TRUE(etag && *etag);
  EXPECT_EQ(**etag, "\"r1\"");
}


// Messages signed and encrypted by the real tools, opened in the reader:
// `openssl cms` with a test root, and gpg in a private home. The signature
// line, the warnings, the details panel (fingerprints as the tools print
// them), decryption and the certificate import it asks for.
class SecuredMessages : public SecurityFlow {
 protected:
  void adjust_environment(app::reader::ReaderEnvironment& env) override {
    env.decrypt_options = [this] {
      core::commands::secure::DecryptOptions o;
      o.anchors = anchors_;
      if (!gpg_home_.empty()) o.gpg_home = std::filesystem::path(gpg_home_);
      return o;
    };
  }
  void SetUp() override {
    SecurityFlow::SetUp();
    fixture_.globals().language().set_language(1);
  }
  void TearDown() override {
    core::mail::openpgp::set_default_smime_hooks(core::mail::openpgp::system_smime_hooks());
    SecurityFlow::TearDown();
  }
  std::string path(const std::string& name) const { return (dir_ / "tools" / name).string(); }
  static bool run_ok(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  static std::string read(const std::string& file) {
    std::stringstream ss;
    ss << std::ifstream(file, std::ios::binary).rdbuf();
    return ss.str();
  }
  // What a command prints, without its last line end.
  static std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
      ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // A test root, Carol's signing certificate under it, and "me", the
  // account's own certificate for encrypted mail; the reader checks
  // signatures against the test root.
  void make_certificates() {
    std::filesystem::create_directories(dir_ / "tools");
    std::ofstream(path("carol.cnf")) << "subjectAltName=email:carol@example.org\n"
                                        "extendedKeyUsage=emailProtection\n"
                                        "keyUsage=digitalSignature,keyEncipherment\nbasicConstraints=CA:FALSE\n";
    ASSERT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Test\\ Root -addext "
                       "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
                       path("root.key") + " -out " + path("root.pem")));
    ASSERT_TRUE(run_ok("openssl req -newkey rsa:2048 -nodes -subj /CN=Carol\\ Martin -keyout " + path("carol.key") +
                       " -out " + path("carol.csr")));
    ASSERT_TRUE(run_ok("openssl x509 -req -in " + path("carol.csr") + " -CA " + path("root.pem") + " -CAkey " +
                       path("root.key") + " -CAcreateserial -days 20 -extfile " + path("carol.cnf") + " -out " +
                       path("carol.pem")));
    ASSERT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=me -addext "
                       "subjectAltName=email:me@example.org -addext keyUsage=digitalSignature,keyEncipherment -keyout " +
                       path("me.key") + " -out " + path("me.pem")));
    anchors_ = std::make_shared<const core::mail::security::TrustAnchors>(
        core::mail::security::TrustAnchors::from_pem(read(path("root.pem"))));
    core::mail::openpgp::set_default_smime_hooks(core::mail::openpgp::smime_hooks(anchors_));
  }
  // The certificate's SHA-256 fingerprint as `openssl x509` prints it.
  std::string openssl_fingerprint(const std::string& pem) {
    const auto line = output_of("openssl x509 -noout -fingerprint -sha256 -in " + path(pem));
    return line.substr(line.find('=') + 1);
  }
  static std::string headers(const std::string& from, const std::string& subject, const std::string& id) {
    return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject +
           "\r\nDate: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <" + id + ">\r\n";
  }
  std::string gpg(const std::string& args) {
    return "gpg --homedir " + gpg_home_ + " --batch --no-tty --pinentry-mode loopback --passphrase '' " + args;
  }
  // A private gpg home holding Alice's key, which the reader's checks use.
  std::string make_gpg_key() {
    std::filesystem::create_directories(dir_ / "gnupg");
    std::filesystem::permissions(dir_ / "gnupg", std::filesystem::perms::owner_all);
    gpg_home_ = (dir_ / "gnupg").string();
    gnupg_.set("GNUPGHOME", gpg_home_);
    EXPECT_TRUE(run_ok(gpg("--quick-gen-key 'Alice Martin <alice@example.org>' future-default default never")));
    const auto listing = output_of(gpg("--with-colons --list-keys alice@example.org"));
    const auto at = listing.find("\nfpr:");
    if (at == std::string::npos) return {};
    std::istringstream rest(listing.substr(at + 1));
    std::string line;
    std::getline(rest, line);
    std::vector<std::string> fields;
    std::string f;
    for (std::istringstream in(line); std::getline(in, f, ':');) fields.push_back(f);
    return fields.size() > 9 ? fields[9] : std::string();
  }
  // A PGP/MIME signed message over `entity` (CRLF line ends, the canonical
  // form RFC 3156 signs) with a detached signature made by gpg over
  // `signed_text` with the key of `signer` in `home` (the user's keyring
  // when empty).
  std::string pgp_signed(const std::string& entity, const std::string& signed_text, const std::string& id,
                         const std::string& from = "Alice Martin <alice@example.org>",
                         const std::string& signer = "alice@example.org", const std::string& home = {},
                         const std::string& extra_headers = {}) {
    std::ofstream(path("pgp.txt"), std::ios::binary) << signed_text;
    std::filesystem::remove(path("pgp.txt.asc"));
    const std::string keep = gpg_home_;
    if (!home.empty()) gpg_home_ = home;
    EXPECT_TRUE(run_ok(gpg("--armor --local-user " + signer + " --detach-sign " + path("pgp.txt"))));
    gpg_home_ = keep;
    return "From: " + from + "\r\nTo: me@example.org\r\nSubject: Signed " + id +
           "\r\nDate: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <" + id + "@example.org>\r\n" + extra_headers +
           "MIME-Version: 1.0\r\nContent-Type: multipart/signed; micalg=pgp-sha256;\r\n protocol=\"application/pgp-signature\"; "
           "boundary=\"sig-b\"\r\n\r\n--sig-b\r\n" + entity + "\r\n--sig-b\r\nContent-Type: application/pgp-signature; "
           "name=\"signature.asc\"\r\n\r\n" + read(path("pgp.txt.asc")) + "\r\n--sig-b--\r\n";
  }
  // Opens the details panel of the first entry and gives its row of `kind`.
  std::string details_row(int kind) {
    fixture_.globals().reader().show_security_details(0);
    const auto d = fixture_.globals().reader().get_security_details();
    for (const auto& r : d.rows.toList()) {
      const auto m = r.toMap();
      if (m.value("kind").toInt() == kind) return m.value("value").toString().toStdString();
    }
    return "(no row)";
  }
  // The level of the first entry's details panel.
  int details_level() {
    fixture_.globals().reader().show_security_details(0);
    return static_cast<int>(fixture_.globals().reader().get_security_details().level);
  }
  // A key of Bob's made in a home of its own and exported: its Base64 (as
  // an Autocrypt header carries it) and its fingerprint. The user's
  // keyring stays the current home.
  std::pair<std::string, std::string> bob_key(const std::string& name) {
    const std::string user_home = gpg_home_;
    const auto home = dir_ / name;
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    gpg_home_ = home.string();
    EXPECT_TRUE(run_ok(gpg("--quick-gen-key 'Bob <bob@example.org>' future-default default never")));
    EXPECT_TRUE(run_ok(gpg("--export -o " + path(name + ".key") + " bob@example.org")));
    const auto listing = output_of(gpg("--with-colons --fingerprint bob@example.org"));
    const auto at = listing.find("\nfpr:::::::::");
    gpg_home_ = user_home;
    const std::string key = read(path(name + ".key"));
    return {base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}),
            at == std::string::npos ? std::string() : listing.substr(at + 13, 40)};
  }
  static std::string group(const std::string& f) {
    std::string g;
    for (std::size_t i = 0; i < f.size(); i += 4) g += (i ? " " : "") + f.substr(i, 4);
    return g;
  }
  // The account's provider is the one whose verdict counts (its server
  // wrote the Authentication-Results); nothing here reaches a server.
  void provider_vouches() {
    set_mark_read("never");
    auto account = core::storage::account_get(*db_, reader::kAccount);
    ASSERT_TRUE(account);
    account->imapHost = "imap.example.org";
    ASSERT_TRUE(core::storage::account_update(*db_, *account));
  }
  void key(int k, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window_, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window_, &up);
  }
  void press(const char* name) {
    QQuickItem* item = find_named(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

  std::shared_ptr<const core::mail::security::TrustAnchors> anchors_;
  std::string gpg_home_;
  EnvGuard gnupg_;
};

// Encrypted messages lie on a private Dovecot: the reader fetches the
// encrypted part from the server when it decrypts.
class SecuredOnServer : public SecuredMessages {
 protected:
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    if (!server_) GTEST_SKIP() << why;
    server_env_.set("SSL_CERT_FILE", server_->cert_file().string());
    SecuredMessages::SetUp();
  }
  reader::ServerAccount server_account() override {
    return {"localhost", server_->imaps_port(), DovecotServer::user};
  }
  // Delivered to the server's inbox; Dovecot numbers them 1, 2, 3 …
  void deliver(const std::string& raw) {
    std::string lf;
    for (char c : raw)
      if (c != '\r') lf += c;
    const std::string cmd = "doveadm -c '" + server_->config_file().string() + "' save -u '" +
                            std::string(DovecotServer::user) + "' -m INBOX";
    if (FILE* p = ::popen(cmd.c_str(), "w")) {
      std::fwrite(lf.data(), 1, lf.size(), p);
      ::pclose(p);
    }
  }
  std::unique_ptr<DovecotServer> server_;
  EnvGuard server_env_;
};

TEST_F(SecuredMessages, AnSmimeSignatureShowsItsSignerAndTheToolsFingerprint) {
  if (!run_ok("openssl version")) GTEST_SKIP() << "openssl not installed";
  make_certificates();
  std::ofstream(path("entity.txt"), std::ios::binary)
      << "Content-Type: text/plain; charset=utf-8\r\n\r\nRendez-vous jeudi.\r\n";
  ASSERT_TRUE(run_ok("openssl cms -sign -in " + path("entity.txt") + " -signer " + path("carol.pem") + " -inkey " +
                     path("carol.key") + " -out " + path("signed.eml")));
  const std::string signed_mail = read(path("signed.eml"));
  QAccessible::setActive(true);
  const auto first = store(headers("Carol Martin <carol@example.org>", "Signed", "s1@example.org") + signed_mail);
  open(first);
  ASSERT_TRUE(wait_for([&] { return row(0).signature_kind >= 0; }));
  EXPECT_EQ(row(0).signature_kind, 0) << row(0).signature_text.toStdString();
  EXPECT_EQ(row(0).signature_text, QStringLiteral("Signed by Carol Martin"));
  EXPECT_FALSE(row(0).warning_danger);
  EXPECT_EQ(details_row(9), openssl_fingerprint("carol.pem"));
  EXPECT_EQ(details_row(3), "carol@example.org");
  // The standard is the header's, not a row of the signature's facts.
  EXPECT_EQ(details_row(0), "(no row)");
  EXPECT_EQ(fixture_.globals().reader().get_security_details().scheme, QStringLiteral("S/MIME"));
  EXPECT_EQ(fixture_.globals().reader().get_security_details().level, app::ui::SecurityLevel::Good);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("security_details_card")) != nullptr; }));
  fixture_.globals().reader().close_security_details();
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("security_details_card")) == nullptr; }));

  // The same signature over a text changed on the way, and the signature
  // of a sender other than the From line.
  std::string altered = signed_mail;
  const auto at = altered.find("Rendez-vous jeudi.");
  ASSERT_NE(at, std::string::npos);
  altered.replace(at, 18, "Rendez-vous lundi.");
  open(store(headers("Carol Martin <carol@example.org>", "Altered", "s2@example.org") + altered));
  ASSERT_TRUE(wait_for([&] { return row(0).signature_kind >= 0; }));
  EXPECT_EQ(row(0).signature_kind, 2);
  EXPECT_TRUE(row(0).warning_danger) << "the message changed after it was signed";
  EXPECT_EQ(details_level(), 2);
  open(store(headers("Mallory <mallory@example.org>", "Another sender", "s3@example.org") + signed_mail));
  ASSERT_TRUE(wait_for([&] { return row(0).signature_kind >= 0; }));
  EXPECT_EQ(row(0).signature_kind, 1);
  EXPECT_NE(row(0).warning_title.toStdString().find("carol@example.org"), std::string::npos)
      << row(0).warning_title.toStdString();

  // The signed message in the reader, in each language and theme.
  fixture_.globals().reader().close_security_details();
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("security_details_card")) == nullptr; }));
  for (const auto& c : {reader::ShotCase{"light_fr", false, 0}, reader::ShotCase{"dark_fr", true, 0},
                        reader::ShotCase{"light_en", false, 1}, reader::ShotCase{"dark_en", true, 1},
                        reader::ShotCase{"light_de", false, 2}, reader::ShotCase{"dark_de", true, 2}}) {
    fixture_.globals().language().set_language(c.language);
    fixture_.globals().theme().set_dark(c.dark);
    open(first, "Signed");
    ASSERT_TRUE(wait_for([&] { return row(0).signature_kind == 0 && row(0).text_shown; })) << c.name;
    ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_signature")) != nullptr; })) << c.name;
    settle(300);
    expect_reference_picture(QStringLiteral("smime_signed"), c.name);
  }
}

// A status line written into the signed text never passes for gpg's own.
TEST_F(SecuredMessages, AnOpenPgpSignatureAndAForgedStatusLine) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  const std::string fpr = make_gpg_key();
  ASSERT_EQ(fpr.size(), 40u);
  const std::string entity = "Content-Type: text/plain; charset=utf-8\r\n\r\nSee you on Thursday.\r\n";
  open(store(pgp_signed(entity, entity, "p1")));
  ASSERT_TRUE(wait_for([&] { return row(0).signature_kind >= 0; }));
  EXPECT_EQ(row(0).signature_kind, 0) << row(0).signature_text.toStdString();
  std::string grouped;
  for (std::size_t i = 0; i < fpr.size(); i += 4) grouped += (i ? " " : "") + fpr.substr(i, 4);
  EXPECT_EQ(details_row(10), grouped) << "gpg's fingerprint, in groups of four";
  EXPECT_EQ(fixture_.globals().reader().get_security_details().scheme, QStringLiteral("OpenPGP"));

  const std::string forged = "Content-Type: text/plain\r\n\r\n[GNUPG:] GOODSIG 0000000000000000 Alice Martin <alice@example.org>\r\n"
                             "[GNUPG:] VALIDSIG " + fpr + " 2026-12-01 1764581400 0 4 0 22 10 00 " + fpr +
                             "\r\n[GNUPG:] TRUST_ULTIMATE 0 pgp\r\n";
  open(store(pgp_signed(forged, entity, "p2")));
  ASSERT_TRUE(wait_for([&] { return row(0).signature_kind >= 0; }));
  EXPECT_EQ(row(0).signature_kind, 2) << row(0).signature_text.toStdString();
  EXPECT_EQ(row(0).signature_text, QStringLiteral("Invalid signature"));
  EXPECT_TRUE(row(0).warning_danger);
  EXPECT_EQ(details_level(), 2);
}

// Encrypted by `openssl cms` for the account's certificate: without it the
// reader says why and offers the import (the settings' addresses page);
// once the PKCS#12 file is imported the reader tries again by itself and
// opens the message and its inner signature.
TEST_F(SecuredOnServer, AnSmimeMessageAsksForTheCertificateThenOpens) {
  if (!run_ok("openssl version")) GTEST_SKIP() << "openssl not installed";
  make_certificates();
  std::ofstream(path("entity.txt"), std::ios::binary)
      << "Content-Type: text/plain; charset=utf-8\r\n\r\nRendez-vous jeudi.\r\n";
  ASSERT_TRUE(run_ok("openssl cms -sign -in " + path("entity.txt") + " -signer " + path("carol.pem") + " -inkey " +
                     path("carol.key") + " -out " + path("signed.eml")));
  ASSERT_TRUE(run_ok("openssl cms -encrypt -aes256 -in " + path("signed.eml") + " -out " + path("enc.eml") + " " +
                     path("me.pem")));
  ASSERT_TRUE(run_ok("openssl pkcs12 -export -in " + path("me.pem") + " -inkey " + path("me.key") +
                     " -passout pass:pw -out " + path("me.p12")));
  QAccessible::setActive(true);
  deliver(headers("Carol Martin <carol@example.org>", "Secret", "e1@example.org") + read(path("enc.eml")));
  open(1, "Secret");
  // S/MIME opens at once with this device's identities: there are none.
  ASSERT_TRUE(wait_for([&] { return !row(0).alert_text.isEmpty(); }, 30000));
  EXPECT_TRUE(row(0).certificate_import_offered);
  EXPECT_NE(row(0).alert_text.indexOf(QStringLiteral("Import your personal certificate (.p12)")), -1)
      << row(0).alert_text.toStdString();
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_import_certificate")) != nullptr; }));
  {
    // The button is as wide as its label, cut to the message's column, and
    // never narrower than its own minimum.
    auto* button = find_named(QStringLiteral("reader_import_certificate"));
    QQuickItem* column = button->parentItem();
    while (column && !QString::fromLatin1(column->metaObject()->className()).startsWith("MessagePartsColumn"))
      column = column->parentItem();
    ASSERT_NE(column, nullptr);
    const double natural = button->implicitWidth();
    const double minimum = button->property("minimum_width").toDouble();
    const double wide = column->width();
    ASSERT_GT(wide, natural);
    EXPECT_DOUBLE_EQ(button->width(), natural);
    column->setWidth((natural + minimum) / 2);
    EXPECT_DOUBLE_EQ(button->width(), (natural + minimum) / 2);
    column->setWidth(minimum / 2);
    EXPECT_DOUBLE_EQ(button->width(), minimum);
    column->setWidth(wide);
  }
  auto& settings = fixture_.globals().settings_state();
  settings.set_page_index(3);
  press("reader_import_certificate");
  EXPECT_EQ(settings.get_page_index(), 0);
  EXPECT_EQ(settings.get_section_index(), 0);
  EXPECT_TRUE(settings.get_settings_open());
  EXPECT_TRUE(settings.get_import_certificate_requested()) << "the addresses page is asked to import, not only shown";
  // Its encryption line opens the details of a message not yet opened.
  EXPECT_EQ(row(0).encryption_level, 3);
  EXPECT_EQ(row(0).encryption_text, QStringLiteral("Encrypted (S/MIME)"));
  press("reader_encryption");
  ASSERT_TRUE(wait_for([&] { return fixture_.globals().reader().get_security_details_open(); }));
  EXPECT_EQ(fixture_.globals().reader().get_security_details().level, app::ui::SecurityLevel::Information);
  fixture_.globals().reader().close_security_details();

  // The import the settings page makes, through the same command.
  const std::string p12 = read(path("me.p12"));
  auto imported = shim::block_on([this, p12]() {
    return core::commands::secure::smime_identity_import(
        core::state::app_state(handle_),
        base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(p12.data()), p12.size()}), "pw");
  });
  ASSERT_TRUE(imported && *imported) << (imported && !*imported ? imported->error().text() : std::string());
  // Nothing is offered to press: the reason is a plain line.
  ASSERT_NE(find_named(QStringLiteral("reader_alert")), nullptr);
  EXPECT_EQ(find_named(QStringLiteral("reader_decrypt")), nullptr);
  // What the settings page tells once its import succeeded.
  handlers_->certificates_changed();
  ASSERT_TRUE(wait_for([&] { return !row(0).certificate_import_offered; }));
  ASSERT_TRUE(wait_for([&] { return row(0).decrypted || (!row(0).decrypting && !row(0).alert_text.isEmpty()); },
                       30000));
  ASSERT_TRUE(row(0).decrypted) << row(0).alert_text.toStdString();
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_import_certificate")) == nullptr; }));
  EXPECT_EQ(row(0).signature_kind, 0) << row(0).signature_text.toStdString();
  EXPECT_EQ(details_row(9), openssl_fingerprint("carol.pem"));
}


// A message that brings its sender's key (Autocrypt) from a sender the
// account's server authenticated: the panel offers it, gpg receives it; a
// later message with another key asks first, and the answer counts once.
TEST_F(SecuredMessages, TheSendersKeyIsOfferedAndAChangedKeyConfirmed) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  make_gpg_key();  // the user's keyring, GNUPGHOME
  const auto [first_key, first_fpr] = bob_key("bob1");
  const auto [second_key, second_fpr] = bob_key("bob2");
  ASSERT_EQ(first_fpr.size(), 40u);
  // Signed by the key it brings, which the user's keyring lacks.
  const std::string entity = "Content-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
  auto message = [&](const std::string& id, const std::string& keydata, const std::string& home) {
    std::string folded;
    for (std::size_t i = 0; i < keydata.size(); i += 72) folded += "\r\n " + keydata.substr(i, 72);
    return pgp_signed(entity, entity, id, "Bob <bob@example.org>", "bob@example.org", home,
                      "Authentication-Results: mx.example.org; dkim=pass header.d=example.org; "
                      "dmarc=pass header.from=example.org\r\nAutocrypt: addr=bob@example.org; keydata=" + folded + "\r\n");
  };
  provider_vouches();
  auto& reader = fixture_.globals().reader();
  open(store(message("k1", first_key, (dir_ / "bob1").string())));
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).subject == QStringLiteral("Signed k1"); }));
  EXPECT_EQ(row(0).signature_kind, 1) << "a key this keyring lacks";
  reader.show_security_details(0);
  ASSERT_TRUE(reader.get_security_details_open());
  EXPECT_EQ(reader.get_security_details().key_state, app::ui::SenderKeyState::Offered);
  reader.security_key_pressed(0);
  reader.security_key_pressed(0);
  ASSERT_TRUE(wait_for([&] { return reader.get_security_details().key_state == app::ui::SenderKeyState::Done; }, 30000));
  EXPECT_NE(reader.get_security_details().key_detail.toStdString().find(group(first_fpr)), std::string::npos)
      << reader.get_security_details().key_detail.toStdString();
  EXPECT_NE(output_of(gpg("--with-colons --list-keys bob@example.org")).find(first_fpr), std::string::npos);
  // The message's card says it too, in place of its button.
  ASSERT_TRUE(wait_for([&] { return row(0).key_state == app::ui::SenderKeyState::Done; }));
  EXPECT_EQ(row(0).key_result_text, reader.get_security_details().key_detail);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_key_result")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("reader_add_key")), nullptr);
  reader.close_security_details();

  open(store(message("k2", second_key, (dir_ / "bob2").string())));
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).subject == QStringLiteral("Signed k2"); }));
  // This time from the card's button: the details open with the question.
  ASSERT_TRUE(wait_for([&] { return row(0).key_state == app::ui::SenderKeyState::Offered && find_named(QStringLiteral("reader_add_key")) != nullptr; }));
  QAccessible::setActive(true);
  press("reader_add_key");
  ASSERT_TRUE(wait_for([&] { return reader.get_security_details().key_change_pending; }, 30000));
  EXPECT_TRUE(reader.get_security_details_open());
  const auto question = reader.get_security_details().key_change_text.toStdString();
  EXPECT_NE(question.find(group(first_fpr)), std::string::npos) << question;
  EXPECT_NE(question.find(group(second_fpr)), std::string::npos) << question;
  reader.answer_key_change(0, true);
  reader.answer_key_change(0, true);
  reader.answer_key_change(0, false);
  ASSERT_TRUE(wait_for([&] { return reader.get_security_details().key_state == app::ui::SenderKeyState::Done; }, 30000));
  EXPECT_FALSE(reader.get_security_details().key_change_pending);
  EXPECT_NE(output_of(gpg("--with-colons --list-keys bob@example.org")).find(second_fpr), std::string::npos);
}


// A message that only brings its sender's key, nothing signed: another key
// is kept for Bob, so the reader asks before replacing it, on its own over
// the reader (there are no details to ask it in). Cancel, the dimmed area
// and Escape keep the kept key; the confirmation, pressed twice, adds the
// new one once.
// A message bringing the very key the keyring holds offers nothing; one
// bringing another key for the sender still does.
TEST_F(SecuredMessages, AKeyAlreadyInTheKeyringIsNotOffered) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  make_gpg_key();
  const auto first = test::test_data("app/reader_security/bob_key_1.gpg").string();
  const auto second = test::test_data("app/reader_security/bob_key_2.gpg").string();
  ASSERT_TRUE(run_ok(gpg("--import " + first)));
  const auto message = [&](const std::string& file, const std::string& id) {
    const std::string bytes = read(file);
    const std::string key =
        base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    std::string folded;
    for (std::size_t i = 0; i < key.size(); i += 72) folded += "\r\n " + key.substr(i, 72);
    return headers("Bob <bob@example.org>", "Key " + id, id + "@example.org") +
           "Authentication-Results: mx.example.org; dkim=pass header.d=example.org; "
           "dmarc=pass header.from=example.org\r\nAutocrypt: addr=bob@example.org; keydata=" + folded +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMy key.\r\n";
  };
  provider_vouches();
  const auto held = store(message(first, "held"));
  const auto other = store(message(second, "other"));
  open(held, "Key held");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).subject == QStringLiteral("Key held"); }));
  ASSERT_TRUE(wait_for([&] { return row(0).key_state == app::ui::SenderKeyState::None; }, 20000)) << static_cast<int>(row(0).key_state);
  settle(300);
  EXPECT_EQ(row(0).key_state, app::ui::SenderKeyState::None);
  EXPECT_EQ(find_named(QStringLiteral("reader_add_key")), nullptr);
  open(other, "Key other");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).subject == QStringLiteral("Key other"); }));
  settle(500);
  EXPECT_EQ(row(0).key_state, app::ui::SenderKeyState::Offered) << "another key for the sender is still offered";
}

// An import that gpg fails shows gpg's own failure, not a refusal of the
// key: here the keyring's home is a file, so gpg can neither find a key
// for the sender (the key is offered) nor add one.
TEST_F(SecuredMessages, AFailedKeyImportShowsItsOwnError) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  const std::string not_a_home = path("not-a-home");
  std::ofstream(not_a_home) << "a file\n";
  gnupg_.set("GNUPGHOME", not_a_home);
  const std::string bytes = read(test::test_data("app/reader_security/bob_key_1.gpg").string());
  const std::string key =
      base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::string folded;
  for (std::size_t i = 0; i < key.size(); i += 72) folded += "\r\n " + key.substr(i, 72);
  provider_vouches();
  open(store(headers("Bob <bob@example.org>", "Key", "kf1@example.org") +
             "Authentication-Results: mx.example.org; dkim=pass header.d=example.org; "
             "dmarc=pass header.from=example.org\r\nAutocrypt: addr=bob@example.org; keydata=" + folded +
             "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMy key.\r\n"),
       "Key");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).key_state == app::ui::SenderKeyState::Offered &&
                                    find_named(QStringLiteral("reader_add_key")) != nullptr; }, 20000));
  QAccessible::setActive(true);
  press("reader_add_key");
  ASSERT_TRUE(wait_for([&] { return row(0).key_state == app::ui::SenderKeyState::Done; }, 30000)) << static_cast<int>(row(0).key_state);
  const std::string shown = row(0).key_result_text.toStdString();
  EXPECT_NE(shown.find("gpg"), std::string::npos) << shown;
  for (const auto lang : {app::texts::Lang::Fr, app::texts::Lang::En, app::texts::Lang::De})
    for (const double code : {0.0, 1.0, 2.0, 3.0, -1.0})
      EXPECT_NE(shown, app::texts::key_not_added_text(lang, code)) << shown;
}

TEST_F(SecuredMessages, AKeyOnlyMessageAsksBeforeReplacingTheKeptKey) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  make_gpg_key();
  // Fixed keys (tests/data), so that the pictures keep their fingerprints.
  const auto first = test::test_data("app/reader_security/bob_key_1.gpg").string();
  const auto second = test::test_data("app/reader_security/bob_key_2.gpg").string();
  const auto fingerprint_of = [&](const std::string& file) {
    const auto listing = output_of(gpg("--with-colons --show-keys " + file));
    const auto at = listing.find("\nfpr:::::::::");
    return at == std::string::npos ? std::string() : listing.substr(at + 13, 40);
  };
  const std::string first_fpr = fingerprint_of(first);
  const std::string second_fpr = fingerprint_of(second);
  ASSERT_EQ(second_fpr.size(), 40u);
  ASSERT_TRUE(run_ok(gpg("--import " + first)));
  const std::string bytes = read(second);
  const std::string second_key =
      base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::string folded;
  for (std::size_t i = 0; i < second_key.size(); i += 72) folded += "\r\n " + second_key.substr(i, 72);
  const std::string raw = headers("Bob <bob@example.org>", "New key", "nk1@example.org") +
                          "Authentication-Results: mx.example.org; dkim=pass header.d=example.org; "
                          "dmarc=pass header.from=example.org\r\nAutocrypt: addr=bob@example.org; keydata=" + folded +
                          "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMy new key.\r\n";
  provider_vouches();
  QAccessible::setActive(true);
  auto& reader = fixture_.globals().reader();
  const auto uid = store(raw);
  const auto ask = [&] {
    open(uid, "New key");
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).key_state == app::ui::SenderKeyState::Offered &&
                                      find_named(QStringLiteral("reader_add_key")) != nullptr; }));
    EXPECT_EQ(row(0).signature_kind, -1) << "nothing signed";
    press("reader_add_key");
    ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("key_change_card")) != nullptr; }, 30000));
    EXPECT_TRUE(reader.get_security_details().key_change_pending);
    EXPECT_FALSE(reader.get_security_details_open()) << "no details of this message to open";
  };
  const auto gone = [&] {
    return wait_for([&] { return find_named(QStringLiteral("key_change_card")) == nullptr && row(0).key_state == app::ui::SenderKeyState::Offered; });
  };

  // The question in each language and theme, each time answered no.
  for (const auto& c : {reader::ShotCase{"light_fr", false, 0}, reader::ShotCase{"dark_fr", true, 0},
                        reader::ShotCase{"light_en", false, 1}, reader::ShotCase{"dark_en", true, 1},
                        reader::ShotCase{"light_de", false, 2}, reader::ShotCase{"dark_de", true, 2}}) {
    fixture_.globals().language().set_language(c.language);
    fixture_.globals().theme().set_dark(c.dark);
    ask();
    settle(300);
    expect_reference_picture(QStringLiteral("key_question"), c.name);
    if (c.dark) {
      press("key_change_cancel");
    } else {
      // A click on the dimmed area beside the card.
      QQuickItem* scrim = find_named(QStringLiteral("key_change_scrim"));
      ASSERT_NE(scrim, nullptr);
      QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, scrim->mapToScene(QPointF(4, 4)).toPoint());
    }
    ASSERT_TRUE(gone()) << c.name;
  }
  fixture_.globals().language().set_language(1);
  fixture_.globals().theme().set_dark(false);
  ask();
  const auto question = find_named(QStringLiteral("key_change_text"))->property("text").toString().toStdString();
  EXPECT_NE(question.find("bob@example.org"), std::string::npos) << question;
  EXPECT_NE(question.find(group(first_fpr)), std::string::npos) << question;
  EXPECT_NE(question.find(group(second_fpr)), std::string::npos) << question;
  // A language switch writes the question again.
  fixture_.globals().language().set_language(2);
  EXPECT_EQ(reader.get_security_details().key_change_text.toStdString(),
            app::reader_security::key_change_text(app::texts::Lang::De, "bob@example.org", first_fpr, second_fpr));
  fixture_.globals().language().set_language(1);
  key(Qt::Key_Escape, QStringLiteral("\x1b"));
  ASSERT_TRUE(gone()) << "Escape answers no";
  EXPECT_EQ(output_of(gpg("--with-colons --list-keys bob@example.org")).find(second_fpr), std::string::npos)
      << "the kept key stays alone";

  ask();
  press("key_change_confirm");
  reader.answer_key_change(0, true);
  ASSERT_TRUE(wait_for([&] { return row(0).key_state == app::ui::SenderKeyState::Done; }, 30000));
  EXPECT_FALSE(reader.get_security_details().key_change_pending);
  EXPECT_NE(row(0).key_result_text.toStdString().find(group(second_fpr)), std::string::npos)
      << row(0).key_result_text.toStdString();
  EXPECT_NE(output_of(gpg("--with-colons --list-keys bob@example.org")).find(second_fpr), std::string::npos);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_key_result")) != nullptr; }));
  EXPECT_EQ(find_named(QStringLiteral("key_change_card")), nullptr);
}


// PGP/MIME encrypted by gpg: offered for decryption, opened on the press
// with the keyring's key, then shown with an open padlock.
// The sender's key added from the message it signed: the message is read
// again with it, its signature now verified, and so it stays in the cache
// for the next start. An earlier message the key signed, whose verdict was
// stored without the key, is checked again too.
TEST_F(SecuredOnServer, AddingTheSendersKeyReadsTheMessageAgainWithIt) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  make_gpg_key();
  const auto [key, fpr] = bob_key("bob1");
  ASSERT_EQ(fpr.size(), 40u);
  std::string folded;
  for (std::size_t i = 0; i < key.size(); i += 72) folded += "\r\n " + key.substr(i, 72);
  const std::string entity = "Content-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
  const std::string earlier = "Content-Type: text/plain; charset=utf-8\r\n\r\nA week ago.\r\n";
  deliver(pgp_signed(earlier, earlier, "k0", "Bob <bob@example.org>", "bob@example.org", (dir_ / "bob1").string()));
  deliver(pgp_signed(entity, entity, "k1", "Bob <bob@example.org>", "bob@example.org", (dir_ / "bob1").string(),
                     "Authentication-Results: mx.example.org; dkim=pass header.d=example.org; "
                     "dmarc=pass header.from=example.org\r\nAutocrypt: addr=bob@example.org; keydata=" + folded +
                         "\r\n"));
  auto& reader = fixture_.globals().reader();
  // The earlier one read first: its verdict, without the key, is stored.
  open(1, "Signed k0");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).signature_kind == 1; }, 30000)) << row(0).signature_kind;
  auto verdict = [&](std::uint32_t uid) -> std::optional<core::records::SignatureCheck> {
    auto m = core::storage::message_get(*db_, reader::kAccount, "INBOX", uid);
    return m && *m ? (*m)->security.signature : std::nullopt;
  };
  ASSERT_TRUE(wait_for([&] { return verdict(1).has_value(); }, 30000));
  EXPECT_EQ(verdict(1)->reason, core::records::SignatureReason::UnknownKey);
  open(2, "Signed k1");
  ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).signature_kind == 1; }, 30000)) << row(0).signature_kind;
  const QString unverified = row(0).signature_text;
  // The provider's verdict on the sender counts from now on.
  provider_vouches();
  reader.show_security_details(0);
  ASSERT_EQ(reader.get_security_details().key_state, app::ui::SenderKeyState::Offered);
  reader.security_key_pressed(0);
  ASSERT_TRUE(wait_for([&] { return reader.get_security_details().key_state == app::ui::SenderKeyState::Done; }, 30000));
  // The card no longer says the key is unknown.
  ASSERT_TRUE(wait_for([&] { return row(0).signature_text != unverified; }, 30000))
      << "still " << unverified.toStdString();
  // Checked with the key now, both of them: a good signature by a key
  // nobody certified.
  for (const std::uint32_t uid : {2u, 1u}) {
    const auto checked = verdict(uid);
    ASSERT_TRUE(checked) << uid;
    EXPECT_NE(checked->status, core::records::SignatureStatus::Invalid) << uid;
    EXPECT_EQ(checked->reason, core::records::SignatureReason::UntrustedKey) << uid;
    EXPECT_EQ(checked->fingerprint, fpr) << uid;
  }
  // gpg, in the same keyring, agrees.
  EXPECT_NE(output_of(gpg("--with-colons --list-keys bob@example.org")).find(fpr), std::string::npos);
}

TEST_F(SecuredOnServer, AnOpenPgpMessageIsDecryptedOnDemand) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  ASSERT_EQ(make_gpg_key().size(), 40u);
  std::ofstream(path("plain.txt"), std::ios::binary) << "Content-Type: text/plain; charset=utf-8\n\nThe code is 4711.\n";
  std::filesystem::remove(path("plain.txt.asc"));
  ASSERT_TRUE(run_ok(gpg("--armor --trust-model always -r alice@example.org --encrypt " + path("plain.txt"))));
  const std::string raw = "From: Alice Martin <alice@example.org>\nTo: me@example.org\nSubject: Code\n"
                          "Date: Tue, 01 Dec 2026 09:30:00 +0000\nMessage-ID: <c1@example.org>\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"enc\"\n\n"
                          "--enc\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n\n--enc\n"
                          "Content-Type: application/octet-stream; name=\"encrypted.asc\"\n\n" +
                          read(path("plain.txt.asc")) + "\n--enc--\n";
  QAccessible::setActive(true);
  deliver(raw);
  // The encrypted message waiting for its decryption, in each language and
  // theme.
  for (const auto& c : {reader::ShotCase{"light_fr", false, 0}, reader::ShotCase{"dark_fr", true, 0},
                        reader::ShotCase{"light_de", false, 2}, reader::ShotCase{"dark_de", true, 2},
                        reader::ShotCase{"dark_en", true, 1}, reader::ShotCase{"light_en", false, 1}}) {
    fixture_.globals().language().set_language(c.language);
    fixture_.globals().theme().set_dark(c.dark);
    open(1, "Code");
    ASSERT_TRUE(wait_for([&] {
      return row(0).decrypt_offered && find_named(QStringLiteral("reader_encryption")) != nullptr &&
             find_named(QStringLiteral("reader_decrypt")) != nullptr;
    })) << c.name;
    settle(300);
    expect_reference_picture(QStringLiteral("openpgp_encrypted"), c.name);
  }
  ASSERT_TRUE(wait_for([&] { return row(0).decrypt_offered; }));
  EXPECT_EQ(row(0).encryption_text, QStringLiteral("Encrypted (OpenPGP)"));
  EXPECT_FALSE(row(0).decrypting) << "OpenPGP waits for the user's press";
  press("reader_decrypt");
  ASSERT_TRUE(wait_for([&] { return row(0).decrypted || !row(0).alert_text.isEmpty(); }, 30000));
  ASSERT_TRUE(row(0).decrypted) << row(0).alert_text.toStdString();
  EXPECT_FALSE(row(0).certificate_import_offered);
  ASSERT_TRUE(wait_for([&] { return row(0).text_shown; }));
  EXPECT_EQ(row(0).plain_text.trimmed(), QStringLiteral("The code is 4711."));
  ASSERT_TRUE(wait_for([&] {
    auto* pill = find_named(QStringLiteral("reader_encryption"));
    return pill != nullptr && pill->property("icon").toString() == QStringLiteral("lock_open");
  }));
}


// Signed and encrypted by gpg, the signature made in one go with the
// encryption or as a signed part inside it: once decrypted on the press,
// the message shows its signer, with gpg's fingerprint in its details.
TEST_F(SecuredOnServer, AnOpenPgpMessageSignedAndEncryptedShowsItsSignerOnceOpened) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  std::filesystem::create_directories(dir_ / "tools");
  const std::string fpr = make_gpg_key();
  ASSERT_EQ(fpr.size(), 40u);
  const std::string entity = "Content-Type: text/plain; charset=utf-8\r\n\r\nThe code is 4711.\r\n";
  // The signed part of the nested form, its signature detached.
  std::ofstream(path("entity.txt"), std::ios::binary) << entity;
  std::filesystem::remove(path("entity.txt.asc"));
  ASSERT_TRUE(run_ok(gpg("--armor --local-user alice@example.org --detach-sign " + path("entity.txt"))));
  const std::string nested = "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n protocol=\"application/pgp-signature\"; "
                             "boundary=\"sig-b\"\r\n\r\n--sig-b\r\n" + entity + "\r\n--sig-b\r\nContent-Type: "
                             "application/pgp-signature; name=\"signature.asc\"\r\n\r\n" + read(path("entity.txt.asc")) +
                             "\r\n--sig-b--\r\n";
  struct Case {
    const char* name;
    std::string inner;
    const char* how;
  };
  const Case cases[] = {{"combined", entity, "--sign --local-user alice@example.org --encrypt"},
                        {"nested", nested, "--encrypt"}};
  std::uint32_t uid = 0;
  for (const auto& c : cases) {
    std::ofstream(path("inner.txt"), std::ios::binary) << c.inner;
    std::filesystem::remove(path("inner.txt.asc"));
    ASSERT_TRUE(run_ok(gpg(std::string("--armor --trust-model always -r alice@example.org ") + c.how + " " +
                           path("inner.txt"))))
        << c.name;
    deliver(headers("Alice Martin <alice@example.org>", std::string("Code ") + c.name,
                    std::string(c.name) + "@example.org") +
            "MIME-Version: 1.0\r\nContent-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
            "boundary=\"enc\"\r\n\r\n--enc\r\nContent-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n\r\n"
            "--enc\r\nContent-Type: application/octet-stream; name=\"encrypted.asc\"\r\n\r\n" +
            read(path("inner.txt.asc")) + "\r\n--enc--\r\n");
    open(++uid, std::string("Code ") + c.name);
    ASSERT_TRUE(wait_for([&] { return row_count() > 0 && row(0).decrypt_offered; }, 30000)) << c.name;
    fixture_.globals().reader().decrypt_message(0);
    ASSERT_TRUE(wait_for([&] { return row(0).decrypted || !row(0).alert_text.isEmpty(); }, 30000)) << c.name;
    ASSERT_TRUE(row(0).decrypted) << c.name << ": " << row(0).alert_text.toStdString();
    ASSERT_TRUE(wait_for([&] { return row(0).signature_kind >= 0; })) << c.name;
    EXPECT_EQ(row(0).signature_kind, 0) << c.name << ": " << row(0).signature_text.toStdString();
    EXPECT_EQ(row(0).signature_text, QStringLiteral("Signed by Alice Martin")) << c.name;
    EXPECT_EQ(details_row(10), group(fpr)) << c.name << ": gpg's fingerprint";
    fixture_.globals().reader().close_security_details();
  }
}


// Remote content of a decrypted message: one that gpg decrypted (its
// integrity checked) follows the preferences like any other, held back
// until asked; one that S/MIME decrypted without a signature inside could
// have been altered on the way, and stays blocked for good.
TEST_F(SecuredOnServer, OnlyADecryptionWithoutTamperProtectionBlocksRemoteContentForGood) {
  if (!run_ok("gpg --version")) GTEST_SKIP() << "gpg not installed";
  if (!run_ok("openssl version")) GTEST_SKIP() << "openssl not installed";
  make_certificates();
  ASSERT_EQ(make_gpg_key().size(), 40u);
  std::ofstream(path("inner.txt"), std::ios::binary)
      << "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Our news</p><img src=\"" + images_.url("/logo.gif") +
             "\" width=\"120\" height=\"40\" alt=\"logo\">\r\n";
  ASSERT_TRUE(run_ok(gpg("--armor --trust-model always -r alice@example.org --encrypt " + path("inner.txt"))));
  ASSERT_TRUE(run_ok("openssl cms -encrypt -aes256 -in " + path("inner.txt") + " -out " + path("smime.eml") + " " +
                     path("me.pem")));
  ASSERT_TRUE(run_ok("openssl pkcs12 -export -in " + path("me.pem") + " -inkey " + path("me.key") +
                     " -passout pass:pw -out " + path("me.p12")));
  const std::string p12 = read(path("me.p12"));
  auto imported = shim::block_on([this, p12]() {
    return core::commands::secure::smime_identity_import(
        core::state::app_state(handle_),
        base::text::base64_encode({reinterpret_cast<const std::uint8_t*>(p12.data()), p12.size()}), "pw");
  });
  ASSERT_TRUE(imported && *imported);
  deliver(headers("Alice Martin <alice@example.org>", "News 1", "r1@example.org") +
          "MIME-Version: 1.0\r\nContent-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
          "boundary=\"enc\"\r\n\r\n--enc\r\nContent-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n\r\n"
          "--enc\r\nContent-Type: application/octet-stream; name=\"encrypted.asc\"\r\n\r\n" +
          read(path("inner.txt.asc")) + "\r\n--enc--\r\n");
  deliver(headers("Carol Martin <carol@example.org>", "News 2", "r2@example.org") + read(path("smime.eml")));
  struct Case {
    const char* name;
    std::uint32_t uid;
    int remote_kind;
  };
  const Case cases[] = {{"OpenPGP, integrity checked", 1, 1}, {"S/MIME, nothing signed inside", 2, 3}};
  for (const auto& c : cases) {
    const QString subject = QStringLiteral("News %1").arg(c.uid);
    open(c.uid, subject.toStdString());
    // S/MIME starts at once (and may be done already); OpenPGP waits for
    // the press.
    ASSERT_TRUE(wait_for([&] {
      return row_count() > 0 && row(0).subject == subject &&
             (row(0).decrypt_offered || row(0).decrypting || row(0).decrypted);
    }, 30000)) << c.name;
    fixture_.globals().reader().decrypt_message(0);
    ASSERT_TRUE(wait_for([&] { return row(0).decrypted || !row(0).alert_text.isEmpty(); }, 30000)) << c.name;
    ASSERT_TRUE(row(0).decrypted) << c.name << ": " << row(0).alert_text.toStdString();
    ASSERT_TRUE(wait_for([&] { return remote_kind() == c.remote_kind; }, 10000)) << c.name << ": " << remote_kind();
    EXPECT_EQ(images_.hits("/logo.gif"), 0u) << c.name;
  }
}


// Unsubscribing from a message: offered only for a signed offer the
// account's provider vouched for (once the message is shown), and a list
// that wants its own page opened in the browser.
class Unsubscribing : public SecurityLinks {
 protected:
  void SetUp() override {
    SecurityLinks::SetUp();
    set_mark_read("never");
    // The account's provider wrote the verdicts of these messages.
    auto account = core::storage::account_get(*db_, reader::kAccount);
    ASSERT_TRUE(account);
    account->imapHost = "imap.example.org";
    ASSERT_TRUE(core::storage::account_update(*db_, *account));
    fixture_.globals().language().set_language(1);
  }
  std::string message(const std::string& target, bool post, const char* dkim) {
    ++n_;
    return "From: News <news@example.org>\r\nTo: me@example.org\r\nSubject: News " + std::to_string(n_) +
           "\r\nDate: Tue, 01 Dec 2026 09:30:00 +0000\r\nMessage-ID: <u" + std::to_string(n_) + "@example.org>\r\n"
           "List-Unsubscribe: <" + target + ">\r\n" + (post ? "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n" : "") +
           "DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=s1; h=From:Subject:List-Unsubscribe" +
           (post ? ":List-Unsubscribe-Post" : "") + "; bh=AAAA; b=BBBB\r\n"
           "Authentication-Results: mx.example.org; dkim=" + dkim + " header.d=example.org\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nThis week.\r\n";
  }
  // Cached as the server's messages 1, 2, 3: nothing asks the server.
  bool shown(const std::string& raw) {
    cache(static_cast<std::uint32_t>(n_), raw);
    open(static_cast<std::uint32_t>(n_), "News");
    return wait_for([&] { return row_count() > 0 && row(0).subject.startsWith(QStringLiteral("News ")); });
  }
  int n_ = 0;
};

TEST_F(Unsubscribing, OfferedForASignedOfferAndTheListsPageOpensInTheBrowser) {
  ASSERT_TRUE(shown(message("https://list.example/unsub", true, "fail")));
  settle(300);
  EXPECT_EQ(row(0).unsubscribe_state, 0) << "a DKIM signature that failed offers nothing";
  EXPECT_EQ(find_named(QStringLiteral("reader_unsubscribe")), nullptr);
  fixture_.globals().reader().unsubscribe(0);
  settle(100);
  EXPECT_EQ(row(0).unsubscribe_state, 0) << "nothing offered, nothing done";

  // Without the one-click header the list's page opens in the browser; the
  // message then offers unsubscribing again, as before, with no notice.
  ASSERT_TRUE(shown(message("https://list.example/leave?u=1", false, "pass")));
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1; }));
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_unsubscribe")) != nullptr; }));
  auto* button = find_named(QStringLiteral("reader_unsubscribe"));
  EXPECT_EQ(button->property("label").toString(), QStringLiteral("Unsubscribe"));
  EXPECT_TRUE(button->isEnabled());
  QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(row(0).unsubscribe_state, 2);
  fixture_.globals().reader().unsubscribe(0);  // a second press while it runs changes nothing
  EXPECT_EQ(opened(1), std::vector<std::string>{"https://list.example/leave?u=1"});
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1 && row(0).unsubscribe_text.isEmpty(); }));
  settle(100);
  EXPECT_EQ(opened(1).size(), 1u);
  EXPECT_EQ(find_named(QStringLiteral("reader_unsubscribe_notice")), nullptr);
  ASSERT_TRUE(wait_for([&] {
    auto* b = find_named(QStringLiteral("reader_unsubscribe"));
    return b != nullptr && b->property("label").toString() == QStringLiteral("Unsubscribe") && b->isEnabled();
  }));
  EXPECT_EQ(find_named(QStringLiteral("reader_unsubscribe_notice")), nullptr);
  fixture_.globals().reader().unsubscribe(0);
  EXPECT_EQ(opened(2), (std::vector<std::string>{"https://list.example/leave?u=1", "https://list.example/leave?u=1"}));
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1; }));
}

// A one-click request that fails before any answer (the list's name does
// not resolve) is told on the message and offered again.
TEST_F(Unsubscribing, AFailedOneClickRequestIsToldOnTheMessage) {
  ASSERT_TRUE(shown(message("https://list.example/unsub", true, "pass")));
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1; }));
  fixture_.globals().reader().unsubscribe(0);
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1 && !row(0).unsubscribe_text.isEmpty(); }, 20000));
  EXPECT_EQ(row(0).unsubscribe_text.indexOf(QLatin1Char('\n')), -1);
  EXPECT_LE(row(0).unsubscribe_text.size(), 120);
  ASSERT_TRUE(wait_for([&] { return find_named(QStringLiteral("reader_unsubscribe_notice")) != nullptr; }));

  // Offered again under the failure, told in each language and theme.
  for (const auto& c : {reader::ShotCase{"light_fr", false, 0}, reader::ShotCase{"dark_fr", true, 0},
                        reader::ShotCase{"light_en", false, 1}, reader::ShotCase{"dark_en", true, 1},
                        reader::ShotCase{"light_de", false, 2}, reader::ShotCase{"dark_de", true, 2}}) {
    fixture_.globals().language().set_language(c.language);
    fixture_.globals().theme().set_dark(c.dark);
    fixture_.globals().reader().unsubscribe(0);
    ASSERT_EQ(row(0).unsubscribe_state, 2) << c.name;
    ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1 && !row(0).unsubscribe_text.isEmpty(); }, 20000))
        << c.name;
    ASSERT_TRUE(wait_for([&] {
      auto* b = find_named(QStringLiteral("reader_unsubscribe"));
      return b != nullptr && b->isEnabled() && find_named(QStringLiteral("reader_unsubscribe_notice")) != nullptr;
    })) << c.name;
    settle(300);
    expect_reference_picture(QStringLiteral("unsubscribe_failed"), c.name);
  }
}

// A one-click request to the list's HTTPS server: sent once, as the form
// the standard asks for, and told done on the message. The same server is
// refused while its certificate is not one the client trusts.
TEST_F(Unsubscribing, AOneClickRequestReachesTheListsServerOverHttps) {
  HttpStandIn list;
  list.route("/unsub", reply(200, {{"Content-Type", "text/plain"}}, "ok"));
  list_host_ = "lists.example.org";
  TlsFront front(dir_ / "list-tls", list.port(), list_host_);
  const std::string target = "https://" + list_host_ + ":" + std::to_string(front.port()) + "/unsub";
  ASSERT_TRUE(shown(message(target, true, "pass")));
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1; }));
  fixture_.globals().reader().unsubscribe(0);
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state == 1 && !row(0).unsubscribe_text.isEmpty(); }, 20000))
      << "a certificate of no known authority";
  EXPECT_EQ(list.hits("/unsub"), 0u);

  list_ca_file_ = front.ca_file().string();
  fixture_.globals().reader().unsubscribe(0);
  EXPECT_EQ(row(0).unsubscribe_state, 2);
  fixture_.globals().reader().unsubscribe(0);
  ASSERT_TRUE(wait_for([&] { return row(0).unsubscribe_state != 2; }, 20000));
  EXPECT_EQ(row(0).unsubscribe_state, 3) << row(0).unsubscribe_text.toStdString();
  EXPECT_TRUE(row(0).unsubscribe_text.isEmpty());
  const auto requests = list.requests();
  ASSERT_EQ(requests.size(), 1u) << "one request for two presses";
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, "List-Unsubscribe=One-Click");
  EXPECT_TRUE(requests[0].header("Cookie").empty());
  EXPECT_TRUE(opened(1, 300).empty()) << "nothing for the browser";
  ASSERT_TRUE(wait_for([&] {
    auto* b = find_named(QStringLiteral("reader_unsubscribe"));
    return b != nullptr && b->property("label").toString() == QStringLiteral("Unsubscribed") && !b->isEnabled();
  }));
  fixture_.globals().reader().unsubscribe(0);
  settle(200);
  EXPECT_EQ(list.requests().size(), 1u) << "done is done";
  EXPECT_EQ(find_named(QStringLiteral("reader_unsubscribe_notice")), nullptr);
  // The failure's line is gone and leaves no room: the body follows the
  // button at the column's spacing.
  auto* button = find_named(QStringLiteral("reader_unsubscribe"));
  auto* body = find_named(QStringLiteral("reader_body"));
  ASSERT_TRUE(button != nullptr && body != nullptr);
  EXPECT_EQ(body->mapToScene(QPointF(0, 0)).y(), button->mapToScene(QPointF(0, button->height())).y() + 10);
  for (const auto& c : {reader::ShotCase{"light_fr", false, 0}, reader::ShotCase{"dark_fr", true, 0},
                        reader::ShotCase{"light_en", false, 1}, reader::ShotCase{"dark_en", true, 1},
                        reader::ShotCase{"light_de", false, 2}, reader::ShotCase{"dark_de", true, 2}}) {
    fixture_.globals().language().set_language(c.language);
    fixture_.globals().theme().set_dark(c.dark);
    handlers_->refresh_rows();  // the card's own texts in the new language
    settle(300);
    expect_reference_picture(QStringLiteral("unsubscribed"), c.name);
  }
}

}  // namespace
}  // namespace kelv::test::reader_security
