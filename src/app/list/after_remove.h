// Which message opens once the open one leaves the list (archived, deleted
// or moved, from the list or from the reader): the "afterRemove"
// preference says "next" (the row that takes its place, the default),
// "previous" (the row above it) or "list" (none: the reader empties).
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace kelv::app::list {

enum class AfterRemove : std::uint8_t { Next, Previous, List };

// A missing member, another text or unreadable preferences give Next.
AfterRemove after_remove_choice(const std::optional<nlohmann::json>& prefs);
// The choice as stored now (Next while no database is open).
AfterRemove stored_after_remove();

// The row to open once the open row at `position` is gone and `remaining`
// rows are left; none when nothing opens. "previous" on the first row
// opens the new first row: there is none above it.
std::optional<int> row_after_removal(AfterRemove choice, int position, int remaining);

}  // namespace kelv::app::list
