/*
 * Drives the similar-messages panel from the reader's callbacks and connects it to the core's
 * search, model download and label writes. Opening takes a snapshot of the message and the labels,
 * a background search answers, and the rows are then redrawn from `state_` after each change to
 * it. Two guards meet a late answer: the shared `alive_` flag tells whether the panel object still
 * exists, and `generation_` whether the answer is still wanted. The class reaches background work
 * only through the functions of its environment; `core_similar_environment` fills in those that
 * need the core.
 */
#include "app/reply/similar_panel.h"

#include <algorithm>
#include <utility>

#include <QColor>
#include <QString>

#include "app/texts/date_texts.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "core/commands/messages/similar_messages.h"
#include "core/commands/smart/model_download.h"
#include "core/commands/smart/smart_commands.h"
#include "core/search/model.h"
#include "core/state/app_state.h"
#include "core/storage/search/search_semantic.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::reply {

namespace {

// 0 and any number outside 1 and 2 give French, so an unknown setting still has texts.
texts::Lang lang_of(int language) {
  return language == 1 ? texts::Lang::En : language == 2 ? texts::Lang::De : texts::Lang::Fr;
}

// A colour text "#RRGGBB"; anything else the labels' default blue.
QColor chip_color(const std::string& text) {
  // QColor also accepts names such as "red" and forms such as "#RGB", hence the extra tests on
  // length and first character. The length is tested first, so `text[0]` is not read from an empty
  // text.
  QColor c(QString::fromStdString(text));
  return c.isValid() && text.size() == 7 && text[0] == '#' ? c : QColor(0x25, 0x63, 0xeb);
}

}  // namespace

SimilarPanel::SimilarPanel(ui::Reader& reader, SimilarPanelEnvironment env) : reader_(reader), env_(std::move(env)) {}

// Continuations still pending hold their own copy of the flag and read it before they touch
// `this`. The flag is a plain bool, so this must run on the user-interface thread, where those
// continuations run too.
SimilarPanel::~SimilarPanel() { *alive_ = false; }

void SimilarPanel::install() {
  // Every callback acts only on the interface's thread and only while
  // these handlers live (a task still running keeps the flag after they
  // went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  reader_.on_close_similar_panel(guarded([this] { close_similar_panel(); }));
  reader_.on_turn_on_smart_sorting(guarded([this] { enable_smart_sorting_for_similar(); }));
  reader_.on_choose_similar_label(guarded([this](int index) { choose_similar_label(index); }));
  reader_.on_toggle_similar_row(guarded([this](int index) { toggle_row(index); }));
  reader_.on_show_more_similar(guarded([this] { more(); }));
  reader_.on_label_similar_emails(guarded([this] { apply_similar_label(); }));
}

void SimilarPanel::set_phase(ui::SimilarPhase phase) { reader_.set_similar_panel_state(phase); }

// Without an open message nothing changes, not even a panel already open. Otherwise everything
// kept for the previous message is replaced before the new search starts.
void SimilarPanel::open_similar_panel() {
  auto source = env_.open_message ? env_.open_message() : std::nullopt;
  if (!source) return;
  source_ = std::move(source);
  // The chips are built from this copy in the same order, so a chip's index is also an index into
  // `labels_` until the next opening.
  labels_ = env_.labels ? env_.labels() : std::vector<SimilarLabel>{};
  label_index_ = labels_.empty() ? -1 : 0;
  // Forgets ticks and offered keys as well as candidates; otherwise a row unticked for the last
  // message would stay unticked for this one. With no labels the filter stays empty, which lets
  // every candidate through.
  state_ = SimilarPanelState{};
  if (label_index_ >= 0) state_.label_filter = labels_[0].id;
  limit_ = kSimilarPage;
  unanalysed_ = 0;

  std::vector<ui::LabelOption> options;
  for (const auto& l : labels_) options.push_back(ui::LabelOption{q(l.name), chip_color(l.color)});
  // The cast is unchecked: the model behind this property must have been created as a `RowModel`
  // of `LabelOption`.
  static_cast<ui::RowModel<ui::LabelOption>*>(reader_.get_similar_label_options())->set_rows(std::move(options));
  reader_.set_similar_selected_index(label_index_);
  // The state has just been reset, so this empties the old rows and counts before the panel
  // becomes visible.
  refresh_similar_panel();
  reader_.set_similar_panel_open(true);
  start_similar_search();
}

