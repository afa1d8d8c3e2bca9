// Reading a browser's call parameters: untrusted JSON turned into typed
// values, or the error naming the first parameter found wrong. Nothing here
// changes anything; a refused call never reaches the core.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/core_names.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/records/reply_draft.h"

namespace kelv::core::storage {
class CacheDb;
}

namespace kelv::bridge {

using Json = nlohmann::json;

struct BridgeError {
  std::string code;
  std::string message;
  bool operator==(const BridgeError&) const = default;
};

inline constexpr std::string_view kNoWebAttachments = "pièces jointes non prises en charge depuis le web";

BridgeError bridge_invalid_params(std::string_view name);
// "failed" with the error's display text.
BridgeError bridge_failed_error(const CoreError& e);

// {"name": "Kelvaran sur Linux", "platform": "linux"}.
Json host_device_info();

// A JSON string of 1 to `max_bytes` bytes.
std::expected<std::string, BridgeError> required_text_param(const Json& params, std::string_view name,
                                                            std::size_t max_bytes);
inline std::expected<std::string, BridgeError> bridge_string_param(const Json& params, std::string_view name,
                                                                   std::size_t max_bytes) {
  return required_text_param(params, name, max_bytes);
}
// An unsigned 32-bit integer; when optional, null or missing gives `fallback`.
std::expected<std::uint32_t, BridgeError> bridge_u32_param(const Json& params, std::string_view name, bool optional,
                                                           std::uint32_t fallback = 0);
std::expected<bool, BridgeError> bridge_bool_param(const Json& params, std::string_view name);
// At most 200 strings of at most 998 bytes each.
std::expected<std::vector<std::string>, BridgeError> bridge_string_list_param(const Json& params,
                                                                              std::string_view name);
std::expected<std::string, BridgeError> bridge_emoji_param(const Json& params);
std::expected<std::string, BridgeError> bridge_partstat_param(const Json& params);
std::expected<records::ReplyDraft, BridgeError> bridge_reply_draft_param(const Json& params);

// "accountId": a stored account that is not kept away from web sessions.
std::expected<records::Account, BridgeError> bridge_account_param(storage::CacheDb& db, const Json& params);
// "threadId": 16 lower-case hexadecimal characters.
std::expected<std::string, BridgeError> bridge_thread_id_param(const Json& params);
// "email": a message without attachments, with at least one recipient.
std::expected<records::NewEmail, BridgeError> bridge_email_param(const Json& params);

// True for an account that signs in to Google through OAuth.
bool account_excluded_from_bridge(const records::Account& a);

// The preferences a web session may see and change.
enum class PrefCheck : std::uint8_t { Unknown, Invalid, Valid };
PrefCheck bridge_pref_check(std::string_view name, const Json& value);
Json bridge_prefs_view(const std::optional<Json>& stored);
std::expected<Json, BridgeError> bridge_prefs_merge(const std::optional<Json>& stored, const Json& given);
// The stored "prefs" setting, or none when absent, unreadable or not JSON.
std::optional<Json> bridge_load_prefs(storage::CacheDb& db);

}  // namespace kelv::bridge
