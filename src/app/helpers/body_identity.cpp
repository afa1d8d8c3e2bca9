/*
 * Reduces a message's optional text and HTML to one hash, and sums their sizes.
 */
#include "app/helpers/body_identity.h"

#include <functional>
#include <string_view>

namespace kelv::app::helpers {

namespace {

std::size_t part_identity(const std::optional<std::string>& body, std::size_t none) {
  if (!body) return none;
  const std::hash<std::string_view> h;
  const std::string_view b(*body);
  constexpr std::size_t kEnd = 64 * 1024;
  // Up to 131072 bytes the whole body is hashed; beyond that the two 64 KiB ends cannot overlap.
  if (b.size() <= 2 * kEnd) return h(b);
  const std::size_t ends = h(b.substr(0, kEnd)) ^ (h(b.substr(b.size() - kEnd)) << 1);
  return ends ^ (b.size() * 0x9e3779b97f4a7c15ULL);
}

}  // namespace

std::size_t body_identity(const std::optional<std::string>& text, const std::optional<std::string>& html) {
  const std::size_t t = part_identity(text, 0x9e3779b9U);
  const std::size_t m = part_identity(html, 0x7f4a7c15U);
  // The shifts of t make the mix depend on order: swapping text and HTML normally gives another
  // value.
  return t ^ (m + 0x9e3779b97f4a7c15ULL + (t << 6) + (t >> 2));
}

std::size_t body_bytes(const std::optional<std::string>& text, const std::optional<std::string>& html) {
  return (text ? text->size() : 0) + (html ? html->size() : 0);
}

}  // namespace kelv::app::helpers
