/*
 * Connects the reply written in place and the similar-messages panel to the main window. Each
 * installer fills an environment of callbacks that look up the reader's entries, the window's
 * language and the shared state when they are called, so later changes are seen without a new
 * install. The environment is then moved into a shared object, which is installed and held by a
 * connection to the window's destroyed signal. Callers and hooks get weak pointers only and must
 * lock them before use.
 */
#include "app/reply/reply_install.h"

#include "app/shell/window_life.h"

#include <memory>

#include "app/composer/composer_handlers.h"
#include "app/reader/reader_handlers.h"
#include "app/reply/inline_reply.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/texts/status_texts.h"
#include "app/ui/records.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"

namespace kelv::app::reply {

namespace {

// The primary message of the reader; with `header_only`, without the
// bodies and parts that a copy would otherwise carry along.
std::optional<composer::ShownMessage> shown_of_reader(const reader::ReaderHandlers* reader, bool header_only) {
  // Without a reader the answer is the same as with no message open, so callers have one case to
  // handle.
  if (reader == nullptr) return std::nullopt;
  const auto& entries = reader->entries();
  for (const auto& e : entries.entries()) {
    // A primary entry whose detail is not there yet is skipped, so the message counts as not shown
    // until it has one.
    if (!e.is_primary || !e.detail) continue;
    composer::ShownMessage shown{entries.account_id(), {}, {}};
    // Only these four fields are filled in the short form; the quote text and the rest of the
    // message stay empty, so it must not be used to build a reply.
    if (header_only) {
      shown.message.folder = e.detail->folder;
      shown.message.uid = e.detail->uid;
      shown.message.messageId = e.detail->messageId;
      shown.message.from = e.detail->from;
    } else {
      shown.message = *e.detail;
      shown.quote_text = e.quote_text;
    }
    auto s = state::ui_state().borrow();
    // When the state lists no account with this id, own_address is left unset and the message is
    // still returned.
    for (const auto& a : s->accounts) {
      if (a.account_id == shown.account_id) shown.own_address = a.address;
    }
    return shown;
  }
  return std::nullopt;
}

}  // namespace

std::weak_ptr<InlineReply> install_inline_reply(shell::MainWindow& window, composer::ComposerCore core,
                                                composer::ComposerHandlers& composer, reader::ReaderHandlers* reader,
                                                shell::TrayMenuHooks* tray_menu) {
  InlineReplyEnvironment env;
  env.core = std::move(core);
  // The reader's opened message, answered from the address that received
  // it; the reader lives as long as the window, as these handlers do.
  env.shown_message = [reader] { return shown_of_reader(reader, false); };
  env.shown_header = [reader] { return shown_of_reader(reader, true); };
  // The callbacks hold a plain pointer, which does not keep the window alive; the object that owns
  // them is let go when the window is destroyed.
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.shown_thread = [reader]() -> std::optional<std::string> {
    if (reader == nullptr) return std::nullopt;
    // The thread comes from the entry's summary, so it is known even while the entry has no detail
    // and shown_message still gives nothing.
    for (const auto& e : reader->entries().entries())
      if (e.is_primary) return e.summary.threadId;
    return std::nullopt;
  };
  env.drafts_folders = [](const std::string& account_id) {
    std::set<std::string> out;
    auto s = state::ui_state().borrow();
    // An account whose folders are not in the state gives an empty set; find, unlike the index
    // operator, adds no entry for it.
    if (auto it = s->folders_by_account.find(account_id); it != s->folders_by_account.end()) {
      // Folders are chosen by role and not by name, and several with the drafts role are all
      // taken.
      for (const auto& f : it->second)
        if (f.role == core::records::FolderRole::Drafts) out.insert(f.name);
    }
    return out;
  };
  // The environment is moved away here, so every callback has to be set before this point.
  auto inline_reply = std::make_shared<InlineReply>(window.globals().composer(), composer, std::move(env),
                                                    &window.globals().reader());
  inline_reply->install();
  // The notification-area menu's write entry goes to the reply in place first.
  if (tray_menu != nullptr) {
    // The hook holds the reply weakly, so it does not prolong its life; once the reply is gone it
    // answers false, as it does when no reply in place takes the focus.
    tray_menu->focus_inline_reply.install([weak = std::weak_ptr(inline_reply)] {
      auto h = weak.lock();
      return h != nullptr && h->inline_reply_focus();
    });
  }
  // The window holds the handlers: they go with it.
  QObject::connect(&window, &QObject::destroyed, [held = inline_reply]() mutable { held.reset(); });
  // The connection above keeps the strong reference after this function returns, so the pointer
  // handed out expires once the window is destroyed.
  return inline_reply;
}

std::weak_ptr<SimilarPanel> install_similar_panel(shell::MainWindow& window, shim::AppHandle handle,
                                                  SimilarListLink list, reader::ReaderHandlers* reader) {
  auto env = core_similar_environment(std::move(handle));
  env.open_message = [reader]() -> std::optional<SimilarSource> {
    if (reader == nullptr) return std::nullopt;
    // The place is read from the entry itself, so this lookup does not wait for the message's
    // detail.
    const auto* e = reader->entries().primary();
    if (e == nullptr) return std::nullopt;
    return SimilarSource{reader->entries().account_id(), e->folder, e->uid};
  };
  env.labels = list.labels;
  // An unknown account gives an empty address.
  env.account_email_by_id = [](const std::string& account_id) {
    auto s = state::ui_state().borrow();
    for (const auto& a : s->accounts) {
      if (a.account_id == account_id) return a.address;
    }
    return std::string();
  };
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.focus_main_view = [w] { w->focus_main_view(); };
  // The list link is captured by copy, because the parameter ends with this function while the
  // callback is called later.
  env.apply_similar_labels = [w, list](const SimilarLabelOutcome& outcome) {
    // One failure is enough for the failure notice, and the number shown is then that of the
    // failures: a count of 5 with 2 failures shows 2. The count is set before the toast because
    // the notice itself does not carry it.
    if (outcome.failures > 0) {
      w->globals().mail_list().set_toast_count(static_cast<int>(outcome.failures));
      shell::show_toast(*w, ui::Notice{QStringLiteral("label-failed"), QString(),
                                       static_cast<int>(texts::NoticeKind::BatchResult)});
    } else {
      w->globals().mail_list().set_toast_count(static_cast<int>(outcome.count));
      shell::show_toast(*w, ui::Notice{QStringLiteral("similar-done"), QString::fromStdString(outcome.label_name),
                                       static_cast<int>(texts::NoticeKind::BatchResult)});
    }
    // The reload follows a failed batch too. It is left out while a search is running, so the
    // search's list is not replaced; a link without a `searching` callback counts as not
    // searching.
    if (list.reload && !(list.searching && list.searching())) list.reload();
  };
  auto panel = std::make_shared<SimilarPanel>(window.globals().reader(), std::move(env));
  panel->install();
  if (reader != nullptr) {
    // The panel is installed before the reader can open it. The weak pointer keeps the reader's
    // hook from holding the panel beyond the window, and a call after that does nothing.
    reader->set_similar_hook([weak = std::weak_ptr(panel)] {
      if (auto p = weak.lock()) p->open_similar_panel();
    });
  }
  // The window holds the panel: it goes with it.
  QObject::connect(&window, &QObject::destroyed, [held = panel]() mutable { held.reset(); });
  return panel;
}

}  // namespace kelv::app::reply