void SimilarPanel::close_similar_panel() {
  // Pending answers belong to a panel that is gone.
  ++generation_;
  reader_.set_similar_panel_open(false);
  if (env_.focus_main_view) env_.focus_main_view();
}

// Used for the first search, for a longer one and for the retry after smart sorting is turned on.
// The rows already shown stay in place until the answer arrives.
void SimilarPanel::start_similar_search() {
  if (!source_ || !env_.search) return;
  // Each start makes earlier searches stale. If two requests run as generations 4 and 5, the
  // answer to 4 is dropped even when it arrives last.
  const auto generation = ++generation_;
  set_phase(ui::SimilarPhase::Searching);
  auto alive = alive_;
  env_.search(*source_, limit_, [this, alive, generation](core::Result<SimilarSearchAnswer> answer) {
    // The flag has to be read first: the generation is a member, and reading it through `this` is
    // only valid while the panel lives.
    if (*alive) apply_similar_result(generation, std::move(answer));
  });
}

void SimilarPanel::apply_similar_result(std::uint64_t generation, core::Result<SimilarSearchAnswer> answer) {
  if (generation != generation_) return;
  if (!answer) {
    log::get("reader")->warn("mails semblables : {}", answer.error().text());
    // The core's own error for a search without smart sorting, as it
    // makes it; any other text is a failure of the search.
    const bool smart_off = answer.error().text() == "similar:smart_off";
    set_phase(smart_off ? ui::SimilarPhase::SmartOff : ui::SimilarPhase::Failed);
    // An error leaves `state_` alone, so the candidates and ticks of the last good answer survive.
    return;
  }
  unanalysed_ = answer->unanalysed;
  // A message is suggested for each label it does not carry yet, unless the
  // user said before that it does not belong there.
  for (auto& c : answer->candidates) {
    // Worked out for all labels and not just the chosen one, so that choosing another chip can
    // filter the same candidates without a new search.
    c.suggested_labels.clear();
    for (const auto& l : labels_) {
      const bool has = std::find(c.labels.begin(), c.labels.end(), l.id) != c.labels.end();
      const bool declined = std::find(c.declined_labels.begin(), c.declined_labels.end(), l.id) != c.declined_labels.end();
      if (!has && !declined) c.suggested_labels.push_back(l.id);
    }
  }
  // Has to follow the loop above: storing filters on `suggested_labels` to decide which messages
  // to tick, and with those lists empty a chosen label would match nothing.
  store_similar_results(state_, std::move(answer->candidates), answer->threshold);
  set_phase(ui::SimilarPhase::Results);
  refresh_similar_panel();
}

