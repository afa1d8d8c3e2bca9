/*
 * Reads the preference into a mode and runs the mark accordingly, using a round counter to
 * invalidate a delayed one.
 */
#include "app/reader/read_marking.h"

#include <string>
#include <utility>

#include "app/runtime/ui_timer.h"

namespace kelv::app::reader {

MarkReadMode mark_read_mode(const std::optional<nlohmann::json>& prefs) {
  if (!prefs || !prefs->is_object()) return MarkReadMode::Open;
  auto it = prefs->find("markAsRead");
  if (it == prefs->end() || !it->is_string()) return MarkReadMode::Open;
  const auto& v = it->get_ref<const std::string&>();
  if (v == "never") return MarkReadMode::Never;
  if (v == "delay") return MarkReadMode::Delay;
  return MarkReadMode::Open;
}

void ReadMarker::opened(MarkReadMode mode, std::function<void()> mark) {
  // Advanced before the switch, so even Never drops a waiting mark.
  const auto mine = ++*round_;
  switch (mode) {
    case MarkReadMode::Never:
      return;
    case MarkReadMode::Open:
      mark();
      return;
    case MarkReadMode::Delay:
      // The shared counter outlives the marker. If round 1 waits and a cancel makes it 2, the
      // timer finds 2 and does nothing.
      runtime::ui_call_after(kMarkReadDelay, [round = round_, mine, mark = std::move(mark)] {
        if (*round == mine) mark();
      });
      return;
  }
}

}  // namespace kelv::app::reader
