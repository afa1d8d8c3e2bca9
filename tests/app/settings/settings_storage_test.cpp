// The storage and updates page on its real handlers over a cache database:
// the figures and their texts, the two-step clearing, the image-cache
// limit, the index rebuild, the update check and channel, and the offer
// of a found update.

#include "general_fixture.h"

#include "core/storage/cache/cache_prune.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/images.h"
#include "update-client/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "app/settings/general/storage_handlers.h"
#include "app/settings/general/updates_handlers.h"
#include "app/shell/update_offer.h"
#include "app/ui/globals_record.h"
#include "support/http_stand_in.h"

namespace kelv::test::settings {
namespace {

using app::settings::general::cache_limit_entry;
using app::settings::general::figure_size_text;
using app::settings::general::size_text;

// Looks the row up again on each call, so it can be polled in wait_for and stays right when a
// row's elements are rebuilt.
QString description(GeneralFixture& f, const char* row) { return text_of(in(f.item(row), "storage_row_text"), "description"); }

// Stores size bytes of filler under name; the tests need its length and its time, not a picture
// that decodes. ASSERT_TRUE needs a void function, and a failure leaves this helper, not the
// calling test.
void put_image(GeneralFixture& f, const std::string& name, std::size_t size, std::int64_t at_ms) {
  auto put = core::storage::image_cache_put(f.db(), name, "https://img.example/" + name, "image/png", std::string(size, 'x'),
                                            at_ms);
  ASSERT_TRUE(put) << put.error().text();
}

// Units are decimal, and the unit is picked before rounding: 999999 is still below a million, so
// it reads "1000 Ko" and not "1,0 Mo". Kilobytes round to whole numbers, 1499 to 1 and 1500 to 2;
// megabytes keep one decimal, 1550000 giving 1.6. French and German use a comma.
TEST(StorageTexts, SizesAndLimits) {
  struct Size {
    std::uint64_t bytes;
    std::uint8_t language;
    const char* text;
  } sizes[] = {
      {0, 0, "0 o"},          {0, 2, "0 B"},          {999, 1, "999 B"},       {1000, 1, "1 KB"},
      {1499, 1, "1 KB"},      {1500, 1, "2 KB"},      {999999, 0, "1000 Ko"},  {1000000, 1, "1.0 MB"},
      {1000000, 2, "1,0 MB"}, {1000000, 0, "1,0 Mo"}, {1550000, 1, "1.6 MB"},
  };
  for (const Size& s : sizes) EXPECT_EQ(size_text(s.bytes, s.language), s.text) << s.bytes;
  // The image cache's byte figure is counted signed: a negative one is no
  // size, not a wrapped-around huge one.
  for (const Size& s : sizes) EXPECT_EQ(figure_size_text(static_cast<std::int64_t>(s.bytes), s.language), s.text);
  // Negative figures are shown as zero in the unit of the language, whatever their size.
  EXPECT_EQ(figure_size_text(-1, 1), "0 B");
  EXPECT_EQ(figure_size_text(-1500, 0), "0 o");
  // Entries 0 to 3 stand for 50, 100, 250 and 500, and entry 4 for a stored 0. A value that is not
  // in the list, such as "75", "abc" or "-50", falls back to entry 1, while "+250" is still read
  // as 250.
  struct Limit {
    const char* stored;
    int entry;
  } limits[] = {{"50", 0}, {"100", 1}, {"75", 1}, {"abc", 1}, {"", 1}, {"0", 4}, {"+250", 2}, {"500", 3}, {"-50", 1}};
  for (const Limit& l : limits) EXPECT_EQ(cache_limit_entry(l.stored), l.entry) << l.stored;
}

TEST(StoragePage, FiguresComeFromTheCache) {
  GeneralFixture f;
  // The images go in before the page opens, so the first figures it reads already count them.
  put_image(f, "a", 1500, 1000);
  put_image(f, "b", 1500, 2000);
  // A rewrite of the search index half done: the mails line still holds
  // the two counts alone.
  auto counter = std::make_shared<core::storage::IndexCounter>();
  counter->rewrite_done.store(5);
  counter->rewrite_total.store(10);
  f.db().set_index_counter(counter);
  f.open_at(9, 0);
  // The figures arrive some time after the page has opened; a filled size is the sign that they
  // are there.
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_storage_size().isEmpty(); }));
  auto stats = core::storage::cache_stats(f.db());
  ASSERT_TRUE(stats);
  // The size of the database is not known beforehand, so the expected text is made from the
  // cache's own statistics, with the function tested above.
  EXPECT_EQ(text_of(f.item("storage_total_value")), QString::fromStdString(size_text(stats->database_bytes, 1)));
  EXPECT_EQ(description(f, "storage_mail_row"), QStringLiteral("0 emails cached · 0 full bodies"));
  // Two images of 1500 bytes make 3000, shown as 3 KB.
  EXPECT_EQ(description(f, "storage_images_row"), QStringLiteral("2 images · 3 KB"));
  EXPECT_EQ(description(f, "version_row"), QStringLiteral("Kelvaran 0.3.3"));
}

