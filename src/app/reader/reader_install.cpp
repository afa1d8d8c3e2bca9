#include "app/reader/reader_install.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include "app/helpers/collectors.h"
#include "app/list/list_state.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/state/ui_state.h"
#include "app/shell/ui_ticks.h"
#include "app/ui/globals_record.h"
#include "shim/clock.h"

namespace kelv::app::reader {

namespace {

// The account's folders of the sent and drafts roles and its drafts folder,
// from the folder lists the sidebar shares (none yet for an account whose
// list has not arrived).
void take_account_folders(const std::string& account_id, std::vector<std::string>& sent_and_drafts,
                          std::string& drafts_folder) {
  sent_and_drafts.clear();
  drafts_folder.clear();
  auto ui = state::ui_state().borrow();
  const auto it = ui->folders_by_account.find(account_id);
  if (it == ui->folders_by_account.end()) return;
  for (const auto& f : it->second) {
    if (f.role == core::records::FolderRole::Sent || f.role == core::records::FolderRole::Drafts)
      sent_and_drafts.push_back(f.name);
    if (f.role == core::records::FolderRole::Drafts) drafts_folder = f.name;
  }
}

}  // namespace

OpenRequest open_request_for(const list::ListEntry& entry) {
  OpenRequest r;
  r.item = entry.item;
  r.account_id = entry.account_id;
  {
    auto ui = state::ui_state().borrow();
    for (const auto& a : ui->accounts) r.own_addresses.push_back(a.address);
  }
  // Compared with the senders as they are: trimmed and lower-cased.
  r.own_addresses = helpers::trimmed_lowercase_texts(r.own_addresses);
  take_account_folders(entry.account_id, r.sent_and_drafts, r.drafts_folder);
  return r;
}

std::weak_ptr<ReaderHandlers> install_reader(
    shell::MainWindow& window, shim::AppHandle handle,
    std::function<void(const std::string&, const std::string&, std::uint32_t)> marked_read) {
  ReaderEnvironment env;
  env.handle = std::move(handle);
  env.marked_read = std::move(marked_read);
  shell::MainWindow* w = &window;
  env.dark_theme = [w] { return w->get_dark_theme(); };
  env.scale = [w] {
    return w->window() != nullptr ? static_cast<float>(w->window()->effectiveDevicePixelRatio()) : 1.0F;
  };
  env.language = [w] { return w->language(); };
  env.composer = &window.globals().composer();
  env.toast = [w](std::uint8_t kind, const std::string& text) {
    shell::show_toast(*w, shell::make_notice(kind, QString::fromStdString(text)));
  };
  env.open_message_marks = [w](bool unread, bool starred) {
    w->set_open_message_unread(unread);
    w->set_open_message_starred(starred);
  };
  env.reader_notice = [w](const ui::Notice& notice) { w->set_reader_notice(notice); };
  auto handlers = std::make_shared<ReaderHandlers>(window.globals().reader(), std::move(env));
  handlers->install();
  window.engine().addImageProvider(QLatin1String(kBodyImageProvider), new BodyImageProvider(handlers->images()));
  const std::weak_ptr<ReaderHandlers> weak = handlers;
  shell::ui_ticks().every_16ms.install([weak] {
    if (auto h = weak.lock()) h->debounce_mail_view_widths(shim::clock().now());
  });
  // A message selected in the list opens here.
  window.callbacks().message_list.message_opened.install(
      [weak](const std::string& account_id, const core::records::MailListItem& item) {
        if (auto h = weak.lock()) h->open(open_request_for(list::ListEntry{account_id, item}));
      });
  // The folder lists can arrive after the message was opened (the server's
  // answer at start-up, a folder created since).
  window.callbacks().navigation.folders_changed.install([weak] {
    auto h = weak.lock();
    if (h == nullptr || h->entries().entries().empty()) return;
    const auto account = h->entries().account_id();
    std::vector<std::string> sent_and_drafts;
    std::string drafts_folder;
    take_account_folders(account, sent_and_drafts, drafts_folder);
    h->account_folders_changed(account, std::move(sent_and_drafts), std::move(drafts_folder));
  });
  window.callbacks().message_list.message_closed.install([weak] {
    if (auto h = weak.lock(); h && !h->entries().entries().empty()) h->close();
  });
  // The handlers go with the window's engine.
  QObject::connect(&window, &QObject::destroyed, [held = handlers]() mutable { held.reset(); });
  return handlers;
}

}  // namespace kelv::app::reader
