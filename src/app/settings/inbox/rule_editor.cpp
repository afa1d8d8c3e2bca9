#include "app/settings/inbox/rule_editor.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <optional>

#include "app/helpers/error_display.h"
#include "app/runtime/ui_post.h"
#include "app/settings/inbox/inbox_settings.h"
#include "app/settings/inbox/model_rows.h"
#include "app/common/prefs_edit_queue.h"
#include "app/settings/inbox/prefs_lists.h"
#include "app/settings/inbox/rule_draft.h"
#include "app/settings/settings_window.h"
#include "app/ui/globals.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "core/commands/rules/category_rules.h"
#include "core/records/codec.h"
#include "core/records/outcomes.h"
#include "core/state/offline_registry.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::settings::inbox {

namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds kPreviewWait{300};
constexpr std::size_t kShownSamples = 3;

// Every preview request takes the next number; only the answer carrying
// the number still current is shown.
std::atomic<std::uint64_t> preview_generation{0};

class RuleEditorState : public QObject {
 public:
  explicit RuleEditorState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("kelv_rule_editor")); }
  json rules = json::array();
  std::optional<RuleDraft> draft;
  ui::RowModel<ui::RuleConditionItem>* conditions = nullptr;
  ui::RowModel<ui::TextLine>* samples = nullptr;
};

RuleEditorState& editor(SettingsWindow& window) {
  ui::SettingsState& state = window.state();
  if (auto* s = state.findChild<QObject*>(QStringLiteral("kelv_rule_editor"), Qt::FindDirectChildrenOnly))
    return *static_cast<RuleEditorState*>(s);
  auto* s = new RuleEditorState(&state);
  s->conditions = new ui::RowModel<ui::RuleConditionItem>(&state);
  s->samples = new ui::RowModel<ui::TextLine>(&state);
  state.set_rule_conditions(s->conditions);
  state.set_rule_rows(s->samples);
  state.set_rule_rows_count(-1);
  return *s;
}

void reset_preview(SettingsWindow& window) {
  editor(window).samples->set_rows({});
  window.state().set_rule_rows_count(-1);
}

// Counts, off the user-interface thread, the cached mail the rule catches
// and hands the count and the first samples to the editor, unless a newer
// version of the rule has been asked for meanwhile.
void test_rule(QPointer<SettingsWindow> guard, std::uint64_t mine, const json& rule) {
  if (preview_generation.load() != mine) return;
  auto read = core::records::read_json_value<core::records::Rule>(rule);
  if (!read) return;
  auto db = common::prefs_database();
  if (!db) return;
  auto preview = core::commands::rules::category_rule_preview(**db, *read);
  if (!preview) {
    kelv::log::get("settings")->warn("aperçu de la règle : {}", preview.error().text());
    return;
  }
  const json report = core::records::rule_preview_to_json(*preview);
  const std::int32_t count = std::max<std::int32_t>(0, core::records::preview_count_of(report));
  std::vector<ui::TextLine> lines;
  for (const auto& [sender, subject] : core::records::preview_samples_of(report)) {
    if (lines.size() == kShownSamples) break;
    lines.push_back(ui::TextLine{QString::fromStdString(sender + " \u2014 " + subject)});
  }
  runtime::post_to_ui([guard, mine, count, lines = std::move(lines)]() mutable {
    if (!guard || preview_generation.load() != mine) return;
    editor(*guard).samples->set_rows(std::move(lines));
    guard->state().set_rule_rows_count(count);
  });
}

// Starts the count of what the draft catches. The request goes to the
// background runtime at once with its own copy of the rule and its number,
// waits until 300 ms after this change, and counts only when no newer
// change came meanwhile: typing yields one count, for the last state of the
// rule. An incomplete draft is not counted, and its last count goes.
void test_rule_draft(SettingsWindow& window) {
  const std::uint64_t mine = ++preview_generation;
  RuleEditorState& ed = editor(window);
  if (!ed.draft || !draft_complete(*ed.draft)) {
    reset_preview(window);
    return;
  }
  // The deadline is read here, not when the task first runs, so that the
  // wait is measured from the change itself.
  const auto due = shim::clock().now() + kPreviewWait;
  QPointer<SettingsWindow> guard(&window);
  shim::spawn_detached([guard, mine, due, rule = rule_from_draft(*ed.draft)]() -> boost::asio::awaitable<void> {
    co_await shim::clock().sleep_for(due - shim::clock().now());
    if (preview_generation.load() != mine) co_return;
    (void)shim::spawn_blocking([guard, mine, rule] { test_rule(guard, mine, rule); });
  });
}

