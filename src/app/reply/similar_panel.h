// The similar-messages panel over the reader, on the user-interface thread:
// opening it for the open message, the search in the background (an answer
// taken only while its generation is current), the label chips, ticking,
// asking for more, turning smart sorting on, and labelling the ticked
// messages (the unticked good matches marked as not carrying the label).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/reply/similar_suggestions.h"
#include "app/ui/enums.h"
#include "base/error.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Reader;
}

namespace kelv::app::reply {

// The message the panel belongs to.
struct SimilarSource {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
};

// A label of the user's offered on a chip.
struct SimilarLabel {
  std::string id;
  std::string name;
  std::string color;  // "#RRGGBB"
};

struct SimilarSearchAnswer {
  std::vector<SimilarCandidate> candidates;
  float threshold = 0;
  // Cached messages not analysed yet: they show up in a later search.
  std::int64_t unanalysed = 0;
};

// What the labelling writes: the label on every kept message, and "off" on
// the good matches the user unticked, so that they are not suggested again.
struct SimilarLabelRequest {
  std::string label_id;
  std::string label_name;
  std::vector<CandidateTarget> kept;
  std::vector<CandidateTarget> left_out;
  // The count the toast reports: the rows ticked in the panel.
  std::uint32_t count = 0;
};

struct SimilarLabelOutcome {
  std::uint32_t failures = 0;
  std::uint32_t labelled = 0;
  std::uint32_t count = 0;  // as the request gave it
  std::string label_name;
};

// The score from which a similar message counts as a good match (ticked by
// default, above the "less similar" line).
inline constexpr float kSimilarThreshold = 0.5f;
inline constexpr std::size_t kSimilarPage = 25;

struct SimilarPanelEnvironment {
  // The message the reader shows; none when nothing is open.
  std::function<std::optional<SimilarSource>()> open_message;
  // The user's labels, in the list's order.
  std::function<std::vector<SimilarLabel>()> labels;
  // The address of an account by its id; empty when unknown.
  std::function<std::string(const std::string&)> account_email_by_id;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // Background work; each calls its continuation on the user-interface
  // thread.
  std::function<void(SimilarSource, std::size_t limit, std::function<void(core::Result<SimilarSearchAnswer>)>)> search;
  std::function<void(std::function<void(core::Result<void>)>)> enable_smart_sorting;
  std::function<void(SimilarLabelRequest, std::function<void(SimilarLabelOutcome)>)> label_similar_messages;
  // The outcome shown as a toast ("similar-done" with the count and the
  // label, or "label-failed"), and the list reloaded so the labels show.
  std::function<void(const SimilarLabelOutcome&)> apply_similar_labels;
  // Gives the keyboard back to the main view once the panel is gone.
  std::function<void()> focus_main_view;
};

class SimilarPanel {
 public:
  SimilarPanel(ui::Reader& reader, SimilarPanelEnvironment env);
  ~SimilarPanel();
  SimilarPanel(const SimilarPanel&) = delete;
  SimilarPanel& operator=(const SimilarPanel&) = delete;

  // The six callbacks of the panel on the Reader global.
  void install();

  void open_similar_panel();
  void close_similar_panel();
  void choose_similar_label(int index);
  void toggle_row(int index);
  void more();
  void apply_similar_label();
  void enable_smart_sorting_for_similar();

  const SimilarPanelState& suggestions() const { return state_; }
  std::size_t limit() const { return limit_; }
  std::uint64_t generation() const { return generation_; }

 private:
  void start_similar_search();
  void apply_similar_result(std::uint64_t generation, core::Result<SimilarSearchAnswer> answer);
  void refresh_similar_panel();
  void set_phase(ui::SimilarPhase phase);

  ui::Reader& reader_;
  SimilarPanelEnvironment env_;
  std::optional<SimilarSource> source_;
  std::vector<SimilarLabel> labels_;
  int label_index_ = -1;
  SimilarPanelState state_;
  std::size_t limit_ = kSimilarPage;
  std::uint64_t generation_ = 0;
  std::int64_t unanalysed_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The background work against the core: the search (with the count of
// messages not analysed yet), switching smart sorting on (the model
// downloaded, the categories computed), and the label writes.
SimilarPanelEnvironment core_similar_environment(shim::AppHandle handle);

// Runs one similar-messages search as a task of its own and hands its
// outcome to `done` on the user-interface thread. A search that ends
// abnormally (it threw, or its task was cancelled) still answers, with an
// error naming the task, so the panel never waits for an answer that cannot
// come.
using SimilarSearchJob = std::function<boost::asio::awaitable<core::Result<SimilarSearchAnswer>>()>;
void similar_search_task(SimilarSearchJob search, std::function<void(core::Result<SimilarSearchAnswer>)> done);

}  // namespace kelv::app::reply
