// Learning examples (table model_examples): one per user decision on a
// message, keyed by account and Message-ID so that it outlives the cache row
// and travels between devices. The single-example writer and the Message-ID
// lookup run on a connection the caller already holds in a transaction; the
// other operations lock the CacheDb themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text/values.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

inline constexpr std::string_view kEmbeddingModelId = "kelv-m2v-fr-en-de-v1";

// "primary" 0, "newsletters" 1, "promotions" 2, "notifications" 3; exact.
std::optional<int> category_code(std::string_view text);
bool is_known_category(std::string_view text);

// Writes the example unless its stored data already holds every decision
// field with an equal value. A rewrite resets has_vec to 0.
Result<void> model_example_save(Connection& c, std::string_view id, std::string_view kind,
                                const std::optional<std::string>& label_id, std::string_view account_id,
                                std::string_view message_id, const nlohmann::json& decision);
// The Message-ID of a cached message; none when absent, NULL or empty.
Result<std::optional<std::string>> cached_message_id(Connection& c, std::string_view account_id,
                                                     std::string_view folder, std::uint32_t uid);

std::string category_example_id(std::string_view account_id, std::string_view message_id);
std::string label_example_id(std::string_view label_id, std::string_view account_id, std::string_view message_id);

// Signed-byte quantisation of a vector in standard padded base64.
std::string vector_to_i8_base64(const std::vector<float>& v);
// Stored vectors are read with the shared value decoder.
using base::text::vector_from_blob;

Result<std::vector<std::string>> example_ids_list(CacheDb& db);
// Invalid ("example") when the data does not describe an example with that id.
Result<void> synced_example_store(CacheDb& db, std::string_view id, const nlohmann::json& data);
Result<std::optional<std::string>> example_account(CacheDb& db, std::string_view id);
// Removes the example and the decision it recorded on matching messages.
Result<void> example_remove(CacheDb& db, std::string_view id);
Result<std::int64_t> examples_prune_outside(CacheDb& db, std::int64_t keep, const std::vector<std::string>& accounts);
Result<std::vector<std::pair<std::string, std::string>>> examples_outside_list(
    CacheDb& db, std::int64_t limit, const std::vector<std::string>& accounts);
Result<std::vector<std::pair<std::string, std::string>>> examples_inside_list(
    CacheDb& db, const std::vector<std::string>& accounts);
// Creates the examples missing for decisions already in the cache.
Result<std::int64_t> examples_backfill(CacheDb& db);
// Brings the examples' decisions onto matching messages; rows already in
// agreement are not written, so a second call changes 0 rows.
Result<std::int64_t> examples_apply(CacheDb& db);
Result<std::int64_t> example_vectors_attach(CacheDb& db, std::string_view model_id);
Result<std::vector<std::string>> uncached_examples_for_model(CacheDb& db, std::string_view kind,
                                                             const std::optional<std::string>& label_id,
                                                             std::string_view model_id);

}  // namespace kelv::core::storage
