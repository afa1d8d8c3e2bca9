/*
 * Connects the inbox and writing pages to the stored preference object. A change on a page becomes
 * a small edit function for run_prefs_edit, which queues it and returns to the user-interface
 * thread with the saved object; apply_prefs then rebuilds the record and lists from that object.
 * What one window needs between calls sits in an InboxState, a child of its SettingsState.
 * Signature names take a separate path, read per account on a blocking thread and posted back.
 * Work that leaves the user-interface thread carries a QPointer to the window and tests it on
 * return.
 */
#include "app/settings/inbox/inbox_settings.h"

#include <QJSValue>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QUrl>

#include <cctype>
#include <set>
#include <string>

#include "app/helpers/error_display.h"
#include "app/helpers/rule_records.h"
#include "app/common/quick_replies.h"
#include "app/runtime/ui_post.h"
#include "app/settings/inbox/model_rows.h"
#include "app/common/prefs_edit_queue.h"
#include "app/settings/inbox/prefs_lists.h"
#include "app/settings/inbox/rule_draft.h"
#include "app/settings/inbox/rule_editor.h"
#include "app/settings/inbox/smart_sorting.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/texts/language.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "base/text/unicode.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/preferences.h"
#include "core/storage/features/signatures.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::settings::inbox {

namespace {

using nlohmann::json;

// The writing page's place in the settings window's page list.
constexpr int kWritingPage = 4;

// What the handlers keep for one window on the user-interface thread: the
// models they fill, and the edits still on their way, so that a second
// click with the same value while the first is stored is not sent again.
class InboxState : public QObject {
 public:
  // The object name is what inbox_state searches for, so the two strings must stay equal.
  explicit InboxState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("kelv_inbox_state")); }
  // Repeat keys of the edits queued and not yet answered. run_prefs_edit inserts and erases them
  // on the user-interface thread, so the set needs no lock.
  std::set<std::string> in_flight;
  // Replaced as a whole by install_inbox_handlers. Its function may be empty and is tested before
  // the call.
  InboxSettingsHooks hooks;
  // The general pages' record of the same object, told of every saved edit.
  std::function<void(const json&)> saved_listener;
  // Set once the general pages read the object when the window opens.
  bool opening_read_shared = false;
  // The models are created with the SettingsState as parent. The first three are refreshed in
  // place for the life of the window, while signature_labels is replaced by a new model at each
  // load.
  ui::RowModel<ui::LabelEntry>* labels = nullptr;
  ui::RowModel<ui::QuickReply>* quick_replies = nullptr;
  ui::RowModel<ui::RuleEntry>* rules = nullptr;
  ui::RowModel<ui::TextLine>* signature_labels = nullptr;
  // The latest read of the signature names asked: reads run side by side,
  // and only the last one asked is shown.
  std::uint64_t signature_read = 0;
};

// The first call for a window creates the state and gives its models to the SettingsState; later
// calls find the same object. This makes the order in which the install functions and listeners
// are set up unimportant.
InboxState& inbox_state(SettingsWindow& window) {
  ui::SettingsState& state = window.state();
  // InboxState has no Q_OBJECT macro, so the search asks for a plain QObject by name and casts it.
  // The cast holds as long as no other direct child of the SettingsState uses this name.
  if (auto* s = state.findChild<QObject*>(QStringLiteral("kelv_inbox_state"), Qt::FindDirectChildrenOnly))
    return *static_cast<InboxState*>(s);
  auto* s = new InboxState(&state);
  s->labels = new ui::RowModel<ui::LabelEntry>(&state);
  s->quick_replies = new ui::RowModel<ui::QuickReply>(&state);
  s->rules = new ui::RowModel<ui::RuleEntry>(&state);
  s->signature_labels = new ui::RowModel<ui::TextLine>(&state);
  state.set_labels(s->labels);
  state.set_quick_replies(s->quick_replies);
  state.set_category_rules(s->rules);
  state.set_signature_labels(s->signature_labels);
  return *s;
}

// The window's language number as the text functions take it.
int window_lang(SettingsWindow& window) {
  return static_cast<int>(texts::language_of(window.globals().language().get_language()));
}

// Goes through JSON text, which Qt parses again. The replace handler puts U+FFFD in place of
// invalid UTF-8, where the default handler of dump would throw. Anything but an object gives an
// empty map.
QVariantMap to_map(const json& object) {
  const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace);
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).toVariant().toMap();
}