TEST(StoragePage, ClearingAsksFirstThenClears) {
  GeneralFixture f;
  put_image(f, "a", 1500, 1000);
  f.open_at(9, 0);
  // A single image of 1500 bytes rounds up to 2 KB, and the noun is in the singular.
  ASSERT_TRUE(f.wait_for([&] { return description(f, "storage_images_row") == QStringLiteral("1 image · 2 KB"); }));
  QQuickItem* page = f.item("storage_page");

  f.click(f.item("storage_clear_0"));
  // clear_confirm_row holds the row whose question is open: 0 for mails, 1 for images, 2 for the
  // whole cache, and -1 for none. As it is one number, two questions cannot be open together.
  EXPECT_EQ(page->property("clear_confirm_row").toInt(), 0);
  // The pair: Cancel in the plain look, then the clearing in the
  // destructive one, both 32 px high and 6 px apart.
  {
    // These pointers stay inside the block, because the pair is no longer built once another row's
    // question opens.
    QQuickItem* cancel = f.item("storage_cancel_0");
    QQuickItem* confirm = f.item("storage_confirm_0");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(cancel->property("danger").toBool());
    EXPECT_TRUE(confirm->property("danger").toBool());
    EXPECT_DOUBLE_EQ(cancel->height(), 32);
    EXPECT_DOUBLE_EQ(confirm->height(), 32);
    EXPECT_DOUBLE_EQ(confirm->x() - (cancel->x() + cancel->width()), 6);
  }
  // While the question is open, the row's description gives way to what the clearing means; the
  // figures come back when it closes.
  EXPECT_EQ(description(f, "storage_mail_row"), QStringLiteral("Messages will be downloaded again at the next sync."));
  // Opening another row's confirmation closes the first.
  f.click(f.item("storage_clear_1"));
  EXPECT_EQ(page->property("clear_confirm_row").toInt(), 1);
  EXPECT_EQ(description(f, "storage_mail_row"), QStringLiteral("0 emails cached · 0 full bodies"));
  // Each row holds one of its two elements: the other is not built.
  EXPECT_NE(f.item("storage_clear_0"), nullptr);
  EXPECT_EQ(f.item("storage_cancel_0"), nullptr);
  EXPECT_EQ(f.item("storage_clear_1"), nullptr);
  EXPECT_NE(f.item("storage_cancel_1"), nullptr);
  press(f.item("storage_cancel_1"));
  EXPECT_NE(f.item("storage_clear_1"), nullptr);
  EXPECT_EQ(f.item("storage_cancel_1"), nullptr);
  EXPECT_EQ(page->property("clear_confirm_row").toInt(), -1);
  EXPECT_EQ(description(f, "storage_images_row"), QStringLiteral("1 image · 2 KB"));

  // The whole cache: the question, then the clearing with every single
  // button disabled while it runs.
  bool busy_seen = false;
  // The flag can go up and down between two polls of wait_for, so the change signal records that
  // it was up. The connection is made before the click for the same reason.
  QObject::connect(&f.state(), &app::ui::SettingsState::storage_busyChanged, [&] {
    busy_seen = busy_seen || f.state().get_storage_busy();
  });
  f.click(f.item("storage_clear_2"));
  EXPECT_TRUE(description(f, "storage_all_row").startsWith(QStringLiteral("Clear the whole cache (emails, index, images)?\n\n")));
  f.click(f.item("storage_confirm_2"));
  // The question closes as soon as it is confirmed, without waiting for the clearing to end.
  EXPECT_EQ(page->property("clear_confirm_row").toInt(), -1);
  EXPECT_EQ(description(f, "storage_all_row"), QString());
  ASSERT_TRUE(f.wait_for([&] { return busy_seen && !f.state().get_storage_busy(); }));
  // Waited for separately: the new figures may come in after the busy flag has dropped.
  ASSERT_TRUE(f.wait_for([&] { return description(f, "storage_images_row") == QStringLiteral("0 images · 0 B"); }));
  EXPECT_EQ(f.state().get_toast().kind, 0);

  // While busy the single buttons are inert; an open pair is not.
  f.click(f.item("storage_clear_1"));
  f.state().set_storage_busy(true);
  f.settle();
  EXPECT_FALSE(f.item("storage_clear_0")->isEnabled());
  EXPECT_TRUE(f.item("storage_confirm_1")->isEnabled());
  std::vector<int> kinds;
  f.state().on_clear_cache([&](int kind) { kinds.push_back(kind); });
  f.click(f.item("storage_clear_0"));
  press(f.item("storage_clear_0"));
  press(f.item("storage_confirm_1"));
  // The click and the press on the disabled button of row 0 leave nothing; the confirmation of row
  // 1 reports its kind, 1.
  EXPECT_EQ(kinds, std::vector<int>{1});
}

