#include "app/composer/composer_install.h"

#include <QFileDialog>
#include <QStringList>

#include "app/composer/reply_text.h"
#include "app/reader/reader_handlers.h"
#include "app/shell/mailto_apply.h"
#include "app/shell/main_window.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"

namespace kelv::app::composer {

namespace {

std::vector<Identity> identities_of_state() {
  auto s = state::ui_state().borrow();
  std::vector<Identity> out;
  for (const auto& a : s->accounts) out.push_back({a.account_id, a.address});
  return out;
}

// A message of the reader with the address of the account that received
// it; none when that account is not configured any more.
std::optional<ShownMessage> shown_of(const std::string& account_id, const core::records::MailDetail& message) {
  for (const auto& who : identities_of_state()) {
    if (who.account_id == account_id) return ShownMessage{account_id, who.address, message};
  }
  return std::nullopt;
}

}  // namespace

void compose_from_reader(ComposerHandlers& composer, const core::records::MailDetail& message,
                         const std::string& account_id, const std::string& mode, const std::string& quote_text) {
  // An open draft comes forward first, whatever account the message is of.
  if (composer.composer_is_open()) return;
  auto shown = shown_of(account_id, message);
  if (!shown) return;
  shown->quote_text = quote_text;
  if (mode == "forward") composer.complete_forward(*shown);
  else composer.open_reply(*shown, false);
}

std::weak_ptr<ComposerHandlers> install_composer(shell::MainWindow& window, ComposerCore core,
                                                 reader::ReaderHandlers* reader,
                                                 std::shared_ptr<shell::DraftHooks> drafts) {
  ComposerEnvironment env;
  env.core = std::move(core);
  env.identities = identities_of_state;
  env.current_identity = []() -> std::optional<Identity> {
    if (auto a = state::open_message_key()) return Identity{a->account_id, a->address};
    return std::nullopt;
  };
  env.choose_files = [](const std::string& title, std::function<void(std::vector<std::string>)> chosen) {
    choose_existing_files(QString::fromStdString(title), std::move(chosen));
  };
  // The message a reply or a forward starts from: the reader's opened one
  // (the reader lives as long as the window, as these handlers do).
  env.shown_message = [reader]() -> std::optional<ShownMessage> {
    if (reader == nullptr) return std::nullopt;
    const auto* e = reader->entries().primary();
    if (e == nullptr || !e->detail) return std::nullopt;
    const auto& account_id = reader->entries().account_id();
    ShownMessage shown = shown_of(account_id, *e->detail).value_or(ShownMessage{account_id, {}, *e->detail});
    shown.quote_text = e->quote_text;
    return shown;
  };
  env.open_message = [reader]() -> std::optional<OpenMessage> {
    if (reader == nullptr) return std::nullopt;
    const auto* e = reader->entries().primary();
    if (e == nullptr) return std::nullopt;
    return OpenMessage{reader->entries().account_id(), e->folder, e->uid};
  };
  // Above the quote unless the stored choice is exactly "bottom"; also
  // while the database is not open or the preferences cannot be read.
  env.reply_above_quote = [core = env.core] {
    const auto prefs = stored_prefs(core);
    if (!prefs || !prefs->is_object()) return true;
    const auto it = prefs->find("replyPosition");
    return !(it != prefs->end() && it->is_string() && it->get<std::string>() == "bottom");
  };
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.focus_main_view = [w] { w->focus_main_view(); };
  env.open_setup_without_address = [w] {
    if (!w->property_value("database_ready").toBool() || w->property_value("account_count").toInt() > 0) return false;
    w->set_property("add_account_open", true);
    return true;
  };
  env.forward_labels = [w] {
    auto& t = w->globals().compose_texts();
    return ForwardLabels{t.get_forward_separator().toStdString(), t.get_forward_from_label().toStdString(),
                         t.get_forward_date_label().toStdString(), t.get_forward_subject_label().toStdString(),
                         t.get_forward_to_label().toStdString(), t.get_forward_cc_label().toStdString()};
  };
  env.sender_fallback_label = [w] { return w->globals().compose_texts().get_sender_fallback_label().toStdString(); };
  auto handlers = std::make_shared<ComposerHandlers>(window.globals().composer(), std::move(env));
  handlers->install_composer_callbacks(&window.globals().create_actions());
  const std::weak_ptr<ComposerHandlers> weak = handlers;
  // The reader's per-message menu replies to, or forwards, that message.
  if (reader != nullptr) {
    reader->set_compose_hook([weak](const core::records::MailDetail& message, const std::string& account_id,
                                    const std::string& mode, const std::string& quote_text) {
      if (auto composer = weak.lock()) compose_from_reader(*composer, message, account_id, mode, quote_text);
    });
    reader->set_digest_reply_hook([weak](const core::records::MailDetail& item, const std::string& account_id,
                                         const std::string& date_text, const std::string& author) {
      auto composer = weak.lock();
      if (composer == nullptr) return;
      // An item of an account removed meanwhile has no sender to reply as.
      if (auto shown = shown_of(account_id, item)) composer->open_digest_reply(*shown, date_text, author);
    });
    reader->set_quote_text_hook([](const core::records::MailDetail& message) { return message_body_text(message); });
    reader->set_draft_forward_hook([weak] {
      auto composer = weak.lock();
      return composer != nullptr && composer->composer_is_open();
    });
  }
  // A mailto: link given to the program writes a new message.
  if (drafts != nullptr) {
    drafts->focus_open_draft = [weak] {
      auto composer = weak.lock();
      return composer != nullptr && composer->composer_is_open();
    };
    drafts->open_new_draft = [weak](const std::string& account_id, const std::string& address,
                                    const std::vector<std::string>& to, const std::string& subject) {
      auto composer = weak.lock();
      if (composer == nullptr) return;
      auto draft = new_draft(account_id, address);
      draft.to = to;
      draft.subject = subject;
      composer->open_composer_with_draft(std::move(draft), 1, 0);
    };
  }
  // The window holds the handlers: they go with it.
  QObject::connect(&window, &QObject::destroyed, [held = handlers, drafts = std::move(drafts)]() mutable {
    if (drafts != nullptr) *drafts = {};
    held.reset();
  });
  return handlers;
}

void choose_existing_files(const QString& title, std::function<void(std::vector<std::string>)> chosen) {
  // The dialog deletes itself once closed.
  auto* dialog = new QFileDialog(nullptr, title);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen = std::move(chosen)](const QStringList& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.toStdString());
    chosen(std::move(out));
  });
  dialog->open();
}

}  // namespace kelv::app::composer
