/*
 * Writes rule previews and conversation pages as JSON, reads preview and smart-sorting reports
 * back from JSON, and builds the pages themselves. The readers accept a report of another shape: a
 * missing or mistyped member gives zero, an empty text or list, or false. add_thread_copy folds
 * further copies into one message, cut_thread_page takes a window from a list of messages, and
 * thread_page_to_json writes that window message by message. No state is kept between calls.
 */
#include "core/records/outcomes.h"

#include <system_error>

namespace kelv::core::records {

Json rule_preview_to_json(const RulePreview& p) {
  Json samples = Json::array();
  for (const auto& [sender, subject] : p.samples)
    samples.push_back(Json::array({to_json_value(sender), to_json_value(subject)}));
  Json out = Json::object();
  out["count"] = p.count;
  out["samples"] = std::move(samples);
  return out;
}

std::int32_t preview_count_of(const Json& report) {
  if (!report.is_object()) return 0;
  const auto it = report.find("count");
  if (it == report.end() || !it->is_number_integer()) return 0;
  // Only the low 32 bits are kept: 4294967301 reads as 5.
  return static_cast<std::int32_t>(it->is_number_unsigned() ? static_cast<std::int64_t>(it->get<std::uint64_t>())
                                                            : it->get<std::int64_t>());
}

std::vector<std::pair<std::string, std::string>> preview_samples_of(const Json& report) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!report.is_object()) return out;
  const auto it = report.find("samples");
  if (it == report.end() || !it->is_array()) return out;
  for (const auto& s : *it) {
    // A malformed entry still yields a pair, so pairs and entries match in number: ["Ann"] gives
    // ("Ann", "") and 7 gives ("", "").
    auto text = [&](std::size_t k) {
      return s.is_array() && s.size() > k && s[k].is_string() ? s[k].get<std::string>() : std::string();
    };
    out.emplace_back(text(0), text(1));
  }
  return out;
}

bool rule_previewable(const std::vector<Condition>& conditions) {
  // The loop below would accept an empty list, since no condition in it could fail.
  if (conditions.empty()) return false;
  for (const auto& c : conditions)
    if (c.field != "attachment" && c.value.empty()) return false;
  return true;
}

bool smart_enabled(const std::optional<std::string>& setting) { return setting && *setting == "on"; }

Json smart_stats(const std::optional<std::string>& setting) {
  if (!setting) return nullptr;
  auto v = read_json<Json>(*setting);
  return v ? std::move(*v) : Json(nullptr);
}

bool smart_model_installed(const std::optional<std::filesystem::path>& dir) {
  if (!dir) return false;
  // With an error code a missing file gives false instead of an exception. Only sizes are
  // compared; the contents are not read.
  std::error_code ec;
  const auto a = std::filesystem::file_size(*dir / "embeddings.i8", ec);
  if (ec || a != 21188864) return false;
  const auto b = std::filesystem::file_size(*dir / "tokenizer.json", ec);
  return !ec && b == 3138122;
}

bool smart_sorting_active(const Json& status) {
  if (!status.is_object()) return false;
  // The type must be boolean as well: 1 or "true" counts as false.
  auto is_true = [&](const char* key) {
    const auto it = status.find(key);
    return it != status.end() && it->is_boolean() && it->get<bool>();
  };
  return is_true("enabled") && is_true("installed");
}

Json message_copy_to_json(const MessageCopy& c) { return to_json_value(c); }

Json thread_message_to_json(const ThreadMessage& m) {
  Json obj = Json::object();
  // The item's members go straight into obj, beside "copies" and "tzOffset", not into a nested
  // object.
  Codec<MailListItem>::append_members(obj, m.item);
  Json copies = Json::array();
  for (const auto& c : m.copies) copies.push_back(message_copy_to_json(c));
  obj["copies"] = std::move(copies);
  // An offset of 0 is still written; only an unset one leaves the member out.
  if (m.tz_offset) obj["tzOffset"] = *m.tz_offset;
  return obj;
}

Json thread_messages_to_json(const std::vector<ThreadMessage>& ms) {
  Json out = Json::array();
  for (const auto& m : ms) out.push_back(thread_message_to_json(m));
  return out;
}

Json thread_page_to_json(const ThreadPage& p) {
  Json obj = Json::object();
  obj["messages"] = thread_messages_to_json(p.messages);
  obj["earlier"] = p.earlier;
  return obj;
}

void add_thread_copy(ThreadMessage& m, MessageCopy copy, bool seen, bool flagged, std::optional<std::int32_t> tz) {
  m.copies.push_back(std::move(copy));
  // Needs the first copy's flags already in m.item, as they are the starting values here: seen
  // true, then a copy with false, gives false for good.
  m.item.seen = m.item.seen && seen;
  m.item.flagged = m.item.flagged || flagged;
  if (!m.tz_offset) m.tz_offset = tz;
}

ThreadPage cut_thread_page(const std::vector<ThreadMessage>& all,
                           const std::optional<std::pair<std::string, std::uint32_t>>& before, std::size_t limit) {
  if (limit == 0) limit = 1;
  std::size_t end = all.size();
  if (before) {
    // Without a match, end stays at the list's size and the page is the list's last messages.
    for (std::size_t k = 0; k < all.size(); ++k) {
      bool match = false;
      for (const auto& c : all[k].copies)
        if (c.folder == before->first && c.uid == before->second) match = true;
      if (match) {
        end = k;
        break;
      }
    }
  }
  // Comparing first keeps the unsigned subtraction from wrapping. With 10 messages, limit 4 and a
  // match at index 7, start is 3: the page holds indexes 3 to 6 and earlier is 3. A match at index
  // 0 gives an empty page.
  const std::size_t start = end > limit ? end - limit : 0;
  ThreadPage page;
  page.messages.assign(all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(end));
  page.earlier = start;
  return page;
}

}  // namespace kelv::core::records