// Brings the editor in line with the draft; `rows` rebuilds the condition rows too (a value
// being typed keeps its row, so the field keeps its focus and caret).
void refresh_rule_editor(SettingsWindow& window, bool rows = true) {
  RuleEditorState& ed = editor(window);
  ui::SettingsState& state = window.state();
  state.set_rule_editor_open(ed.draft.has_value());
  if (ed.draft) {
    state.set_rule_match_any(ed.draft->any ? 1 : 0);
    state.set_rule_category_index(category_index(ed.draft->category));
    if (rows) {
      std::vector<ui::RuleConditionItem> items;
      for (const auto& row : helpers::condition_rows(ed.draft->conditions))
        items.push_back(ui::RuleConditionItem{row.field, QString::fromStdString(row.value)});
      replace_rows(*ed.conditions, std::move(items));
    }
    state.set_rule_complete(draft_complete(*ed.draft));
  } else {
    ed.conditions->set_rows({});
    state.set_rule_complete(false);
  }
  test_rule_draft(window);
}

// Stores `rules` as the whole list and sorts the cached mail again by it:
// the notice says how many messages changed category, or why the sorting
// failed (the rules are stored either way).
void save_rules(SettingsWindow& window, std::string repeat_key, json rules) {
  run_prefs_edit(
      window, std::move(repeat_key),
      [rules](json& p) -> core::Result<void> {
        p["categoryRules"] = rules;
        return {};
      },
      [](core::storage::CacheDb& db) -> std::optional<SettingsNotice> {
        const auto stored = core::commands::rules::load_category_rules(db);
        core::state::flag_categories_dirty();
        auto applied = core::commands::rules::category_rules_apply(db, stored);
        if (!applied) {
          kelv::log::get("settings")->warn("règles non appliquées : {}", applied.error().text());
          return SettingsNotice{1, QString::fromStdString(helpers::error_display_text(applied.error())), QString(), 0};
        }
        return SettingsNotice{3, QString(), QString(), static_cast<int>(*applied)};
      });
}

// The draft, when it is complete, in place of the rule with its id (or
// after the others), and the editor closed.
void save_rule_draft(SettingsWindow& window) {
  RuleEditorState& ed = editor(window);
  if (!ed.draft || !draft_complete(*ed.draft)) return;
  json rules = rules_with(ed.rules, rule_from_draft(*ed.draft));
  ed.draft.reset();
  refresh_rule_editor(window);
  // The key is made before the rules move into the call: in the call's own
  // arguments the move may come first, leaving every save the same key.
  std::string key = "rules-save|" + rules.dump();
  save_rules(window, std::move(key), std::move(rules));
}

template <class F>
void with_draft(SettingsWindow& window, F change, bool rows = true) {
  RuleEditorState& ed = editor(window);
  if (!ed.draft) return;
  change(*ed.draft);
  refresh_rule_editor(window, rows);
}

}  // namespace

void set_rules_backing(SettingsWindow& window, const json& rules) {
  editor(window).rules = rules.is_array() ? rules : json::array();
}

void install_rule_editor_handlers(SettingsWindow& window) {
  ui::SettingsState* state = &window.state();
  SettingsWindow* w = &window;
  (void)editor(window);

  state->on_new_rule([w] {
    editor(*w).draft = new_rule_draft(new_label_id());
    refresh_rule_editor(*w);
  });
  // The rows name their rules by the keys of rule_row_keys.
  state->on_edit_rule([w](const QString& key) {
    RuleEditorState& ed = editor(*w);
    if (auto at = rule_index_of_key(ed.rules, key.toStdString())) {
      ed.draft = load_rule_draft(ed.rules[*at]);
      refresh_rule_editor(*w);
    }
  });
  state->on_delete_category_rule([w](const QString& key) {
    const std::string k = key.toStdString();
    RuleEditorState& ed = editor(*w);
    if (auto at = rule_index_of_key(ed.rules, k))
      save_rules(*w, "rule-delete|" + k, rules_without_index(ed.rules, *at));
  });
  state->on_add_rule_condition([w] { with_draft(*w, [](RuleDraft& d) { add_rule_condition(d); }); });
  state->on_remove_rule_condition(
      [w](int index) { with_draft(*w, [index](RuleDraft& d) { remove_rule_condition(d, index); }); });
  state->on_rule_field_chosen([w](int index, int field) {
    with_draft(*w, [index, field](RuleDraft& d) { set_rule_condition_field(d, index, field); });
  });
  state->on_rule_condition_edited([w](int index, const QString& value) {
    with_draft(*w, [index, v = value.toStdString()](RuleDraft& d) { set_rule_condition_value(d, index, v); }, false);
  });
  state->on_rule_match_chosen([w](int choice) { with_draft(*w, [choice](RuleDraft& d) { d.any = choice != 0; }); });
  state->on_rule_category_chosen([w](int index) {
    with_draft(*w, [index](RuleDraft& d) { d.category = std::string(category_name(index)); });
  });
  state->on_save_rule([w] { save_rule_draft(*w); });
  state->on_close_rule_editor([w] {
    editor(*w).draft.reset();
    refresh_rule_editor(*w);
  });
}

}  // namespace kelv::app::settings::inbox
