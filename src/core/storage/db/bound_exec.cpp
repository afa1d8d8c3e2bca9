/*
 * Converts list columns to and from JSON text, reads the clock and builds sender keys; nothing
 * here touches the database or keeps state.
 */
#include "core/storage/db/bound_exec.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/text/neighbour_helpers.h"
#include "base/text/unicode.h"

namespace kelv::core::storage {

std::string json_string_array(const std::vector<std::string>& texts) {
  std::string out;
  base::text::write_json_string_array(texts, out);
  return out.empty() ? std::string("[]") : out;
}

std::vector<std::string> json_string_array_parse(std::string_view text) {
  std::vector<std::string> out;
  // With exceptions off, malformed text comes back as a discarded value, which the next check
  // turns into an empty list. ["a",1,"b"] gives a and b.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return out;
  for (const auto& e : j)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string sender_key(std::string_view address, bool trim) {
  return base::text::lower_full(trim ? base::text::trim_unicode_space(address) : address);
}

}  // namespace kelv::core::storage
