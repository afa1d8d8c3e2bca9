// A bounds-checked reader of the binary record encoding (version-3 package
// headers, sealed seeds): unsigned LEB128 lengths and integers, length-
// prefixed byte strings and texts, one-byte flags. A length is never
// trusted beyond the bytes that are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kelv::core::records {

struct BinaryError {
  std::string message;
  bool operator==(const BinaryError&) const = default;
};
template <class T>
using BinaryResult = std::expected<T, BinaryError>;

inline constexpr std::string_view kUnexpectedEnd = "unexpected end of data";

class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }

  // A 64-bit length or count: at most 10 bytes, the 10th 0 or 1.
  BinaryResult<std::uint64_t> leb128_u64();
  // An unsigned 32-bit integer: at most 5 bytes, the 5th at most 15.
  BinaryResult<std::uint32_t> leb128_u32();
  BinaryResult<std::span<const std::uint8_t>> fixed(std::size_t n);
  BinaryResult<std::span<const std::uint8_t>> bytes();
  // Length-prefixed UTF-8.
  BinaryResult<std::string> text();
  BinaryResult<bool> boolean();

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// LEB128 of v, shortest form.
void append_leb128(std::string& out, std::uint64_t v);

}  // namespace kelv::core::records