// Rebuilds all the rows from `state_` without changing it. `list` holds pointers into
// `state_.candidates`, so the candidates must not be replaced while it is in use.
void SimilarPanel::refresh_similar_panel() {
  const auto list = label_candidates(state_);
  const int lang = env_.language ? env_.language() : 0;
  const auto rows = candidate_rows(list, state_.checked, split_position(list, state_.threshold),
                                   env_.account_email_by_id ? env_.account_email_by_id : std::function<std::string(const std::string&)>{});
  std::vector<ui::SimilarRow> out;
  int ticked = 0;
  for (const auto& r : rows) {
    ui::SimilarRow row;
    row.account_label = q(r.account_text);
    row.similarity_text = q(texts::similarity_text(lang_of(lang), std::to_string(r.score_percent)));
    row.subject = q(r.subject);
    row.date_text = q(texts::format_day_time(r.received, static_cast<std::uint8_t>(lang)));
    row.sender = q(r.sender);
    row.has_attachments = r.flag != 0;
    row.checked = r.checked;
    row.first_less_similar = r.first_below;
    // Counts ticks among the rows shown, not the size of `checked`, which may still hold keys of
    // messages that a newer answer no longer contains.
    if (r.checked) ++ticked;
    out.push_back(std::move(row));
  }
  static_cast<ui::RowModel<ui::SimilarRow>*>(reader_.get_similar_rows())->set_rows(std::move(out));
  reader_.set_similar_checked_count(ticked);
  // Compares the whole answer, before the label filter, with the limit asked for. 25 candidates at
  // limit 25 mean there may be more, even if the label shows only 3 of them; 18 mean the search is
  // exhausted.
  reader_.set_similar_has_more(state_.candidates.size() >= limit_);
  // The 64-bit count is clamped before it is narrowed to int: 3,000,000,000 becomes 1,000,000,000
  // and a negative count becomes 0.
  reader_.set_unanalysed_count(static_cast<int>(std::clamp<std::int64_t>(unanalysed_, 0, 1'000'000'000)));
}

void SimilarPanel::choose_similar_label(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= labels_.size()) return;
  label_index_ = index;
  reader_.set_similar_selected_index(index);
  // Replaces the ticks with the automatic ones for the new label, so ticks made by hand under the
  // previous label are lost.
  reply::set_similar_label_filter(state_, labels_[static_cast<std::size_t>(index)].id);
  refresh_similar_panel();
}

void SimilarPanel::toggle_row(int index) {
  // A negative index would turn into a huge one in the cast; the upper bound is checked by
  // `toggle_similar_result`.
  if (index < 0) return;
  toggle_similar_result(state_, static_cast<std::size_t>(index));
  refresh_similar_panel();
}

void SimilarPanel::more() {
  if (!source_) return;
  // Asks again for the whole list at a larger limit, 25 then 50, instead of for the next page. The
  // ticks and offered keys in `state_` carry over, so rows the user has already decided on keep
  // their state.
  limit_ += kSimilarPage;
  start_similar_search();
}

void SimilarPanel::apply_similar_label() {
  if (label_index_ < 0 || static_cast<std::size_t>(label_index_) >= labels_.size() || !state_.label_filter) return;
  const auto& label = labels_[static_cast<std::size_t>(label_index_)];
  const auto list = label_candidates(state_);
  // With threshold 0.5, a ticked 0.8 goes to `kept`, an unticked 0.6 to `left_out`, and an
  // unticked 0.3 to neither. The request goes out even with nothing ticked, since `left_out` may
  // still hold messages.
  SimilarLabelRequest request{label.id, label.name, checked_candidate_targets(list, state_.checked),
                              rejected_candidate_targets(list, state_.checked, state_.threshold, state_.label_filter)};
  request.count = static_cast<std::uint32_t>(request.kept.size());
  close_similar_panel();
  if (!env_.label_similar_messages) return;
  auto alive = alive_;
  env_.label_similar_messages(std::move(request), [this, alive](SimilarLabelOutcome outcome) {
    // Checks only the flag: closing the panel above has already moved the generation on, and the
    // outcome must be reported all the same.
    if (*alive && env_.apply_similar_labels) env_.apply_similar_labels(outcome);
  });
}

void SimilarPanel::enable_smart_sorting_for_similar() {
  if (!env_.enable_smart_sorting) return;
  set_phase(ui::SimilarPhase::TurningOn);
  // Read without being advanced, so closing the panel or starting another search meanwhile cancels
  // the follow-up search below. The download itself is not stopped.
  const auto generation = generation_;
  auto alive = alive_;
  env_.enable_smart_sorting([this, alive, generation](core::Result<void> outcome) {
    if (!*alive || generation != generation_) return;
    if (!outcome) {
      log::get("reader")->warn("classement intelligent : {}", outcome.error().text());
      set_phase(ui::SimilarPhase::Failed);
      return;
    }
    start_similar_search();
  });
}

// ---- The core ----

namespace {

// `suggested_labels` stays empty here, because it depends on the user's labels, which the panel
// adds when it takes the answer.
std::vector<SimilarCandidate> candidates_of(const std::vector<core::commands::analysis::SimilarItem>& items) {
  std::vector<SimilarCandidate> out;
  for (const auto& it : items) {
    SimilarCandidate c;
    c.received = it.received_at;
    c.account = it.account_id;
    c.folder = it.folder;
    c.labels = it.labels;
    c.declined_labels = it.labels_off;
    c.sender_name = it.from_name;
    c.sender_address = it.from_addr;
    c.subject = it.subject;
    c.uid = it.uid;
    c.score = it.score;
    c.flag = it.has_attachments ? 1 : 0;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

void similar_search_task(SimilarSearchJob search, std::function<void(core::Result<SimilarSearchAnswer>)> done) {
  shim::spawn_detached([search = std::move(search), done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
    // The search gets a task of its own so that an exception or a cancellation comes back as a
    // join error instead of ending this coroutine before it has answered.
    auto task = shim::spawn(std::move(search));
    auto join = task.join();
    auto joined = co_await std::move(join);
    // Two layers of result: the outer one tells whether the task finished, the inner one whether
    // the search succeeded. Only an outer failure needs an error made here.
    core::Result<SimilarSearchAnswer> answer =
        joined ? std::move(*joined)
               : core::Result<SimilarSearchAnswer>(std::unexpected(core::task_error(task.id(), joined.error())));
    runtime::post_to_ui([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
  });
}

// Fills in only the three background functions. The caller adds the rest; the panel tests each for
// emptiness before calling it.
SimilarPanelEnvironment core_similar_environment(shim::AppHandle handle) {
  SimilarPanelEnvironment env;
  env.search = [handle](SimilarSource source, std::size_t limit,
                        std::function<void(core::Result<SimilarSearchAnswer>)> done) {
    similar_search_task(
        [handle, source = std::move(source), limit]() -> boost::asio::awaitable<core::Result<SimilarSearchAnswer>> {
          auto& state = core::state::app_state(handle);
          // The stored message vectors come from the local model; the open
          // message's, when it has none yet, must come from the same one.
          core::collections::EmbedText embed = [](std::string_view text) -> std::optional<std::vector<float>> {
            auto model = core::search::load_local_model();
            if (!model) return std::nullopt;
            return core::search::embed_text(*model, text);
          };
          auto items = co_await core::commands::messages::similar_messages_search(
              state, source.account_id, source.folder, source.uid, limit, std::nullopt, std::move(embed));
          if (!items) co_return std::unexpected(std::move(items.error()));
          SimilarSearchAnswer answer;
          answer.threshold = kSimilarThreshold;
          answer.candidates = candidates_of(*items);
          // The count is optional: without a database or a count it stays 0 and the candidates are
          // still delivered.
          if (auto db = core::state::database_handle(state)) {
            if (auto counts = core::storage::sem_progress_counts(**db)) answer.unanalysed = counts->pending;
          }
          co_return answer;
        },
        std::move(done));
  };
  env.enable_smart_sorting = [handle](std::function<void(core::Result<void>)> done) {
    shim::spawn_detached([handle, done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
      auto& state = core::state::app_state(handle);
      auto outcome = co_await core::commands::smart::download_category_model(handle, state, true);
      // Runs only after a successful download; otherwise the download's error is what reaches
      // `done`.
      if (outcome) outcome = co_await core::commands::smart::recompute_categories(handle, state);
      runtime::post_to_ui([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    });
  };
  env.label_similar_messages = [handle](SimilarLabelRequest request, std::function<void(SimilarLabelOutcome)> done) {
    auto job = [handle, request = std::move(request)]() {
      auto& state = core::state::app_state(handle);
      SimilarLabelOutcome outcome;
      outcome.label_name = request.label_name;
      outcome.count = request.count;
      // One failure does not stop the rest. With 5 messages kept and one write failing, `labelled`
      // is 4, `failures` 1 and `count` still 5.
      for (const auto& [account, folder, uid] : request.kept) {
        if (core::commands::smart::set_email_labels(state, account, folder, uid, request.label_id, true))
          ++outcome.labelled;
        else
          ++outcome.failures;
      }
      // A good match left unticked is marked as not carrying the label; a
      // failure there changes nothing the user asked for.
      for (const auto& [account, folder, uid] : request.left_out)
        (void)core::commands::smart::set_email_labels(state, account, folder, uid, request.label_id, false);
      return outcome;
    };
    shim::spawn_detached([job = std::move(job), done = std::move(done)]() mutable -> boost::asio::awaitable<void> {
      // The label writes are plain synchronous calls, so they run as a blocking job while this
      // coroutine waits.
      auto blocking = shim::spawn_blocking(std::move(job));
      auto outcome = co_await blocking.join();
      SimilarLabelOutcome result;
      // If the job ended abnormally its tallies are lost; one failure is reported in their place,
      // with an empty label name and a count of 0.
      if (outcome) result = std::move(*outcome);
      else result.failures = 1;
      runtime::post_to_ui([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
  };
  return env;
}

}  // namespace kelv::app::reply
