// The core's headers use names that Qt defines as macros: they go first.
#include "app/list/list_source.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/actions/reader_menus.h"

#include <QQmlComponent>

#include <algorithm>
#include <utility>

#include "app/actions/list_actions.h"
#include "app/actions/print_page.h"
#include "app/attachments/attachment_files.h"
#include "app/texts/date_texts.h"
#include "app/helpers/list_filters.h"
#include "app/helpers/trim.h"
#include "app/list/conversations.h"
#include "app/list/list_controller.h"
#include "app/reader/reader_handlers.h"
#include "app/runtime/ui_post.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/state/ui_state.h"
#include "app/texts/catalogue.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "mailview/page/message_html.h"

namespace kelv::app::actions {

namespace {

// The notice kind of a printing failure.
constexpr int kPrintFailedNotice = 9;

// The result points into the reader's own entries, so callers look it up afresh each time and do
// not keep it.
const reader::ReaderEntry* primary_entry(const reader::ReaderHandlers* reader) {
  return reader == nullptr ? nullptr : reader->entries().primary();
}

std::string text_of(texts::TextKey key, int lang) { return std::string(texts::text(key, static_cast<double>(lang))); }


}  // namespace

// The label of the list a message came through: its name, else the
// address it posts to; none when the list gives nowhere to post (a post
// address of blanks only is none).
std::string reply_list_label(const core::records::MailDetail& d) {
  const auto& list = d.meta.list;
  if (!list || !list->post) return {};
  const std::string& post = *list->post;
  // Trimming serves only the test: the text returned keeps its own spaces. With a name of two
  // blanks and a post address, the address is the label.
  if (helpers::trim_whitespace(post).empty()) return {};
  if (const auto& name = list->name; name && !helpers::trim_whitespace(*name).empty()) return *name;
  return post;
}

// The window and the reader are held as plain pointers and not owned, while the list and the
// actions are shared. The reader may be null.
ReaderMenus::ReaderMenus(shell::MainWindow& window, std::shared_ptr<list::ListController> list,
                         std::shared_ptr<ListActions> actions, reader::ReaderHandlers* reader, ReaderMenusEnv env)
    : window_(&window), list_(std::move(list)), actions_(std::move(actions)), reader_(reader), env_(std::move(env)) {}

std::shared_ptr<ReaderMenus> ReaderMenus::install(shell::MainWindow& window, std::shared_ptr<list::ListController> list,
                                                  std::shared_ptr<ListActions> actions, reader::ReaderHandlers* reader,
                                                  ReaderMenusEnv env) {
  // The constructor is private, so make_shared cannot reach it. Every handler below holds a weak
  // pointer: the returned pointer is what keeps the menus alive, and once it is released the
  // handlers do nothing. A strong capture in the hooks given to actions_ or list_ would form a
  // cycle, as this object owns both.
  std::shared_ptr<ReaderMenus> m(new ReaderMenus(window, std::move(list), std::move(actions), reader, std::move(env)));
  std::weak_ptr<ReaderMenus> weak = m;
  auto& g = window.globals().reader();
  // The menus act only on the interface's thread, while they exist.
  g.on_prepare_reader_menu([weak] {
    if (!runtime::on_ui_thread()) return;
    if (auto s = weak.lock()) s->prepare();
  });
  g.on_reader_menu_action([weak](const QString& id) {
    if (!runtime::on_ui_thread()) return;
    if (auto s = weak.lock()) s->reading_menu_action(id.toStdString());
  });
  g.on_move_to_folder([weak](int index) {
    if (!runtime::on_ui_thread()) return;
    if (auto s = weak.lock()) s->move_open_message(index);
  });
  window.callbacks().confirm_accepted.install([weak] {
    if (!runtime::on_ui_thread()) return;
    if (auto s = weak.lock()) (void)s->confirm_reader_action();
  });
  window.callbacks().confirm_cancelled.install([weak] {
    if (!runtime::on_ui_thread()) return;
    if (auto s = weak.lock()) s->confirm_cancelled();
  });
  // The one way in for confirmations, shared by the list actions and the reader's hook. If the
  // menus are gone, `accepted` is dropped without running, so an action that needed a yes does not
  // happen.
  auto ask = [weak](int kind, std::string target, int count, std::function<void()> accepted) {
    if (auto s = weak.lock()) s->ask_reader_confirmation(kind, std::move(target), count, std::move(accepted));
  };
  m->actions_->set_confirm(ask);
  if (reader != nullptr) {
    m->actions_->set_open_detail_id([weak](const std::string& folder, std::uint32_t uid) -> std::optional<std::string> {
      auto s = weak.lock();
      const auto* e = s ? primary_entry(s->reader_) : nullptr;
      // The id is given only when the loaded detail is the very message asked about. While the
      // reader still waits for the detail, or shows another message, there is no id.
      if (e == nullptr || !e->detail || e->detail->folder != folder || e->detail->uid != uid) return std::nullopt;
      return e->detail->messageId;
    });
    // The message the reader shows, for the actions on the open message
    // when the list holds no row of it.
    m->actions_->set_shown_message([weak]() -> std::optional<ListActions::ShownMessage> {
      auto s = weak.lock();
      // The lock is tested before reader_ is read. A non-null entry therefore means that both the
      // menus and the reader are there, and the lines below use them without testing again.
      const auto* e = s ? primary_entry(s->reader_) : nullptr;
      if (e == nullptr) return std::nullopt;
      ListActions::ShownMessage shown;
      ActionTarget& t = shown.target;
      t.account = s->reader_->entries().account_id();
      t.folder = e->folder;
      t.uid = e->uid;
      // The shown message stands alone, so its own row key serves as the origin key as well.
      t.key = helpers::message_row_key(t.account, t.folder, t.uid);
      t.origin_key = t.key;
      t.thread_key = e->summary.messageId;
      t.thread_refs = list::thread_references(e->summary);
      t.sender = e->summary.fromAddr;
      t.seen = e->summary.seen;
      shown.flagged = e->summary.flagged;
      return shown;
    });
    // A message the reader archived or removed leaves the list too, and the
    // list says what opens next.
    reader->set_removed_hook([weak](const std::string& account, const std::string& folder, std::uint32_t uid) {
      if (auto s = weak.lock()) s->list_->message_removed(account, folder, uid);
    });
    // The reader's requests carry neither a target nor a count: the dialog gets an empty target
    // and 0.
    reader->set_confirm_hook([ask](int kind, std::function<void()> accepted) { ask(kind, {}, 0, std::move(accepted)); });
    reader->set_offer_hook([weak](const std::string& action) {
      if (auto s = weak.lock()) s->expired_offer_gesture(action);
    });
    // The reader's bar asks the window, as the keys do: the same targets,
    // the list's row of the open message or, without one, the message
    // shown alone, with the same undo and confirmations.
    reader->set_open_action_hook([weak](const std::string& action) {
      auto s = weak.lock();
      // False tells the reader that nothing was started, either for want of a target or because
      // the word is not one of the three.
      if (!s || s->actions_->reader_action_targets().empty()) return false;
      auto& window = s->window_->callbacks();
      if (action == "archive") window.archive_open.run();
      else if (action == "trash") window.trash_open.run();
      else if (action == "star") window.star_open.run();
      else return false;
      return true;
    });
    // A card's marks reach its row in the list: read when opened, or
    // changed from the card's own menu.
    reader->set_marked_read_hook([weak](const std::string& account_id, const std::string& folder, std::uint32_t uid) {
      if (auto s = weak.lock()) s->list_->apply_read_to_ui(account_id, folder, uid);
    });
    reader->set_mark_changed_hook([weak](const std::string& account_id, const std::string& folder, std::uint32_t uid,
                                         const std::string& mark, bool value) {
      if (auto s = weak.lock()) s->list_->message_marked(account_id, folder, uid, mark, value);
    });
    // And a row's marks set from the list reach the cards.
    m->actions_->set_seen_shown([weak](const std::vector<ActionTarget>& targets, bool seen) {
      // This direction ends at the cards: show_seen is called once for each target, whether or not
      // the reader shows it.
      auto s = weak.lock();
      if (!s || s->reader_ == nullptr) return;
      for (const auto& t : targets) s->reader_->show_seen(t.account, t.folder, t.uid, seen);
    });
    // A mark the core announced reaches the cards as well.
    m->list_->set_mark_shown_hook([weak](const std::string& account_id, const std::string& folder, std::uint32_t uid,
                                         const std::string& mark, bool value) {
      auto s = weak.lock();
      if (!s || s->reader_ == nullptr) return;
      // Marks other than "seen" and "flagged" are ignored here.
      if (mark == "seen") s->reader_->show_seen(account_id, folder, uid, value);
      else if (mark == "flagged") s->reader_->show_star(account_id, folder, uid, value);
    });
    m->actions_->set_star_shown([weak](const std::vector<ActionTarget>& targets, bool flagged) {
      auto s = weak.lock();
      if (!s || s->reader_ == nullptr) return;
      for (const auto& t : targets) s->reader_->show_star(t.account, t.folder, t.uid, flagged);
    });
    reader->set_delete_is_permanent_hook([weak] {
      auto s = weak.lock();
      if (!s) return false;
      // One target that would be deleted for good is enough for a yes. Without targets, the answer
      // is no.
      const auto targets = s->reader_action_targets();
      return !targets.empty() && !s->actions_->permanent_targets(targets).empty();
    });
  }
  // The window is the component's parent and so deletes it. A load error is logged and the
  // installation goes on.
  auto* component = new QQmlComponent(&window.engine(), QUrl(QStringLiteral("qrc:/Kelvaran/Main/ConfirmDialog.qml")),
                                      QQmlComponent::PreferSynchronous, &window);
  if (component->isError()) log::get("app")->error("confirmation : {}", component->errorString().toStdString());
  window.set_property("confirm_dialog_view", QVariant::fromValue(component));
  return m;
}

std::vector<ActionTarget> ReaderMenus::reader_action_targets() const { return actions_->reader_action_targets(); }

// Every flag starts at its "not offered" value and is written at the end even when there is no
// target or no entry, so nothing offered for the previous message remains in the menu.
void ReaderMenus::prepare() {
  auto& g = window_->globals().reader();
  const auto targets = reader_action_targets();
  const auto* entry = primary_entry(reader_);
  bool spam = false, not_spam = false, move = false, mute = false, muted = false, block = false, edit_draft = false;
  std::vector<ui::MenuRow> rows;
  std::string list_text;
  if (!targets.empty() && entry != nullptr) {
    // The first target stands for all of them: its account decides the folders and the POP3
    // limits, and its folder decides between spam and not spam.
    const auto& first = targets.front();
    bool pop3 = false;
    std::vector<core::records::Folder> folders;
    state::ui_state().with([&](const state::UiState& u) {
      for (const auto& a : u.accounts)
        if (a.account_id == first.account) pop3 = a.pop3;
      // The folders are copied out, as they are still needed after the state's callback has
      // returned. The pointers that first_of gives point into this copy and are good only within
      // this block.
      if (auto it = u.folders_by_account.find(first.account); it != u.folders_by_account.end()) folders = it->second;
    });
    auto first_of = [&](core::records::FolderRole role) -> const core::records::Folder* {
      for (const auto& f : folders)
        if (f.role == role && f.selectable) return &f;
      return nullptr;
    };
    const auto* spam_folder = first_of(core::records::FolderRole::Spam);
    const bool in_spam = spam_folder != nullptr && spam_folder->name == first.folder;
    // Spam and not spam exclude each other. With a spam folder "Junk", a message in "Junk" can
    // only be offered the way back, and only if there is a selectable inbox; a message in any
    // other folder is offered "spam". An account without a spam folder gets neither.
    spam = !pop3 && spam_folder != nullptr && !in_spam;
    not_spam = !pop3 && in_spam && first_of(core::records::FolderRole::Inbox) != nullptr;
    std::vector<sidebar::MessageRef> refs;
    for (const auto& t : targets) refs.push_back({t.account, t.folder, t.uid});
    for (const auto& r : sidebar::offer_move_menu(refs)) rows.push_back(ui::MenuRow{q(r.label), QColor(), 0, q(r.role)});
    // The rows may be filled for a POP3 account too, but the move page is then not offered.
    move = !pop3 && !rows.empty();
    // Muting concerns a conversation, so a reader with a single entry does not offer it. With two
    // or more, the targets also need a thread id that can be muted.
    if (reader_->entries().entries().size() >= 2) {
      const auto choice = list::mute_choice(thread_ids_of(targets), list_->state().muted_ids);
      mute = choice.any_id;
      muted = choice.all_muted;
    }
    const std::string sender = entry->summary.fromAddr.value_or("");
    block = !pop3 && sender.find('@') != std::string::npos;
    // A message the user sent, once loaded, can be continued as a draft.
    edit_draft = entry->detail.has_value() && std::any_of(folders.begin(), folders.end(), [&](const auto& f) {
                   return f.role == core::records::FolderRole::Sent && f.name == entry->folder;
                 });
    if (entry->detail) list_text = reply_list_label(*entry->detail);
  }
  g.set_menu_offers_spam(spam);
  g.set_menu_offers_not_spam(not_spam);
  g.set_menu_offers_move(move);
  // If the model is of another type, the cast gives null and its rows stay as they are.
  if (auto* model = dynamic_cast<ui::RowModel<ui::MenuRow>*>(g.get_move_folders())) model->set_rows(rows);
  g.set_menu_offers_mute(mute);
  // The muted flag is written only when the row is offered, so otherwise it keeps its last value.
  if (mute) g.set_conversation_muted(muted);
  g.set_menu_offers_block(block);
  g.set_menu_offers_edit_draft(edit_draft);
  g.set_menu_offers_similar(entry != nullptr);
  g.set_reply_list_label(q(list_text));
}

// The targets are worked out again at the click and not kept from prepare, so the action applies
// to what is open now.
void ReaderMenus::reading_menu_action(const std::string& id) {
  const auto targets = reader_action_targets();
  using Role = core::records::FolderRole;
  if (id == "spam") {
    actions_->move_to(targets, {MoveDestination::Kind::Role, Role::Spam, {}}, "reported-spam");
  } else if (id == "not-spam") {
    actions_->move_to(targets, {MoveDestination::Kind::Role, Role::Inbox, {}}, "back-to-inbox");
  } else if (id == "mute") {
    actions_->apply_list_action("mute", targets);
    // The flag is read again from the list's muted ids instead of being flipped, so that the row
    // shows what the list holds.
    window_->globals().reader().set_conversation_muted(
        list::mute_choice(thread_ids_of(targets), list_->state().muted_ids).all_muted);
  } else if (id == "block") {
    const auto* e = primary_entry(reader_);
    const std::string sender = e != nullptr ? e->summary.fromAddr.value_or("") : std::string();
    // The test that prepare made for the row is repeated for the message open now; without an "@"
    // in the sender or without targets, no question is asked.
    if (sender.find('@') == std::string::npos || targets.empty()) return;
    std::weak_ptr<ReaderMenus> weak = weak_from_this();
    // The targets are captured by value, so a yes blocks for the messages the question was about,
    // even if another one has been opened since. The pointer is weak because this function is
    // stored in pending_: a strong one would make the object keep itself alive.
    ask_reader_confirmation(1, sender, 0, [weak, targets] {
      if (auto s = weak.lock()) s->actions_->apply_list_action("block", targets);
    });
  } else if (id == "similar") {
    window_->globals().reader().invoke_reader_action(QStringLiteral("similar"));
  } else if (id == "reply-list") {
    window_->globals().composer().invoke_reply_mode_chosen(2);
  } else if (id == "print") {
    print();
  } else {
    log::get("reader")->warn("action du menu de lecture inconnue : {}", id);
  }
}

void ReaderMenus::move_open_message(int index) {
  const auto targets = reader_action_targets();
  if (targets.empty()) return;
  // A row the menu does not have: the message stays where it is.
  const auto choice = sidebar::move_menu_choice(index, targets.front().account);
  if (!choice) return;
  // A folder of the message's own account: moved as the open message,
  // which the toast's undo can put back.
  if (choice->target.kind == sidebar::MoveTarget::Kind::Folder) {
    actions_->move_open_to_folder(choice->target.text, choice->role, choice->shown);
    return;
  }
  // Other kinds of destination go through the sidebar with every target. The references are copied
  // first, since the targets themselves are still needed by take_off afterwards.
  std::vector<sidebar::MessageRef> refs;
  for (const auto& t : targets) refs.push_back({t.account, t.folder, t.uid});
  sidebar::move_to_menu_row(*window_, index, std::move(refs));
  actions_->take_off(targets);
}

// Unlike the hook of the reader's bar, this calls the actions directly. Any other word does
// nothing.
void ReaderMenus::expired_offer_gesture(const std::string& action) {
  if (action == "archive") actions_->archive_open_message();
  else if (action == "trash") actions_->trash_open_message();
  else if (action == "star") actions_->toggle_open_star();
}

void ReaderMenus::print() {
  const auto* e = primary_entry(reader_);
  // Printing needs the loaded detail: until it is there, the request is dropped without a notice.
  if (e == nullptr || !e->detail) return;
  const int lang = window_->language();
  using K = texts::TextKey;
  PrintTexts t;
  t.from_label = text_of(K::SharedTexts_from_field_label, lang);
  t.to_label = text_of(K::SharedTexts_to_field_label, lang);
  t.cc_label = text_of(K::SharedTexts_cc_field_label, lang);
  t.date_label = text_of(K::SharedTexts_date_field_label, lang);
  t.no_subject = text_of(K::SharedTexts_list_no_subject_text, lang);
  // The name the composer also gives a sender it cannot name.
  t.fallback_sender = window_->globals().compose_texts().get_sender_fallback_label().toStdString();
  t.date_text = texts::format_long_datetime(e->detail->date, static_cast<std::uint8_t>(lang));
  // When the sanitiser gives nothing, nullopt makes print_page build the plain form from the
  // message's text.
  auto prepared = mailview::page::sanitize_message_html(*e->detail);
  std::string page = print_page(prepared ? std::optional<std::string>(prepared->html) : std::nullopt, *e->detail, t);
  // The opener is copied out of env_, so the background job holds its own and does not touch this
  // object, which may be gone by then.
  auto open = env_.open_page ? env_.open_page : [](std::string p) -> std::expected<std::string, std::string> {
    const std::vector<std::uint8_t> bytes(p.begin(), p.end());
    return attachments::open_bytes_externally(kPrintFileName, bytes, attachments::system_temp_root(), {});
  };
  std::weak_ptr<ReaderMenus> weak = weak_from_this();
  (void)shim::spawn_blocking([weak, open = std::move(open), page = std::move(page)]() mutable {
    auto opened = open(std::move(page));
    if (opened) return;
    log::get("reader")->warn("impression : {}", opened.error());
    // A toast touches the window, so the error's text is carried back to the interface's thread.
    // The weak pointer is locked only there; if the menus are gone, the failure is just in the
    // log.
    runtime::post_to_ui([weak, error = opened.error()] {
      auto s = weak.lock();
      if (!s) return;
      shell::show_toast(*s->window_, ui::Notice{q(error), QString(), kPrintFailedNotice});
    });
  });
}

void ReaderMenus::ask_reader_confirmation(int kind, std::string target, int count, std::function<void()> accepted) {
  // Only one action can wait: a new question replaces the earlier one, which then never runs. The
  // kind, target and count are set before the dialog opens, so that it does not open with the
  // values of the last question.
  pending_ = std::move(accepted);
  window_->globals().reader().set_confirm_dialog_kind(kind);
  window_->globals().reader().set_confirm_dialog_target(q(target));
  window_->globals().mail_list().set_delete_confirm_count(count);
  window_->set_property("confirm_dialog_open", true);
}

void ReaderMenus::close_dialog() {
  // Closed before the reset: kind 0 is itself a question, the final deletion, and an open dialog
  // would switch to it. pending_ is left alone here, so the callers clear it.
  window_->set_property("confirm_dialog_open", false);
  window_->globals().reader().set_confirm_dialog_kind(0);
  window_->globals().reader().set_confirm_dialog_target(QString());
  window_->globals().mail_list().set_delete_confirm_count(0);
}

bool ReaderMenus::confirm_reader_action() {
  // Nothing waiting: the dialog stays as it is.
  if (!pending_) return false;
  // The order matters. The action is taken out and pending_ emptied first, so a second yes finds
  // nothing and returns false. The dialog closes before the action runs, because the action may
  // ask a question of its own: closing afterwards would wipe that new question. The explicit null
  // is needed, as a moved-from std::function has no specified content.
  auto action = std::move(pending_);
  pending_ = nullptr;
  close_dialog();
  action();
  return true;
}

void ReaderMenus::confirm_cancelled() {
  // The waiting action is destroyed without running, along with the targets it captured. With
  // nothing waiting, this only closes the dialog.
  pending_ = nullptr;
  close_dialog();
}

}  // namespace kelv::app::actions