// A JavaScript object handed to a `var` argument, as a map.
QVariantMap entry_map(const QVariant& entry) {
  // An object from QML can arrive wrapped in a QJSValue and has to be unwrapped first; a plain
  // variant map is taken as it is.
  if (entry.canConvert<QJSValue>()) return entry.value<QJSValue>().toVariant().toMap();
  return entry.toMap();
}

// The labels as the settings list shows them, read by label_row_from_json.
std::vector<ui::LabelEntry> label_rows(const json& prefs) {
  std::vector<ui::LabelEntry> rows;
  auto it = prefs.find("labels");
  if (it == prefs.end() || !it->is_array()) return rows;
  for (const auto& item : *it) {
    auto label = label_row_from_json(item);
    // An entry without a text id or name gets no row, so a row's position can differ from its
    // place in the stored array. The label handlers therefore name a label by its id.
    if (!label) continue;
    ui::LabelEntry row;
    row.color_hex = q(label->color_hex);
    row.id = q(label->id);
    row.name = q(label->name);
    row.color = QColor(label->color.red, label->color.green, label->color.blue, label->color.alpha);
    rows.push_back(std::move(row));
  }
  return rows;
}

void show_error(SettingsWindow& window, const std::string& text) {
  show_settings_notice(window, SettingsNotice{1, q(text), QString(), 0});
}

// The trimmed part is copied into its own string within this expression, because the converted
// text is a temporary.
std::string trimmed(const QString& s) { return std::string(base::text::trim_unicode_space(s.toStdString())); }

// Shows one signature name per account, in the order of the account model. The ids are collected
// here, on the user-interface thread that owns the model; only the database reads run on the
// blocking thread. With no account model the list becomes empty.
void load_signature_labels(SettingsWindow& window) {
  std::vector<std::string> ids;
  if (auto* model = dynamic_cast<ui::RowModel<ui::AccountRow>*>(window.globals().accounts_global().get_accounts()))
    for (const auto& row : model->rows()) ids.push_back(row.id.toStdString());
  QPointer<SettingsWindow> guard(&window);
  // Takes a number for this request. If requests 4 and 5 overlap and 5 returns first, 5 is shown;
  // when 4 arrives it finds the counter at 5 and is dropped.
  const std::uint64_t asked = ++inbox_state(window).signature_read;
  (void)shim::spawn_blocking([guard, asked, ids = std::move(ids)] {
    auto db = common::prefs_database();
    // Without a database nothing is posted, and the names on screen stay.
    if (!db) return;
    std::vector<std::string> names;
    for (const auto& id : ids) {
      auto s = core::storage::signature_default_get(**db, id);
      // An account whose signatures cannot be read shows no signature; the
      // others keep their names.
      if (!s) {
        kelv::log::get("settings")->warn("signature du compte {} illisible : {}", id,
                                         helpers::error_display_text(s.error()));
        // The empty name holds the account's place. With accounts a, b, c and b unreadable, the
        // list is the name of a, an empty text, the name of c; without it c's name would move to
        // b's row.
        names.emplace_back();
        continue;
      }
      // An account without a default signature also gets an empty text, for the same alignment.
      names.push_back(*s ? (*s)->name : std::string());
    }
    runtime::post_to_ui([guard, asked, names = std::move(names)] {
      // The window is tested first, since inbox_state needs it alive.
      if (!guard || inbox_state(*guard).signature_read != asked) return;
      std::vector<ui::TextLine> rows;
      for (const auto& n : names) rows.push_back(ui::TextLine{q(n)});
      // A new model each time: the rows read their entry by index, which a
      // change of values alone would not tell them.
      ui::SettingsState& state = guard->state();
      InboxState& st = inbox_state(*guard);
      ui::RowModel<ui::TextLine>* old_model = st.signature_labels;
      // The new model is set on the state before the old one is released, and deleteLater waits
      // for the event loop, so the views have moved on before the old rows are destroyed.
      st.signature_labels = new ui::RowModel<ui::TextLine>(std::move(rows), &state);
      state.set_signature_labels(st.signature_labels);
      if (old_model) old_model->deleteLater();
    });
  });
}

}  // namespace