TEST(StoragePage, CacheLimitIsStoredAndTrimsTheImages) {
  GeneralFixture f;
  // Stored before the page opens, so that the page finds it: "0" is entry 4, Unlimited.
  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), app::settings::general::kImageCacheLimitSetting, "0"));
  f.open_at(9, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_image_cache_limit() == 4; }));
  EXPECT_EQ(text_of(in(f.item("storage_limit_select"), "select_value")), QStringLiteral("Unlimited"));

  // 50 MB: the newest images that fit stay.
  put_image(f, "old", 30 * 1048576, 1000);
  put_image(f, "new", 30 * 1048576, 2000);
  // The handler takes the limit in megabytes while the state holds the entry's index, so 50 shows
  // as 0. The index changes at once; the trimming is waited for.
  f.state().invoke_image_cache_limit_changed(50);
  EXPECT_EQ(f.state().get_image_cache_limit(), 0);
  ASSERT_TRUE(f.wait_for([&] { return description(f, "storage_images_row").startsWith(QStringLiteral("1 image")); }, 20000));
  // The times decide: "new" was stored at 2000 and stays, "old" at 1000 and goes.
  EXPECT_TRUE(core::storage::image_cache_get(f.db(), "new").has_value());
  EXPECT_FALSE(core::storage::image_cache_get(f.db(), "old").has_value());
  auto stored = core::storage::kv_setting_get(f.db(), app::settings::general::kImageCacheLimitSetting);
  // Two things are checked before the value is read: that the lookup succeeded, and that a value
  // is stored. Hence the double dereference below.
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, "50");
  // 0 lifts the limit, so this change removes nothing and the remaining image is still there at
  // the end.
  f.state().invoke_image_cache_limit_changed(0);
  ASSERT_TRUE(f.wait_for([&] {
    auto s = core::storage::kv_setting_get(f.db(), app::settings::general::kImageCacheLimitSetting);
    return s && *s && **s == "0";
  }));
  EXPECT_EQ(f.state().get_image_cache_limit(), 4);
  EXPECT_TRUE(core::storage::image_cache_get(f.db(), "new").has_value());
}

