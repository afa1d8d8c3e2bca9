#include "core/records/binary_reader.h"

#include "core/records/json_reader.h"

namespace kelv::core::records {

namespace {
std::unexpected<BinaryError> bad(std::string_view m) { return std::unexpected(BinaryError{std::string(m)}); }
}  // namespace

BinaryResult<std::uint64_t> BinaryReader::leb128_u64() {
  std::uint64_t v = 0;
  for (int k = 0; k < 10; ++k) {
    if (pos_ >= data_.size()) return bad(kUnexpectedEnd);
    const std::uint8_t b = data_[pos_++];
    if (k == 9 && b > 1) return bad("LEB128 length overruns 64 bits");
    v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * k);
    if (!(b & 0x80)) return v;
  }
  return bad("LEB128 length overruns 64 bits");
}

BinaryResult<std::uint32_t> BinaryReader::leb128_u32() {
  std::uint32_t v = 0;
  for (int k = 0; k < 5; ++k) {
    if (pos_ >= data_.size()) return bad(kUnexpectedEnd);
    const std::uint8_t b = data_[pos_++];
    if (k == 4 && b > 0x0F) return bad("LEB128 integer overruns 32 bits");
    v |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
    if (!(b & 0x80)) return v;
  }
  return bad("LEB128 integer overruns 32 bits");
}

BinaryResult<std::span<const std::uint8_t>> BinaryReader::fixed(std::size_t n) {
  if (n > remaining()) {
    pos_ = data_.size();
    return bad(kUnexpectedEnd);
  }
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

BinaryResult<std::span<const std::uint8_t>> BinaryReader::bytes() {
  auto len = leb128_u64();
  if (!len) return std::unexpected(len.error());
  if (*len > remaining()) {
    pos_ = data_.size();
    return bad(kUnexpectedEnd);
  }
  return fixed(static_cast<std::size_t>(*len));
}

BinaryResult<std::string> BinaryReader::text() {
  auto b = bytes();
  if (!b) return std::unexpected(b.error());
  std::string s(reinterpret_cast<const char*>(b->data()), b->size());
  if (!valid_utf8(s)) return bad("text is not valid UTF-8");
  return s;
}

BinaryResult<bool> BinaryReader::boolean() {
  if (pos_ >= data_.size()) return bad(kUnexpectedEnd);
  const auto b = data_[pos_++];
  if (b > 1) return bad("invalid boolean byte");
  return b == 1;
}

void append_leb128(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

}  // namespace kelv::core::records