// An edit passes through three steps: the key is registered here, the queue runs the change and
// calls back with the saved object or an error, and the posted function ends it on the
// user-interface thread. `after_write` runs in the middle step and must not touch the window.
void run_prefs_edit(SettingsWindow& window, std::string repeat_key, common::PrefsChange change, AfterPrefsWrite after_write) {
  InboxState& st = inbox_state(window);
  // insert reports false when the key is already there. Since switch keys contain the value, a
  // second "switch|linkConfirm|1" is dropped while the first is on its way, but a
  // "switch|linkConfirm|0" after it is a different edit and is queued.
  if (!st.in_flight.insert(repeat_key).second) return;
  QPointer<SettingsWindow> guard(&window);
  common::queue_prefs_edit(std::move(change), [guard, repeat_key, after_write = std::move(after_write)](
                                          core::Result<json> saved) mutable {
    // Stays empty when the save failed, when there is no `after_write`, or when the database
    // cannot be had for it; in the last case the edit still counts as saved.
    std::optional<SettingsNotice> notice;
    if (saved && after_write)
      if (auto db = common::prefs_database()) notice = after_write(**db);
    runtime::post_to_ui([guard, repeat_key = std::move(repeat_key), saved = std::move(saved), notice]() mutable {
      if (!guard) return;
      // Erased before the result is looked at, so that a failed edit can be asked again. A key
      // left in the set would block that edit for the rest of the window's life.
      inbox_state(*guard).in_flight.erase(repeat_key);
      if (!saved) {
        prefs_edit_failed(*guard, saved.error().text());
        return;
      }
      prefs_edit_applied(*guard, *saved);
      // Shown last, once the pages already display the object it speaks of.
      if (notice) show_settings_notice(*guard, *notice);
    });
  });
}

void on_prefs_saved(SettingsWindow& window, std::function<void(const json&)> listener) {
  // There is one slot: a second call replaces the earlier listener.
  inbox_state(window).saved_listener = std::move(listener);
}

void prefs_edit_applied(SettingsWindow& window, const json& saved) {
  // The window comes first, then the general pages' copy, the main window's hook and the quick
  // replies. All of them receive the same saved object, not the values typed on the page.
  apply_prefs(window, saved);
  // The general pages rebuild the record from their own copy of the object
  // (a profile-picture switch, a change of language): it must be this one.
  if (auto& listener = inbox_state(window).saved_listener) listener(saved);
  if (auto& hook = inbox_state(window).hooks.prefs_saved) hook(saved);
  common::set_quick_reply_texts(common::quick_replies_in(saved));
}

void share_opening_read(SettingsWindow& window) { inbox_state(window).opening_read_shared = true; }

void prefs_edit_failed(SettingsWindow& window, const std::string& text) { show_error(window, text); }

void apply_prefs(SettingsWindow& window, const json& prefs) {
  const json empty = json::object();
  // Anything but an object is read as an empty one, so the pages show their defaults. `empty` is a
  // named variable because `p` may refer to it until the end of the function.
  const json& p = prefs.is_object() ? prefs : empty;
  ui::SettingsState& state = window.state();
  InboxState& st = inbox_state(window);
  // The profile-picture switch is stored apart from this object: it keeps
  // the value the general pages showed.
  QVariantMap shown = to_map(prefs_record_values(p));
  // prefs_record_values gives no "avatars" entry and set_prefs replaces the whole record, so
  // without this copy each saved edit would drop the switch's value.
  const QVariantMap before = state.get_prefs().values.toMap();
  if (before.contains(QStringLiteral("avatars"))) shown.insert(QStringLiteral("avatars"), before.value(QStringLiteral("avatars")));
  state.set_prefs(ui::SettingsPrefs{QVariant(shown)});
  // The lists in the order of their keys: quick replies, labels, rules.
  std::vector<ui::QuickReply> replies;
  // Without a stored list these are the default replies of the interface language, the same list
  // an edit starts from.
  for (const auto& t : quick_replies_for_edit(p, core::lang::ui_lang())) replies.push_back(ui::QuickReply{q(t)});
  replace_rows(*st.quick_replies, std::move(replies));
  replace_rows(*st.labels, label_rows(p));
  auto rules = p.find("categoryRules");
  // A missing or wrongly typed list of rules becomes an empty array, which clears the rows.
  const json stored = rules != p.end() && rules->is_array() ? *rules : json::array();
  std::vector<ui::RuleEntry> rows;
  for (const auto& r : rule_rows(stored, window_lang(window))) rows.push_back(ui::RuleEntry{q(r.key), q(r.description)});
  replace_rows(*st.rules, std::move(rows));
  // The rule editor receives the same array the rows were built from, so both describe one state
  // of the object.
  set_rules_backing(window, stored);
}