// Goes through the real button and follows its text from idle to running and back, along with the
// notice and the status that stay behind.
TEST(StoragePage, IndexRebuildReportsItsCount) {
  GeneralFixture f;
  f.open_at(9, 0);
  // What the button shows while the rebuild runs (it may end quickly).
  QString busy_text;
  bool busy_enabled = true;
  QObject::connect(&f.state(), &app::ui::SettingsState::storage_busyChanged, [&] {
    // The signal also fires when the flag drops. Without this return the idle text and the enabled
    // button would overwrite what was noted during the rebuild.
    if (!f.state().get_storage_busy()) return;
    busy_text = text_of(f.item("storage_rebuild"));
    busy_enabled = f.item("storage_rebuild")->isEnabled();
  });
  f.click(f.item("storage_rebuild"));
  // A noted text proves that the rebuild started; the flag alone would also be down before it had
  // begun.
  ASSERT_TRUE(f.wait_for([&] { return !busy_text.isEmpty() && !f.state().get_storage_busy(); }));
  EXPECT_EQ(busy_text, QStringLiteral("Rebuilding…"));
  EXPECT_FALSE(busy_enabled);
  EXPECT_EQ(f.state().get_toast().kind, 7);
  EXPECT_EQ(text_of(f.item("notice_text")), QStringLiteral("0 emails reindexed."));
  EXPECT_EQ(f.state().get_index_status(), QStringLiteral("0 emails reindexed.")) << "what the last rebuild came to";
  EXPECT_EQ(text_of(f.item("storage_rebuild")), QStringLiteral("Rebuild the index"));
}

// No update client is set here, so the check has nothing to ask and ends with its fixed message.
TEST(UpdatesBlock, CheckWithoutTheUpdaterAndStatusTexts) {
  GeneralFixture f;
  f.open_at(9, 0);
  press(f.item("update_check"));
  // The flag is up as soon as the press returns, which makes the wait below a wait for the end and
  // not for the start.
  EXPECT_TRUE(f.state().get_update_checking());
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_update_checking(); }));
  EXPECT_EQ(description(f, "version_row"), QStringLiteral("mises à jour indisponibles"));
  // With the result cleared, the row falls back to the name and version.
  f.state().set_update_check_result(QString());
  f.settle();
  EXPECT_EQ(description(f, "version_row"), QStringLiteral("Kelvaran 0.3.3"));
  // The same words whatever the window's language.
  for (int language : {0, 2}) {
    // The main window and the settings window have globals of their own, so the language is set in
    // both.
    f.main().set_language(language);
    f.settings().globals().language().set_language(language);
    f.settle();
    press(f.item("update_check"));
    ASSERT_TRUE(f.wait_for([&] { return !f.state().get_update_checking(); }));
    EXPECT_EQ(f.state().get_update_check_result(), QStringLiteral("mises à jour indisponibles")) << language;
  }

  using app::settings::general::update_status_text;
  update_client::UpdateInfo found;
  // Without a found update the text says the program is up to date; with one it names the version.
  // The apt flag turns the same find into a request to restart, since that version is already
  // installed.
  found.version = "2.1.0";
  EXPECT_EQ(update_status_text(app::texts::Lang::En, std::nullopt), "Kelvaran is up to date.");
  EXPECT_EQ(update_status_text(app::texts::Lang::En, found), "Kelvaran 2.1.0 is available");
  EXPECT_EQ(update_status_text(app::texts::Lang::Fr, found), "Kelvaran 2.1.0 est disponible");
  found.apt_installed = true;
  EXPECT_EQ(update_status_text(app::texts::Lang::De, found),
            "Kelvaran 2.1.0 ist bereits über apt installiert: Neu starten, um die Version zu nutzen.");
}

