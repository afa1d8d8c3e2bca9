#include "app/reply/reply_install.h"

#include "app/shell/window_life.h"

#include <memory>

#include "app/composer/composer_install.h"
#include "app/reader/reader_install.h"
#include "app/reply/inline_reply.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/texts/status_texts.h"
#include "app/ui/records.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"

namespace kelv::app::reply {

namespace {

std::unique_ptr<InlineReply>& handlers_slot() {
  static std::unique_ptr<InlineReply> slot;
  return slot;
}

std::unique_ptr<SimilarPanel>& similar_slot() {
  static std::unique_ptr<SimilarPanel> slot;
  return slot;
}

// The primary message of the reader; with `header_only`, without the
// bodies and parts that a copy would otherwise carry along.
std::optional<composer::ShownMessage> shown_of_reader(bool header_only) {
  auto* reader = reader::installed_reader();
  if (reader == nullptr) return std::nullopt;
  const auto& entries = reader->entries();
  for (const auto& e : entries.entries()) {
    if (!e.is_primary || !e.detail) continue;
    composer::ShownMessage shown{entries.account_id(), {}, {}};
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
    for (const auto& a : s->accounts) {
      if (a.account_id == shown.account_id) shown.own_address = a.address;
    }
    return shown;
  }
  return std::nullopt;
}

}  // namespace

void install_inline_reply(shell::MainWindow& window, composer::ComposerCore core) {
  auto* composer = composer::installed_composer();
  if (composer == nullptr) return;
  InlineReplyEnvironment env;
  env.core = std::move(core);
  // The reader's opened message, answered from the address that received it.
  env.shown_message = [] { return shown_of_reader(false); };
  env.shown_header = [] { return shown_of_reader(true); };
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.shown_thread = []() -> std::optional<std::string> {
    auto* reader = reader::installed_reader();
    if (reader == nullptr) return std::nullopt;
    for (const auto& e : reader->entries().entries())
      if (e.is_primary) return e.summary.threadId;
    return std::nullopt;
  };
  env.drafts_folders = [](const std::string& account_id) {
    std::set<std::string> out;
    auto s = state::ui_state().borrow();
    if (auto it = s->folders_by_account.find(account_id); it != s->folders_by_account.end()) {
      for (const auto& f : it->second)
        if (f.role == core::records::FolderRole::Drafts) out.insert(f.name);
    }
    return out;
  };
  auto& slot = handlers_slot();
  slot = std::make_unique<InlineReply>(window.globals().composer(), *composer, std::move(env),
                                       &window.globals().reader());
  slot->install();
  // The notification-area menu's write entry goes to the reply in place first.
  shell::tray_menu_hooks().focus_inline_reply.install([] {
    auto* inline_reply = installed_inline_reply();
    return inline_reply != nullptr && inline_reply->inline_reply_focus();
  });
  QObject::connect(&window, &QObject::destroyed, [] { handlers_slot().reset(); });
}

InlineReply* installed_inline_reply() { return handlers_slot().get(); }

void install_similar_panel(shell::MainWindow& window, shim::AppHandle handle, SimilarListLink list) {
  auto env = core_similar_environment(std::move(handle));
  env.open_message = []() -> std::optional<SimilarSource> {
    auto* reader = reader::installed_reader();
    if (reader == nullptr) return std::nullopt;
    const auto* e = reader->entries().primary();
    if (e == nullptr) return std::nullopt;
    return SimilarSource{reader->entries().account_id(), e->folder, e->uid};
  };
  env.labels = list.labels;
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
  env.apply_similar_labels = [w, list](const SimilarLabelOutcome& outcome) {
    if (outcome.failures > 0) {
      w->globals().mail_list().set_toast_count(static_cast<int>(outcome.failures));
      shell::show_toast(*w, ui::Notice{QStringLiteral("label-failed"), QString(),
                                       static_cast<int>(texts::NoticeKind::BatchResult)});
    } else {
      w->globals().mail_list().set_toast_count(static_cast<int>(outcome.count));
      shell::show_toast(*w, ui::Notice{QStringLiteral("similar-done"), QString::fromStdString(outcome.label_name),
                                       static_cast<int>(texts::NoticeKind::BatchResult)});
    }
    if (list.reload && !(list.searching && list.searching())) list.reload();
  };
  auto& slot = similar_slot();
  slot = std::make_unique<SimilarPanel>(window.globals().reader(), std::move(env));
  slot->install();
  if (auto* reader = reader::installed_reader()) {
    reader->set_similar_hook([] {
      if (auto* panel = installed_similar_panel()) panel->open_similar_panel();
    });
  }
  QObject::connect(&window, &QObject::destroyed, [] { similar_slot().reset(); });
}

SimilarPanel* installed_similar_panel() { return similar_slot().get(); }

}  // namespace kelv::app::reply
