// The web session's readers of the browser's bytes: a sealed frame (the
// input as it comes, and the input sealed under a known key so that the
// opened text reaches the JSON reader), and a call's parameters read by
// every parameter reader and the preference checks.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "bridge/params.h"
#include "bridge/session_crypto.h"
#include "core/crypto/classic.h"

#include "support/mutation_driver.h"

namespace bridge = kelv::bridge;
using Json = nlohmann::json;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "{", "}", "[", "]", "\"", ":", ",", "null", "true", "false", "4294967296", "-1", "1e999", "\\u0000",
      "\\ud800", "\xc3", "\xff", "\"accountId\":", "\"uid\":", "\"emoji\":", "\"draft\":", "\"email\":",
      "\"prefs\":", "\"mutedThreads\":", "\"references\":", "\"inReplyTo\":", "\"t\":\"call\"", "\r\n"};
  return t;
}

namespace {

void frames(const std::uint8_t* data, std::size_t size) {
  bridge::Key32 key{};
  key[0] = 7;
  {
    bridge::BridgeCipherState r(key, bridge::kWebToHostTag);
    (void)bridge::open_bridge_message(r, std::span<const std::uint8_t>(data, size));
  }
  // The same bytes as the plaintext of a well-formed frame number 0.
  std::uint8_t header[9] = {bridge::kSealedType, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<std::uint8_t, 12> nonce{};
  nonce[0] = bridge::kWebToHostTag;
  auto sealed = kelv::core::crypto::aes256gcm_seal(key, nonce, std::span<const std::uint8_t>(data, size),
                                                   std::span<const std::uint8_t>(header, 9));
  if (!sealed) return;
  std::vector<std::uint8_t> frame(header, header + 9);
  frame.insert(frame.end(), sealed->begin(), sealed->end());
  bridge::BridgeCipherState r(key, bridge::kWebToHostTag);
  auto opened = bridge::open_bridge_message(r, frame);
  if (opened) {
    bridge::BridgeCipherState s(key, bridge::kHostToWebTag);
    (void)bridge::seal_bridge_message(s, *opened);
  }
}

void params(const std::uint8_t* data, std::size_t size) {
  auto p = Json::parse(data, data + size, nullptr, false);
  if (p.is_discarded()) return;
  (void)bridge::bridge_string_param(p, "folder", 1000);
  (void)bridge::bridge_u32_param(p, "uid", false);
  (void)bridge::bridge_u32_param(p, "page", true, 0);
  (void)bridge::bridge_bool_param(p, "read");
  (void)bridge::bridge_string_list_param(p, "messageIds");
  (void)bridge::bridge_emoji_param(p);
  (void)bridge::bridge_partstat_param(p);
  (void)bridge::bridge_reply_draft_param(p);
  (void)bridge::bridge_thread_id_param(p);
  (void)bridge::bridge_email_param(p);
  (void)bridge::bridge_prefs_view(p);
  const Json given = p.is_object() && p.contains("prefs") ? p["prefs"] : p;
  (void)bridge::bridge_prefs_merge(p, given);
  (void)bridge::bridge_prefs_merge(std::nullopt, given);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  frames(data, size);
  params(data, size);
  return 0;
}