// A channel that cannot be stored (the state folder cannot be made: a file
// stands in its place) is shown as picked for this window only: the check
// still runs, and the next showing of the window reads the stored channel.
TEST(UpdatesBlock, AChannelThatCannotBeStoredIsShownForThisWindowOnly) {
  GeneralFixture f;
  TempDir data;
  // The data folder's path is taken by a plain file, so no folder can be made below it. The inner
  // block closes the stream, which puts the file on disk before the path is used.
  const auto blocked = data.path() / "blocked";
  {
    std::ofstream out(blocked);
    out << "not a folder";
  }
  auto config = updater::UpdaterDefaults{};
  config.app_name = "kelvaran";
  config.channel = "stable";
  config.extra_channel = "stable";
  config.base_urls = {"http://127.0.0.1:9/v1"};
  config.data_dir = blocked;
  config.version = "0.3.3";
  // Establishes the premise: storing entry 1 fails with this configuration. Without it, the rest
  // could pass on a channel that had been stored after all.
  EXPECT_FALSE(app::settings::general::save_update_channel(config, 1).has_value());
  f.updates.client = std::make_unique<update_client::UpdateClient>(config);
  f.open_at(9, 0);
  EXPECT_EQ(f.state().get_update_channel(), 0);
  press(in(f.item("update_channel_choice"), "segment_1"));
  EXPECT_TRUE(f.state().get_update_checking());
  // Read before the events are handled: the state takes the picked entry during the press itself.
  // The control's own index is checked after settle().
  EXPECT_EQ(f.state().get_update_channel(), 1) << "the picked entry, though it was not stored";
  f.settle();
  EXPECT_EQ(f.item("update_channel_choice")->property("current_index").toInt(), 1);
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_update_checking(); }, 20000));
  EXPECT_FALSE(std::filesystem::exists(updater::state_dir(config) / "canal"));
  // The window is marked hidden first, so that the next call is a new showing; it is the showing
  // that reads the stored channel again.
  f.state().set_window_shown(false);
  f.state().set_window_shown(true);
  f.settle();
  EXPECT_EQ(f.state().get_update_channel(), 0) << "the stored channel comes back with the window";
  EXPECT_EQ(f.item("update_channel_choice")->property("current_index").toInt(), 0);
}

TEST(UpdatesBlock, ChannelIsStoredWhereTheClientReadsIt) {
  GeneralFixture f;
  TempDir data;
  auto config = updater::UpdaterDefaults{};
  config.app_name = "kelvaran";
  config.channel = "stable";
  config.extra_channel = "stable";
  // Nothing answers on this port: the check fails and says why.
  config.base_urls = {"http://127.0.0.1:9/v1"};
  config.data_dir = data.path();
  config.version = "0.3.3";
  f.updates.client = std::make_unique<update_client::UpdateClient>(config);
  // An output stream creates a file but not its folder, so the state folder has to exist before
  // the channel file is written.
  ASSERT_TRUE(updater::ensure_state_dir(config));
  const auto file = updater::state_dir(config) / "canal";
  {
    std::ofstream out(file);
    // The line break at the end does not hinder the reading: the page opens with entry 1 picked.
    out << "beta\n";
  }
  f.open_at(9, 0);
  EXPECT_EQ(f.item("update_channel_choice")->property("current_index").toInt(), 1);

  press(in(f.item("update_channel_choice"), "segment_0"));
  EXPECT_TRUE(f.state().get_update_checking());
  EXPECT_EQ(f.state().get_update_channel(), 0);
  // The file is read straight after the press, with no events handled in between by the test, so
  // the channel has to be stored before the handler returns. It is compared whole: "stable"
  // replaces the old text, with no line break.
  std::ifstream in_file(file);
  std::string stored((std::istreambuf_iterator<char>(in_file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, "stable");
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_update_checking(); }, 20000));
  // The updater's own text of the failure, not wrapped in a sentence of the
  // window.
  EXPECT_TRUE(f.state().get_update_check_result().startsWith(QStringLiteral("réseau : ")))
      << f.state().get_update_check_result().toStdString();
  {
    std::ofstream out(file);
    // The channel's spelling matters: "Beta" with a capital is not taken for the beta channel, and
    // the entry is 0.
    out << "Beta";
  }
  f.state().set_window_shown(false);
  f.state().set_window_shown(true);
  f.settle();
  EXPECT_EQ(f.state().get_update_channel(), 0);
}

