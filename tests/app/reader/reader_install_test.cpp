// The reader as the program installs it on its main window, with the reply
// written under the open message (which answers the kept-reply callbacks)
// and the receipts and invitation cards:
// every callback of the `Reader` global answered, and the handlers gone
// with the window.
#include <algorithm>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/attachments/attachments_install.h"
#include "app/composer/composer_install.h"
#include "app/reader/reader_install.h"
#include "app/invitations/invitations_install.h"
#include "app/receipts/receipts_install.h"
#include "app/reader_security/security_install.h"
#include "app/reply/reply_install.h"
#include "app/list/list_state.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "core/storage/db/cache_db.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "core/state/app_state.h"
#include "list/list_window.h"
#include "shell/shell_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::app::reader {
namespace {

// The reader shows one message, open on its own.
void show_one_message(ui::Reader& reader) {
  ui::ReaderEntry row;
  row.index = 0;
  row.primary = true;
  row.expanded = true;
  row.single = true;
  static_cast<ui::RowModel<ui::ReaderEntry>*>(reader.get_reader_rows())->set_rows({row});
}

TEST(ReaderInstall, TheMainWindowsReaderAnswersEveryCallback) {
  test::TempDir dir;
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = install_reader(*window, handle);
  ASSERT_NE(reader_made.lock().get(), nullptr);
  const auto composer_made =
      composer::install_composer(*window, composer::ComposerCore{handle, {}, {}, {}}, reader_made.lock().get());
  reply::install_inline_reply(*window, composer::ComposerCore{handle, {}, {}, {}}, *composer_made.lock().get(),
                              reader_made.lock().get());
  const auto shown_attachments = attachments::install_attachments(*window, handle, *reader_made.lock().get());
  receipts::install_receipts(*window, handle, *reader_made.lock().get(), composer_made.lock().get());
  invitations::install_invitations(*window, handle, *reader_made.lock().get(), composer_made.lock().get(),
                                   shown_attachments.save_dialog());
  reader_security::install_reader_security(*window, handle, *reader_made.lock().get());

  auto missing = window->globals().reader().callbacks_without_handler();
  // The similar-messages panel installs its own with the list (tests/app/reply).
  for (const char* name : {"close_similar_panel", "turn_on_smart_sorting", "choose_similar_label", "toggle_similar_row",
                           "show_more_similar", "label_similar_emails"})
    missing.removeAll(QString::fromLatin1(name));
  // So does the More menu (tests/app/actions).
  for (const char* name : {"prepare_reader_menu", "reader_menu_action", "move_to_folder"})
    missing.removeAll(QString::fromLatin1(name));
  // And the received transfer packages (tests/app/transfer).
  for (const char* name : {"verify_transfer_package", "open_transfer_package"})
    missing.removeAll(QString::fromLatin1(name));
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();

  window.reset();
  EXPECT_EQ(reader_made.lock().get(), nullptr);
}

// A row opened from the list brings its account's sent and drafts
// folders, as the sidebar shares them, to the reader: the user's own
// address counts as the user's only in those folders, and a message of the
// drafts folder is offered for editing. A folder list that arrives after
// the row was opened (at start-up, the server's answer) is followed too.
TEST(ReaderInstall, TheOpenedRowFollowsItsAccountsSentAndDraftsFolders) {
  test::TempDir dir;
  auto opened = core::storage::db_open(dir / "cache.sqlite", std::string(64, 'b'), {}, {});
  ASSERT_TRUE(opened) << opened.error().detail();
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  handle.manage(std::make_shared<core::state::AppState>(dir.path()));
  core::state::app_state(handle).db->publish(*opened);
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  const auto reader_made = install_reader(*window, handle);
  ASSERT_NE(reader_made.lock().get(), nullptr);
  state::ui_state().with_mut([](state::UiState& u) {
    u.accounts = {{"acc-early", "Me@Example.org", false}, {"acc-late", "other@example.org", false}};
  });
  using core::records::Folder;
  using core::records::FolderRole;
  const std::vector<Folder> folders{{"INBOX", "INBOX", 0, 0, FolderRole::Inbox, true},
                                    {"Envoyés", "Envoyés", 0, 0, FolderRole::Sent, true},
                                    {"Brouillons", "Brouillons", 0, 0, FolderRole::Drafts, true},
                                    {"Drafts", "Drafts", 0, 0, FolderRole::Other, true}};
  auto& composer = window->globals().composer();
  const auto open_row = [&](const char* account, const char* folder, std::uint32_t uid) {
    list::ListEntry entry;
    entry.account_id = account;
    entry.item.folder = folder;
    entry.item.uid = uid;
    entry.item.fromAddr = "me@example.org";
    entry.item.subject = "Plan";
    reader_made.lock()->open(open_request_for(entry));
  };
  const auto shown = [&] { return reader_made.lock().get()->entries().entries().at(0); };

  // Known before the row is opened.
  sidebar::apply_folder_list(*window, "acc-early", folders);
  const struct {
    const char* folder;
    bool from_me;
    bool draft;
  } cases[] = {
      {"INBOX", false, false},
      {"Envoyés", true, false},
      {"Brouillons", true, true},
      {"Drafts", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    open_row("acc-early", c.folder, 7);
    EXPECT_EQ(shown().from_me, c.from_me);
    EXPECT_EQ(composer.get_has_draft_to_resume(), c.draft);
  }

  // Not known yet when the row is opened: the address alone says it is the
  // user's, and nothing is a draft until the list arrives.
  open_row("acc-late", "Brouillons", 9);
  EXPECT_TRUE(shown().from_me);
  EXPECT_FALSE(composer.get_has_draft_to_resume());
  // Another account's list changes nothing.
  sidebar::apply_folder_list(*window, "acc-early", folders);
  EXPECT_FALSE(composer.get_has_draft_to_resume());
  sidebar::apply_folder_list(*window, "acc-late", folders);
  EXPECT_TRUE(composer.get_has_draft_to_resume());
  EXPECT_TRUE(shown().from_me);
  // The drafts folder becomes a plain one: the message is no longer a draft
  // nor, outside the sent and drafts folders, the user's own.
  auto renamed = folders;
  renamed[2].role = FolderRole::Other;
  sidebar::apply_folder_list(*window, "acc-late", renamed);
  EXPECT_FALSE(composer.get_has_draft_to_resume());
  EXPECT_FALSE(shown().from_me);

  state::ui_state().with_mut([](state::UiState& u) { u = state::UiState{}; });
  window.reset();
  EXPECT_EQ(reader_made.lock().get(), nullptr);
}

// The buttons of the reader's bar act on the open message with the window's
// keys: after a click in a message's text, which takes the keyboard, a bar
// action gives it back to the main view before it acts, so that j, k, e or #
// work again at once.
TEST(ReaderInstall, TheBarsActionsGiveTheKeysBackToTheMainView) {
  QAccessible::setActive(true);
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  QQuickWindow* win = window->window();
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(test::shell::wait_until([&] { return win->isExposed(); }));
  auto& reader = window->globals().reader();
  std::vector<std::string> actions;
  std::vector<std::string> focus_at_action;
  reader.on_reader_action([&](const QString& action) {
    actions.push_back(action.toStdString());
    QQuickItem* focus = win->activeFocusItem();
    focus_at_action.push_back(focus ? focus->objectName().toStdString() : std::string());
  });
  show_one_message(reader);
  ASSERT_TRUE(test::shell::wait_until([&] { return test::shell::find_item(win, "reader_star") != nullptr; }));
  const struct {
    const char* button;
    const char* action;
  } cases[] = {
      {"reader_archive", "archive"},
      {"reader_delete", "delete"},
      {"reader_read_state", "unread"},
      {"reader_star", "star"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The keys are in the reader, as after a click in a message's text.
    auto* elsewhere = new QQuickItem(test::shell::find_item(win, "reader_view"));
    elsewhere->setObjectName(QStringLiteral("in_the_reader"));
    elsewhere->forceActiveFocus();
    ASSERT_EQ(win->activeFocusItem(), elsewhere);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(test::shell::find_item(win, c.button));
    ASSERT_TRUE(a && a->actionInterface());
    actions.clear();
    focus_at_action.clear();
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(actions, std::vector<std::string>{c.action});
    EXPECT_EQ(focus_at_action, std::vector<std::string>{"main_focus_area"});
    delete elsewhere;
  }
  window.reset();
}

// The item with contents drawn last at a scene point: siblings are drawn
// by their z, then in their order, each over the ones before.
QQuickItem* drawn_on_top(QQuickItem* item, QPointF at) {
  QList<QQuickItem*> kids = item->childItems();
  std::stable_sort(kids.begin(), kids.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    QQuickItem* kid = *it;
    if (!kid->isVisible() || kid->opacity() == 0) continue;
    if (QQuickItem* deeper = drawn_on_top(kid, at)) return deeper;
    if ((kid->flags() & QQuickItem::ItemHasContents) && kid->contains(kid->mapFromScene(at))) return kid;
  }
  return nullptr;
}

// The layers that can lie over an open message, from the lowest: the PDF
// viewer, the similar-messages panel, the security details. Whichever of
// them are open, the highest one is drawn on top.
TEST(ReaderInstall, TheReaderOverlaysLieInTheirOrder) {
  auto window = test::shell::new_main_window();
  ASSERT_TRUE(window);
  window->set_database_ready(true);
  list::give_one_account(*window);
  QQuickWindow* win = window->window();
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(test::shell::wait_until([&] { return win->isExposed(); }));
  auto& reader = window->globals().reader();
  auto& pdf = window->globals().pdf_viewer();
  show_one_message(reader);
  QQuickItem* pane = test::shell::find_item(win, "reader_pane");
  ASSERT_NE(pane, nullptr);
  test::shell::wait_until([&] { return pane->isVisible() && pane->width() > 0; });
  ASSERT_TRUE(pane->isVisible() && pane->width() > 0);
  const QPointF centre = pane->mapToScene(QPointF(pane->width() / 2, pane->height() / 2));
  const struct {
    bool pdf, similar, security;
    const char* top;
  } cases[] = {
      {true, false, false, "pdf_viewer_slot"},
      {false, true, false, "similar_emails_overlay"},
      {true, true, false, "similar_emails_overlay"},
      {true, false, true, "security_details_host"},
      {false, true, true, "security_details_host"},
      {true, true, true, "security_details_host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top + std::string(c.pdf ? " pdf" : "") + (c.similar ? " similar" : "") +
                 (c.security ? " security" : ""));
    pdf.set_pdf_viewer_open(c.pdf);
    reader.set_similar_panel_open(c.similar);
    reader.set_security_details_open(c.security);
    QQuickItem* host = nullptr;
    ASSERT_TRUE(test::shell::wait_until([&] { return (host = test::shell::find_item(win, c.top)) != nullptr; }));
    test::shell::wait_until([] { return false; }, 50);
    QQuickItem* top = drawn_on_top(win->contentItem(), centre);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(host->isAncestorOf(top)) << top->objectName().toStdString();
  }
  window.reset();
}

}  // namespace
}  // namespace kelv::app::reader