void reload_settings_prefs(SettingsWindow& window) {
  QPointer<SettingsWindow> guard(&window);
  (void)shim::spawn_blocking([guard] {
    auto db = common::prefs_database();
    // A database that cannot be had is turned into the same kind of result as a failed read, so
    // one branch below logs both.
    auto loaded = db ? core::storage::prefs_load(**db) : core::Result<json>(std::unexpected(db.error()));
    if (!loaded) {
      kelv::log::get("settings")->warn("préférences illisibles : {}", helpers::error_display_text(loaded.error()));
      return;
    }
    runtime::post_to_ui([guard, prefs = std::move(*loaded)] {
      if (guard) apply_prefs(*guard, prefs);
    });
  });
  // Runs as a task of its own next to the read above, so a failed read of the preferences does not
  // hold back the names.
  load_signature_labels(window);
}

void install_inbox_views(SettingsWindow& window) {
  QQuickWindow* root = window.window();
  if (!root) return;
  struct View {
    const char* property;
    const char* file;
  };
  for (const View v : {View{"inbox_overview_view", "InboxOverviewView.qml"},
                       View{"inbox_behaviour_view", "InboxBehaviourView.qml"},
                       View{"inbox_rules_view", "InboxRulesView.qml"}, View{"writing_page", "WritingPage.qml"}}) {
    // The root is the component's parent, which ties its life to the window that uses it.
    auto* component = new QQmlComponent(&window.engine(),
                                        QUrl(QStringLiteral("qrc:/Kelvaran/Settings/") + QLatin1String(v.file)), root);
    // A file that does not compile is logged and its property left as it was; the loop goes on, so
    // the other pages still appear.
    if (!component->isReady()) {
      kelv::log::get("settings")->error("page des réglages {} : {}", v.file, component->errorString().toStdString());
      continue;
    }
    root->setProperty(v.property, QVariant::fromValue(component));
  }
}

void set_switch_preference(SettingsWindow& window, const QString& key, bool on) {
  // Avatars are kept apart from the preference object.
  if (key.isEmpty() || key == QLatin1String("avatars")) return;
  const std::string k = u(key);
  // The value is part of the repeat key, so switching on and quickly off again sends two edits
  // rather than losing the second.
  run_prefs_edit(window, "switch|" + k + (on ? "|1" : "|0"), [k, on](json& p) -> core::Result<void> {
    set_switch_pref(p, k, on);
    return {};
  });
}

void set_choice_preference(SettingsWindow& window, const QString& key, int index) {
  const std::string k = u(key);
  // Unknown keys and indexes outside the table stop here, before anything is queued: "darkMail"
  // has two options, so index 2 is dropped. "sendDelay" is not in the table and passes with any
  // index, since set_choice_pref turns it into seconds.
  if (k != "sendDelay" && !choice_option(k, index)) return;
  run_prefs_edit(window, "choice|" + k + "|" + std::to_string(index), [k, index](json& p) -> core::Result<void> {
    (void)set_choice_pref(p, k, index);
    return {};
  });
}

