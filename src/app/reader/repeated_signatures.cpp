// Which signatures of a conversation fold: a sender's signature block that
// comes again in a later message is folded on the earlier ones, so that a
// conversation shows each signature once, under its latest message.
#include <set>
#include <string>

#include "app/reader/reader_entries.h"
#include "shim/fatal.h"

namespace kelv::app::reader {

std::vector<RepeatFlagChange> ReaderRenderState::collect_repeat_flag_changes() const {
  std::vector<RepeatFlagChange> changes;
  std::set<std::string> keys;
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const auto& e = entries_[i];
    if (!e.shown_expanded() || !e.signature_block) continue;
    auto key = text_words_normalised(*e.signature_block);
    if (key.empty()) continue;
    const bool repeated = !keys.insert(std::move(key)).second;
    // A fold the user chose stays; the entry's block still counts for the
    // earlier ones.
    if (e.signature_fold_chosen || e.signature_shown == !repeated) continue;
    changes.push_back({i, repeated});
  }
  return changes;
}

std::optional<RenderView> ReaderRenderState::set_repeat_flag(std::size_t index, bool repeated) {
  if (index >= entries_.size()) shim::fatal("index hors limites : entrée du lecteur");
  auto& e = entries_[index];
  e.signature_shown = !repeated;
  if (!e.render_worker) return std::nullopt;
  return e.render_worker;
}

}  // namespace kelv::app::reader
