/*
 * Reads, writes, checks and edits the user's account groups, and remembers which list was last
 * viewed. Parsing drops unusable entries one by one, so a damaged entry does not cost the others.
 * The editing functions leave their input alone and return a new list, which the caller has to
 * keep. A remembered view is first parsed for its form, then checked separately against the
 * accounts and groups that exist now.
 */
#include "app/common/account_groups.h"

#include <algorithm>
#include <utility>

#include "app/helpers/case_map.h"
#include "app/helpers/rule_records.h"
#include "app/helpers/trim.h"
#include "base/text/unicode.h"
#include "base/text/values.h"

namespace kelv::app::common {
namespace {

namespace text = base::text;

// The first `n` characters of `s`.
std::string first_chars(std::string_view s, std::size_t n) {
  // Moves by whole code points, so the cut never falls inside a multi-byte character.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) text::next_code_point(s, pos);
  return std::string(s.substr(0, pos));
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

AccountGroups parse_account_groups(const nlohmann::json& value) {
  AccountGroups out;
  if (!value.is_array()) return out;
  for (const auto& el : value) {
    // The limit counts accepted groups; entries that were skipped take no place.
    if (out.size() >= kMaxGroups) break;
    if (!el.is_object()) continue;
    auto id = el.find("id");
    if (id == el.end() || !id->is_string()) continue;
    const auto& id_text = id->get_ref<const std::string&>();
    const std::size_t id_chars = text::char_count(id_text);
    if (id_chars == 0 || id_chars > kMaxGroupIdChars) continue;
    // Of two entries with the same id the first one wins, because other functions look groups up
    // by id.
    if (account_group_by_id(out, id_text)) continue;
    auto name = el.find("name");
    if (name == el.end() || !name->is_string()) continue;
    const std::string_view trimmed = helpers::trim_whitespace(name->get_ref<const std::string&>());
    if (trimmed.empty()) continue;
    auto ids = el.find("accountIds");
    if (ids == el.end() || !ids->is_array()) continue;
    // The name is trimmed before it is cut, so leading spaces do not use up its length. An
    // overlong name is shortened, whereas an overlong id drops the entry.
    AccountGroup g{id_text, first_chars(trimmed, kMaxGroupNameChars), {}};
    for (const auto& a : *ids) {
      if (!a.is_string()) continue;
      const auto& s = a.get_ref<const std::string&>();
      // Empty and repeated account ids are left out; the first occurrence sets the order.
      if (!s.empty() && !contains(g.account_ids, s)) g.account_ids.push_back(s);
    }
    // A group naming no account would show an empty inbox and hold one of
    // the twenty places a group that names some could take.
    if (g.account_ids.empty()) continue;
    out.push_back(std::move(g));
  }
  return out;
}

nlohmann::json account_groups_json(const AccountGroups& groups) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& g : groups) {
    out.push_back(helpers::group_to_json({g.id, g.name, g.account_ids}));
  }
  return out;
}

PrunedGroups prune_account_groups(const AccountGroups& groups, const std::vector<std::string>& account_ids) {
  PrunedGroups out;
  for (const auto& g : groups) {
    AccountGroup kept{g.id, g.name, {}};
    for (const auto& a : g.account_ids) {
      if (contains(account_ids, a)) kept.account_ids.push_back(a);
    }
    // Comparing sizes is enough, since the kept ids are the old ones in the same order with some
    // left out.
    if (kept.account_ids.size() != g.account_ids.size()) out.changed = true;
    if (kept.account_ids.empty()) {
      // Needed for a group that was already empty: its sizes match at 0, yet it is removed.
      out.changed = true;
      continue;
    }
    out.groups.push_back(std::move(kept));
  }
  return out;
}

// Returns -1 when the group can be saved, otherwise the first problem found: 0 for an empty or too
// long name, 1 for no account selected, 2 for a name already taken.
int validate_account_group(const AccountGroups& groups, std::string_view edited_id, std::string_view name,
                        const std::vector<std::string>& selected_ids) {
  const std::string_view trimmed = helpers::trim_whitespace(name);
  if (trimmed.empty() || text::char_count(trimmed) > kMaxGroupNameChars) return 0;
  if (selected_ids.empty()) return 1;
  // Both sides are trimmed and lower-cased, so "Work" and " work " clash.
  const std::string folded = text::lower_full(trimmed);
  for (const auto& g : groups) {
    // A group being edited may keep its own name; an empty edited_id compares against every group.
    if (!edited_id.empty() && g.id == edited_id) continue;
    if (text::lower_full(helpers::trim_whitespace(g.name)) == folded) return 2;
  }
  return -1;
}

std::string group_initial(std::string_view name) {
  const std::string_view trimmed = helpers::trim_whitespace(name);
  if (trimmed.empty()) return "?";
  std::size_t pos = 0;
  return helpers::upper_char(text::next_code_point(trimmed, pos));
}

// The pointer leads into the caller's list and is valid only until that list changes or goes away.
const AccountGroup* account_group_by_id(const AccountGroups& groups, std::string_view id) {
  for (const auto& g : groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

AccountGroups move_account_group_in_list(const AccountGroups& groups, std::string_view id, int offset) {
  AccountGroups out = groups;
  const auto it = std::find_if(out.begin(), out.end(), [&](const AccountGroup& g) { return g.id == id; });
  if (it == out.end()) return out;
  const auto from = static_cast<long long>(it - out.begin());
  // Computed in a wider type so that a large offset cannot overflow. A target outside the list
  // leaves the order as it was.
  const long long to = from + offset;
  if (to < 0 || to >= static_cast<long long>(out.size())) return out;
  // This exchanges two places and does not shift those between: moving A by 2 in A, B, C gives C,
  // B, A.
  std::swap(out[static_cast<std::size_t>(from)], out[static_cast<std::size_t>(to)]);
  return out;
}

AccountGroups insert_account_group(const AccountGroups& groups, AccountGroup group, std::size_t position) {
  AccountGroups out = groups;
  if (account_group_by_id(out, group.id)) return out;
  // A position past the end appends the group.
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(std::min(position, out.size())), std::move(group));
  return out;
}

std::vector<std::string> accounts_in_view_scope(const std::vector<std::string>& account_ids,
                                                const AccountGroups& groups, std::string_view selected_group) {
  // With no group selected, or one that no longer exists, all accounts are in scope.
  const AccountGroup* group = selected_group.empty() ? nullptr : account_group_by_id(groups, selected_group);
  if (!group) return account_ids;
  std::vector<std::string> out;
  for (const auto& id : account_ids) {
    // The result follows the order of account_ids, not the group's own, and leaves out group
    // members that are not among them.
    if (contains(group->account_ids, id)) out.push_back(id);
  }
  return out;
}

// "g" and a 64-bit value in lower-case hexadecimal, all 16 digits: drawn
// from the system's random source rather than from the time, so that two
// groups made in the same instant, or on two devices, never share an id.
std::string new_group_id() { return "g" + text::random_hex16().substr(0, 16); }

std::string last_view_json(const ListView& view) {
  switch (view.kind) {
    case ListView::Kind::All:
      return R"({"kind":"all"})";
    case ListView::Kind::Account:
      return nlohmann::json{{"id", view.id}, {"kind", "account"}}.dump();
    case ListView::Kind::Group:
      return nlohmann::json{{"id", view.id}, {"kind", "group"}}.dump();
  }
  return {};
}

std::optional<ListView> parse_last_view(std::string_view text) {
  // Parsing runs with exceptions off, so malformed text comes back as a discarded value.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto kind = j.find("kind");
  if (kind == j.end() || !kind->is_string()) return std::nullopt;
  const auto& k = kind->get_ref<const std::string&>();
  // This view needs no id, so one that is present is ignored.
  if (k == "all") return ListView{};
  ListView v;
  if (k == "account") v.kind = ListView::Kind::Account;
  else if (k == "group") v.kind = ListView::Kind::Group;
  else return std::nullopt;
  const auto id = j.find("id");
  if (id == j.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  v.id = id->get<std::string>();
  return v;
}

bool validate_last_view(const ListView& view, const std::vector<std::string>& account_ids,
                        const AccountGroups& groups) {
  switch (view.kind) {
    case ListView::Kind::All:
      // The combined view is accepted from two accounts up; with one or none it is refused.
      return account_ids.size() >= 2;
    case ListView::Kind::Account:
      return contains(account_ids, view.id);
    case ListView::Kind::Group:
      return account_group_by_id(groups, view.id) != nullptr;
  }
  return false;
}

}  // namespace kelv::app::common
