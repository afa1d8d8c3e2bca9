// The sidebar and the inbox-group editor against reference pictures, light
// and dark, in French, English and German. The same test runs on the
// software renderer (the default), on llvmpipe through OpenGL and at scale
// 2, each against pictures of its own.
#include "sidebar_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "app/sidebar/sidebar_handlers.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::sidebar {
namespace {

using app::common::ListView;
using core::records::FolderRole;

// At most 0.5 % of the pixels may be off by more than 16 levels.
constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

// With no variant set, "sidebar_fr_dark" gives ui/sidebar/sidebar_fr_dark.png under the test data;
// a variant is appended after an underscore, so each renderer has its own file.
QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/sidebar/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

// The name serves as the picture's file name and as the test's suffix, so it must be unique and
// hold only letters, digits and underscores. Languages are 0 French, 1 English, 2 German.
struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  bool editor;
};

class SidebarScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SidebarScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  SidebarWindow s;
  auto data = navigation(3, {{"g1", "Travail", {"acc-ana", "acc-ben"}}, {"g2", "Famille", {"acc-chloe"}}});
  // Replaces the default three folders with one of each role plus a nested branch, so that the
  // picture holds every role's icon, two levels of indent and a long name.
  data.folders["acc-ben"] = {folder("INBOX", FolderRole::Inbox, 12), folder("Drafts", FolderRole::Drafts, 0),
                             folder("Sent", FolderRole::Sent), folder("Archive", FolderRole::Archive),
                             folder("Junk", FolderRole::Spam, 1),  folder("Trash", FolderRole::Trash),
                             folder("Clients", FolderRole::Other, 2), folder("Clients/2024", FolderRole::Other),
                             folder("Clients/2024/Devis et factures de l'année", FolderRole::Other, 1)};
  data.view = ListView{ListView::Kind::Account, "acc-ben"};
  s.show(std::move(data));
  // Set after show() has laid the rows out in light English, so the picture also depends on
  // existing rows following a change of language and theme.
  s.window().set_language(c.language);
  s.window().set_dark_theme(c.dark);
  auto& list = s.window().globals().mail_list();
  list.set_category_rows(new app::ui::RowModel<app::ui::CategoryRow>(
      std::vector<app::ui::CategoryRow>{{"primary", 8}, {"newsletters", 3}, {"promotions", 0}, {"notifications", 1}}));
  list.set_smart_categories_shown(true);
  // Runs the periodic step by hand to bring the total over all inboxes up to date, here 3 + 12 + 5
  // = 20.
  app::sidebar::ui_tick_700ms(s.window());
  if (c.editor) s.window().globals().inbox_groups().invoke_edit_group(QStringLiteral("g1"));
  s.settle(400);
  QImage shot = s.window().window()->grabWindow().convertToFormat(QImage::Format_RGB32);
  if (!c.editor) {
    // The image is measured in device pixels and the sidebar in logical ones: its 272 become 544
    // at scale 2. Editor cases keep the whole window, since the dialog lies over all of it.
    const qreal ratio = shot.devicePixelRatio();
    shot = shot.copy(0, 0, static_cast<int>(272 * ratio), shot.height());
  }
  // The window is shared with the tests that follow, so the editor and the categories are put away
  // before the comparison.
  if (c.editor) s.window().globals().inbox_groups().invoke_close_editor();
  list.set_smart_categories_shown(false);
  // Saved before comparing, so the picture is there for a failing case too.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// The last argument names each instance after its case, so one picture can be run alone with a
// filter on, say, "sidebar_de_dark".
INSTANTIATE_TEST_SUITE_P(
    Themes, SidebarScreens,
    ::testing::Values(ScreenCase{"sidebar_fr_light", 0, false, false}, ScreenCase{"sidebar_fr_dark", 0, true, false},
                      ScreenCase{"sidebar_en_light", 1, false, false}, ScreenCase{"sidebar_en_dark", 1, true, false},
                      ScreenCase{"sidebar_de_light", 2, false, false}, ScreenCase{"sidebar_de_dark", 2, true, false},
                      ScreenCase{"group_editor_fr_light", 0, false, true},
                      ScreenCase{"group_editor_en_dark", 1, true, true},
                      ScreenCase{"group_editor_de_light", 2, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::test::sidebar
