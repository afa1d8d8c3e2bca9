// The identities of cached messages: the text key of a cache row, the key
// that ties the copies of one message in several folders together, the
// stored References list, and the cutting of long UID lists into pieces
// SQLite can bind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::core::storage {

// At most this many UIDs go into one IN list, so a statement never binds
// more than 402 parameters whatever the length of the caller's list.
inline constexpr std::size_t kUidChunk = 400;

// "<account>:<folder>:<uid>".
std::string cache_id(std::string_view account_id, std::string_view folder, std::uint32_t uid);

// "?,?,...,?" with n placeholders (fixed text only; values are bound).
std::string placeholders(std::size_t n);

// Consecutive pieces of at most kUidChunk elements, in order.
template <class T>
std::vector<std::span<const T>> chunks_of(std::span<const T> all KELV_LIFETIMEBOUND, std::size_t size = kUidChunk) {
  std::vector<std::span<const T>> out;
  for (std::size_t i = 0; i < all.size(); i += size) out.push_back(all.subspan(i, std::min(size, all.size() - i)));
  return out;
}

// The stored `thread_refs` value read as a JSON array of texts; anything
// else (absent, not JSON, another shape, too deep) gives an empty list.
std::vector<std::string> parse_thread_refs(const std::optional<std::string>& raw);

// The Message-ID without white space and angle brackets when that leaves
// text; else U+0001 "gm:" and the Gmail message id; else U+0000 and the
// cache id. The three forms never collide.
std::string message_key(const std::optional<std::string>& message_id, const std::optional<std::string>& gm_msgid,
                        std::string_view cache_id);

// Lowers a 64-bit count to 32 bits, 0 when it does not fit.
std::uint32_t count_u32(std::int64_t n);

}  // namespace kelv::core::storage
