/*
 * Holds the non-template list helpers; the removals hand a predicate to retain_not, which keeps
 * the order of what remains.
 */
#include "app/helpers/list_filters.h"

namespace kelv::app::helpers {

void remove_label_from_item(std::vector<std::string>& labels, std::string_view label) {
  retain_not(labels, [&](const std::string& l) { return l == label; });
}

void remove_muted_conversation(std::vector<std::string>& muted, std::string_view key) {
  retain_not(muted, [&](const std::string& m) { return m == key; });
}

void dedup_sorted_texts(std::vector<std::string>& texts) {
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

void remove_local_draft(std::vector<LocalDraft>& drafts, std::string_view key, std::uint32_t number) {
  // Forwards to the template, which the extra argument selects; the pair only views d.key, so no
  // text is copied per draft.
  remove_local_draft(drafts, key, number, [](const LocalDraft& d) {
    return std::pair<std::string_view, std::uint32_t>(d.key, d.number);
  });
}

std::string message_row_key(std::string_view account_id, std::string_view folder, std::uint32_t uid) {
  std::string key;
  // Room for two NULs and the ten digits of the largest uid, 4294967295.
  key.reserve(account_id.size() + folder.size() + 12);
  key.append(account_id);
  // Without a separator, "ab" with "c" and "a" with "bc" would give the same key.
  key += '\0';
  key.append(folder);
  key += '\0';
  key += std::to_string(uid);
  return key;
}

void append_texts(std::vector<std::string>& list, const std::optional<std::vector<std::string>>& more,
                  std::initializer_list<std::optional<std::string>> singles) {
  if (more) {
    append_texts(list, *more, singles);
    return;
  }
  // The singles are still appended when the optional list is absent. Passing a real vector selects
  // the other overload; an optional would call this function again.
  append_texts(list, std::vector<std::string>{}, singles);
}

void append_texts(std::vector<std::string>& list, const std::vector<std::string>& more,
                  std::initializer_list<std::optional<std::string>> singles) {
  list.reserve(list.size() + more.size() + singles.size());
  list.insert(list.end(), more.begin(), more.end());
  for (const auto& s : singles) {
    if (s) list.push_back(*s);
  }
}

}  // namespace kelv::app::helpers
