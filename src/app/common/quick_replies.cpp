/*
 * Keeps the list of quick replies for the whole process and falls back to built-in texts by
 * language while no list is set. Stored preferences are read separately: stored_quick_replies()
 * only returns what it finds, and a caller has to pass that to set_quick_reply_texts() for it to
 * take effect. One mutex guards both the list and its listener.
 */
#include "app/common/quick_replies.h"

#include <functional>
#include <mutex>

#include "app/helpers/collectors.h"
#include "base/text/unicode.h"
#include "core/state/app_state.h"
#include "core/storage/features/local_prefs.h"

namespace kelv::app::common {

namespace {

struct SharedList {
  std::mutex mutex;
  // No value means the language defaults apply; an empty list is a value of its own and offers no
  // replies.
  std::optional<std::vector<std::string>> texts;
  std::function<void()> changed;
};

SharedList& shared() {
  static SharedList list;
  return list;
}

}  // namespace

std::vector<std::string> default_quick_replies(int language) {
  switch (language) {
    case 1: return {"Got it, thanks.", "Got it, I'll take a look and get back to you.", "Read, thanks!"};
    case 2:
      return {"Erhalten, danke.", "Erhalten, ich sehe es mir an und melde mich bei Ihnen.", "Gelesen, danke!"};
    default:
      return {"Bien re\u00e7u, merci.", "Bien re\u00e7u, je regarde et je reviens vers vous.", "Lu, merci !"};
  }
}

std::optional<std::vector<std::string>> quick_replies_in(const nlohmann::json& prefs) {
  if (!prefs.is_object()) return std::nullopt;
  const auto it = prefs.find("quickReplies");
  if (it == prefs.end() || !it->is_array()) return std::nullopt;
  return helpers::json_string_items(*it);
}

std::optional<std::vector<std::string>> stored_quick_replies(const shim::AppHandle& handle) {
  auto db = core::state::opened_database_of(handle);
  if (!db) return std::nullopt;
  auto prefs = core::storage::load_local_prefs(*db);
  if (!prefs) return std::nullopt;
  const auto& stored = *prefs;
  if (!stored) return std::nullopt;
  return quick_replies_in(*stored);
}

void set_quick_reply_texts(std::optional<std::vector<std::string>> texts) {
  if (texts) {
    std::vector<std::string> kept;
    for (const auto& t : *texts) {
      const auto trimmed = base::text::trim_unicode_space(t);
      // {" Ok ", "  "} becomes {"Ok"}. A list of blanks only becomes an empty list, not none, so
      // the defaults do not come back.
      if (!trimmed.empty()) kept.emplace_back(trimmed);
    }
    texts = std::move(kept);
  }
  auto& list = shared();
  std::function<void()> changed;
  {
    const std::lock_guard lock(list.mutex);
    list.texts = std::move(texts);
    // Copied so the call below needs no lock; a listener replaced in the meantime may still be
    // called once more.
    changed = list.changed;
  }
  // Told outside the lock: the listener reads the list again.
  if (changed) changed();
}

void on_quick_reply_texts_changed(std::function<void()> listener) {
  auto& list = shared();
  const std::lock_guard lock(list.mutex);
  list.changed = std::move(listener);
}

std::vector<std::string> quick_reply_texts(int language) {
  {
    auto& list = shared();
    const std::lock_guard lock(list.mutex);
    // Returns a copy made under the lock, so a later change of the list does not touch what the
    // caller holds.
    if (list.texts) return *list.texts;
  }
  return default_quick_replies(language);
}

}  // namespace kelv::app::common
