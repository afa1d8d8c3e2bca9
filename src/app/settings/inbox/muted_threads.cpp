#include "app/settings/inbox/muted_threads.h"

#include <algorithm>
#include <map>

#include "app/settings/inbox/prefs_lists.h"
#include "base/text/unicode.h"
#include "shim/clock.h"

namespace kelv::app::settings::inbox {

using nlohmann::json;

std::vector<std::string> normalized_thread_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& raw : ids) {
    std::string_view id = base::text::trim_unicode_space(raw);
    while (!id.empty() && id.front() == '<') id.remove_prefix(1);
    while (!id.empty() && id.back() == '>') id.remove_suffix(1);
    id = base::text::trim_unicode_space(id);
    if (!id.empty()) out.emplace_back(id);
  }
  return out;
}

void change_threads_muted(json& prefs, const std::vector<std::string>& ids, bool muted, std::int64_t now_seconds) {
  if (!prefs.is_object()) prefs = json::object();
  std::vector<std::string> list = string_items(prefs, "mutedThreads");
  json since = prefs.contains("mutedSince") && prefs["mutedSince"].is_object() ? prefs["mutedSince"] : json::object();
  // Entries stored by other views or devices may keep their angle brackets
  // or spaces: they are the same conversation as the normalised id.
  const auto same = [](const std::string& stored, const std::string& id) {
    const auto n = normalized_thread_ids({stored});
    return !n.empty() && n.front() == id;
  };
  for (const auto& id : ids) {
    const auto listed = [&](const std::string& s) { return same(s, id); };
    if (muted) {
      if (std::none_of(list.begin(), list.end(), listed)) {
        list.push_back(id);
        // A time left over from an earlier mute (lifted elsewhere without
        // its time) is not this mute's: muting again starts now.
        for (auto it = since.begin(); it != since.end();) {
          if (same(it.key(), id)) it = since.erase(it);
          else ++it;
        }
      }
      bool timed = false;
      for (auto it = since.begin(); it != since.end(); ++it) timed = timed || same(it.key(), id);
      if (!timed) since[id] = now_seconds;
    } else {
      std::erase_if(list, listed);
      for (auto it = since.begin(); it != since.end();) {
        if (same(it.key(), id)) it = since.erase(it);
        else ++it;
      }
    }
  }
  prefs["mutedThreads"] = list;
  prefs["mutedSince"] = std::move(since);
}

std::vector<MutedGroup> muted_groups(const json& prefs) {
  // std::optional orders "none" before every value, and values as numbers.
  std::map<std::optional<std::int64_t>, std::vector<std::string>> groups;
  const json empty = json::object();
  const json& since = prefs.is_object() && prefs.contains("mutedSince") && prefs["mutedSince"].is_object()
                          ? prefs["mutedSince"]
                          : empty;
  for (const auto& id : string_items(prefs, "mutedThreads")) {
    std::optional<std::int64_t> at;
    if (auto entry = muted_since_entry(since, id); entry && entry->second.is_number_integer()) {
      const json& v = entry->second;
      at = v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
               ? std::optional<std::int64_t>()
               : std::optional<std::int64_t>(v.get<std::int64_t>());
    }
    groups[at].push_back(id);
  }
  std::vector<MutedGroup> out;
  for (auto& [at, ids] : groups) out.push_back(MutedGroup{at, std::move(ids)});
  return out;
}

void set_threads_muted(std::vector<std::string> ids, bool muted, common::PrefsDone done) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       shim::clock().wall_now().time_since_epoch())
                       .count();
  // A conversation may be muted on this device only: unmuted here, it
  // leaves that part too.
  common::queue_joined_prefs_edit(
      [ids = normalized_thread_ids(ids), muted, now](json& p) -> core::Result<void> {
        change_threads_muted(p, ids, muted, now);
        return {};
      },
      std::move(done));
}

}  // namespace kelv::app::settings::inbox
