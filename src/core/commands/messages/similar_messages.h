// The reader's similar-messages panel: the cached messages closest to the
// open one, when smart sorting is on and its model installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/collections/similar_ranking.h"
#include "core/commands/analysis/similar.h"
#include "base/error.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::messages {

// Message "similar:smart_off" when smart sorting is off or its model is
// missing from `model_dir` (absent: the installed model's folder under the
// models root); NotFound when the message is not cached. The
// ranking runs on the blocking pool; at most `requested` items, best first.
boost::asio::awaitable<Result<std::vector<analysis::SimilarItem>>> similar_messages_search(
    state::AppState& state, std::string account_id, std::string folder, std::uint32_t uid, std::size_t requested,
    std::optional<std::filesystem::path> model_dir, collections::EmbedText embed);

}  // namespace kelv::core::commands::messages