// A version found by a check the user asked for reaches the main window's
// banner, without installing a mandatory one; while an installation runs
// the banner keeps showing it and only the Version row answers.
TEST(UpdatesBlock, AVersionFoundByTheCheckIsOfferedByTheBanner) {
  // Two runs of the same check differ in whether an installation is already under way. The find
  // has to reach the Version row in both, and the banner in the first alone.
  struct Case {
    const char* what;
    bool installing;
    app::ui::UpdateState banner_state;
    const char* banner_version;
  };
  for (const Case& c : {Case{"nothing running", false, app::ui::UpdateState::Offered, "0.3.4"},
                        Case{"installation running", true, app::ui::UpdateState::Installing, ""}}) {
    GeneralFixture f;
    TempDir data;
    HttpStandIn server;
    server.route("/v1/kelvaran/stable/update/linux/x86_64/appimage/0.3.3",
                 reply(200, {}, R"({"version":"0.3.4","url":"https://cdn.example/k.AppImage","signature":"c2ln",
                   "nolv":{"schema":"1","mandatory":true,"sha256":"00","full_zst":{"url":"https://cdn.example/k.zst",
                   "size":1234},"delta":null}})"));
    auto config = updater::UpdaterDefaults{};
    config.app_name = "kelvaran";
    config.channel = "stable";
    config.extra_channel = "stable";
    config.base_urls = {server.url("/v1")};
    config.data_dir = data.path();
    config.version = "0.3.3";
    // Fixes the kind of installation, which would otherwise depend on how the test itself is run,
    // and the route expects "appimage".
    config.install_kind_override = updater::InstallKind::appimage("/opt/Kelvaran.AppImage");
    f.updates.client = std::make_unique<update_client::UpdateClient>(config);
    int runs = 0;
    // start_run just counts, so nothing is downloaded or replaced.
    const app::shell::UpdateHooks hooks{.start_run = [&](bool) { ++runs; }, .restart = {}};
    if (c.installing) {
      ASSERT_TRUE(app::shell::start_update_install(f.main(), hooks));
    }
    // Starting the installation may itself count a run, so the check is measured against the
    // number reached here and not against zero.
    const int runs_before = runs;

    f.open_at(9, 0);
    press(f.item("update_check"));
    ASSERT_TRUE(f.wait_for([&] { return !f.state().get_update_checking(); }, 20000)) << c.what;
    f.settle();
    EXPECT_EQ(f.state().get_update_check_result(), QStringLiteral("Kelvaran 0.3.4 is available")) << c.what;
    const app::ui::Updater& banner = f.main().globals().updater();
    EXPECT_EQ(banner.get_update_state(), c.banner_state) << c.what;
    EXPECT_EQ(banner.get_new_version(), QString::fromLatin1(c.banner_version)) << c.what;
    // The answer marks the version as mandatory, yet a check the user asked for must not start a
    // run of its own.
    EXPECT_EQ(runs, runs_before) << c.what;
    // The installation flag is the process's: give it back.
    if (c.installing) app::shell::complete_update_failed(f.main(), "fin");
  }
}