void install_inbox_handlers(SettingsWindow& window, InboxSettingsHooks hooks) {
  ui::SettingsState* state = &window.state();
  SettingsWindow* w = &window;
  // Stored before any callback is connected, so the first saved edit already finds its hook.
  inbox_state(window).hooks = std::move(hooks);

  state->on_bool_pref_changed([w](const QString& key, bool on) { set_switch_preference(*w, key, on); });
  state->on_int_pref_changed([w](const QString& key, int index) { set_choice_preference(*w, key, index); });

  state->on_add_quick_reply([w](const QString& text) {
    const std::string t = trimmed(text);
    run_prefs_edit(*w, "reply-add|" + t, [t](json& p) -> core::Result<void> {
      add_quick_reply(p, t, core::lang::ui_lang());
      return {};
    });
  });
  state->on_update_quick_reply([w](const QVariant& entry) {
    const QVariantMap m = entry_map(entry);
    // An entry without an index gives -1, which edit_quick_reply takes as no row.
    const int index = m.value(QStringLiteral("index"), -1).toInt();
    // A text that is empty after trimming is still sent: edit_quick_reply then removes the row.
    const std::string t = trimmed(m.value(QStringLiteral("text")).toString());
    run_prefs_edit(*w, "reply-edit|" + std::to_string(index) + "|" + t, [index, t](json& p) -> core::Result<void> {
      edit_quick_reply(p, index, t, core::lang::ui_lang());
      return {};
    });
  });
  state->on_move_quick_reply([w](int index, int offset) {
    // A move swaps by position, so a repeat would undo it: from A, B, C, index 2 and offset -1
    // give A, C, B, and the same edit again gives A, B, C. The repeat key drops the second while
    // the first is in flight.
    run_prefs_edit(*w, "reply-move|" + std::to_string(index) + "|" + std::to_string(offset),
             [index, offset](json& p) -> core::Result<void> {
               move_quick_reply(p, index, offset, core::lang::ui_lang());
               return {};
             });
  });
  state->on_delete_quick_reply([w](int index) {
    // The index names a row as shown now. Run twice, the same deletion would also remove the reply
    // that moved up into its place.
    run_prefs_edit(*w, "reply-delete|" + std::to_string(index), [index](json& p) -> core::Result<void> {
      remove_quick_reply(p, index, core::lang::ui_lang());
      return {};
    });
  });
  state->on_rewrite_quick_replies([w] {
    run_prefs_edit(*w, "reply-reset", [](json& p) -> core::Result<void> {
      reset_quick_replies(p, core::lang::ui_lang());
      return {};
    });
  });

  state->on_add_label([w](const QString& typed) {
    const std::string name = label_name_input(typed.toStdString());
    if (name.empty()) return;
    // The id is made once per call and captured by the edit. The repeat key uses the name instead,
    // because each click makes a new id and two keys built from ids would not match.
    run_prefs_edit(*w, "label-add|" + name, [name, id = new_label_id()](json& p) -> core::Result<void> {
      add_label(p, name, id);
      return {};
    });
  });
  state->on_update_label([w](const QVariant& entry) {
    const QVariantMap m = entry_map(entry);
    const std::string id = u(m.value(QStringLiteral("id")).toString());
    const std::string name = label_name_input(u(m.value(QStringLiteral("name")).toString()));
    // A label keeps its old name when the field is left empty; nothing is queued.
    if (name.empty()) return;
    run_prefs_edit(*w, "label-rename|" + id + "|" + name, [id, name](json& p) -> core::Result<void> {
      rename_label(p, id, name);
      return {};
    });
  });
  state->on_update_label_colour([w](const QVariant& entry) {
    const QVariantMap m = entry_map(entry);
    const std::string id = u(m.value(QStringLiteral("id")).toString());
    const std::string colour = u(m.value(QStringLiteral("color")).toString());
    // The colour is stored as the page sent it; label_row_from_json decides at display time which
    // colour the text stands for.
    run_prefs_edit(*w, "label-colour|" + id + "|" + colour, [id, colour](json& p) -> core::Result<void> {
      recolor_label(p, id, colour);
      return {};
    });
  });
  state->on_delete_label([w](const QString& id_text) {
    const std::string id = u(id_text);
    run_prefs_edit(*w, "label-delete|" + id, [id](json& p) -> core::Result<void> {
      remove_label(p, id);
      return {};
    });
  });

  install_rule_editor_handlers(window);
  install_smart_sorting_handlers(window);

  // Each time the window comes up it shows what is stored now.
  QObject::connect(state, &ui::SettingsState::window_shownChanged, state, [w, state] {
    // The signal also comes when the window is hidden, which needs no read.
    if (!state->get_window_shown()) return;
    // With a shared opening read the general pages pass their object to apply_prefs, so only the
    // names are loaded here. The other branch reads both, as reload_settings_prefs ends with the
    // names.
    if (inbox_state(*w).opening_read_shared)
      load_signature_labels(*w);
    else
      reload_settings_prefs(*w);
    refresh_smart_status(*w);
  });
  // Rule summaries are texts of the window's language.
  QObject::connect(&window.globals().language(), &ui::Language::languageChanged, state,
                   [w] { reload_settings_prefs(*w); });
  // The names are matched to accounts by position, so a changed account list needs a new load.
  // `state` is the context object, so the connection ends with it.
  QObject::connect(&window.globals().accounts_global(), &ui::AccountsGlobal::accountsChanged, state,
                   [w] { load_signature_labels(*w); });
  // Signatures are edited on the address pages: the writing page reads
  // their names again each time it is opened.
  QObject::connect(state, &ui::SettingsState::page_indexChanged, state, [w, state] {
    if (state->get_page_index() == kWritingPage) load_signature_labels(*w);
  });
}

void install_inbox_settings(SettingsWindow& window, InboxSettingsHooks hooks) {
  install_inbox_views(window);
  install_inbox_handlers(window, std::move(hooks));
}

}  // namespace kelv::app::settings::inbox