// Drives the main window's updater by hand and watches the row in the settings window, which
// exists while a version is offered.
TEST(UpdatesBlock, OfferRowFollowsTheMainWindowsUpdate) {
  GeneralFixture f;
  app::ui::Updater& updater = f.main().globals().updater();
  int installs = 0;
  updater.on_install_update([&] { ++installs; });
  f.open_at(9, 0);
  EXPECT_EQ(f.slot("update_offer_slot"), nullptr);
  // The version is set before the state, so the row already has its number when it appears.
  updater.set_new_version(QStringLiteral("2.1.0"));
  updater.set_update_state(app::ui::UpdateState::Offered);
  f.settle();
  QQuickItem* row = f.slot("update_offer_slot");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(text_of(row, "title"), QStringLiteral("Kelvaran 2.1.0 is available"));
  EXPECT_EQ(text_of(in(row, "update_offer_chip")), QStringLiteral("Install and restart"));
  // The row is its title and chip alone: no description line, even when
  // the offer comes with release notes, and no taller than a bare row.
  updater.set_release_notes(QStringLiteral("Faster search.\nFixes for IMAP folders."));
  f.settle();
  // Looked up anew after the change, so the check does not hold on to a row that may have been
  // rebuilt.
  row = f.slot("update_offer_slot");
  EXPECT_EQ(text_of(row, "description"), QString());
  // A std::function, because a lambda has no name to call itself by. It goes through the whole row
  // and looks for part of the notes in any text property, so notes placed outside the description
  // would be found too.
  std::function<bool(QQuickItem*)> shows_notes = [&](QQuickItem* item) {
    if (item->property("text").toString().contains(QStringLiteral("Faster search"))) return true;
    for (QQuickItem* child : item->childItems())
      if (shows_notes(child)) return true;
    return false;
  };
  EXPECT_FALSE(shows_notes(row)) << "the notes are not shown under the title";
  // With the version already installed by apt, the chip offers the restart alone. The language is
  // changed in the main window, and the open settings window has to follow.
  updater.set_apt_installed(true);
  f.main().set_language(2);
  f.settle();
  EXPECT_EQ(text_of(in(f.slot("update_offer_slot"), "update_offer_chip")), QStringLiteral("Neu starten"));
  press(in(f.slot("update_offer_slot"), "update_offer_chip"));
  EXPECT_EQ(installs, 1);
  // The handler above counts and leaves the state alone, so the row was still there after the
  // press. Each of these other states has to remove it.
  for (int state : {0, 2, 4}) {
    updater.set_update_state(static_cast<app::ui::UpdateState>(state));
    f.settle();
    EXPECT_EQ(f.slot("update_offer_slot"), nullptr) << state;
  }
}

TEST(StoragePage, AccessibilityTree) {
  GeneralFixture f;
  f.open_at(9, 0);
  f.expect_accessible({"StaticText \"Storage\"", "StaticText \"Total cache size\"", "Button \"Refresh\"",
                           "Button \"Clear\"", "ComboBox \"Cache limit\"", "Button \"Rebuild the index\"",
                           "Button \"Clear the whole cache\"", "Button \"Check now\"", "Grouping \"Channel\""});
}

class StorageLook : public ::testing::TestWithParam<Look> {};

TEST_P(StorageLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  f.show_look(c);
  f.open_at(9, 0);
  // The real figures have to be in before the fixed ones are written; arriving later, they would
  // overwrite them and change the picture.
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_storage_size().isEmpty(); }));
  // Fixed figures, so that the picture does not follow the file's size.
  f.state().set_storage_size(QString::fromStdString(size_text(48300000, static_cast<std::uint8_t>(c.language))));
  f.state().set_message_cache_size(c.language == 1 ? QStringLiteral("2412 emails cached · 1870 full bodies")
                                   : c.language == 2 ? QStringLiteral("2412 E-Mails im Cache · 1870 vollständige Inhalte")
                                                     : QStringLiteral("2412 mails en cache · 1870 corps complets"));
  // The English text is written with a comma as well, and the replacement turns its "12,4" into
  // "12.4"; it has no other comma.
  f.state().set_image_cache_size(c.language == 1 ? QStringLiteral("318 images · 12,4 MB").replace(',', '.')
                                 : c.language == 2 ? QStringLiteral("318 Bilder · 12,4 MB")
                                                   : QStringLiteral("318 images · 12,4 Mo"));
  // The variant is the row whose question is open, set as a property without a click; -1 leaves
  // them all closed.
  f.item("storage_page")->setProperty("clear_confirm_row", c.variant);
  f.expect_reference(QString::fromLatin1(c.name));
}

// One picture for each language, each in a different state: no question open, the one for mails,
// and the one for the whole cache.
INSTANTIATE_TEST_SUITE_P(Themes, StorageLook,
                         ::testing::Values(Look{"settings_storage_fr_light", 0, false, -1},
                                           Look{"settings_storage_en_dark", 1, true, 0},
                                           Look{"settings_storage_de_light", 2, false, 2}),
                         look_name);

}  // namespace
}  // namespace kelv::test::settings
