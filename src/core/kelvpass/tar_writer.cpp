#include "core/kelvpass/tar_writer.h"

#include <algorithm>
#include <cstring>

namespace kelv::core::kelvpass {

namespace {

constexpr std::size_t kBlock = 512;

// An octal number right-aligned in `width - 1` digits and a NUL; a size too
// large for 11 digits takes the base-256 form GNU tar reads.
void put_octal(std::uint8_t* field, std::size_t width, std::uint64_t v) {
  if (width == 12 && v >= (std::uint64_t{1} << 33)) {
    std::memset(field, 0, width);
    field[0] = 0x80;
    for (std::size_t k = 0; k < 8; ++k) field[width - 1 - k] = static_cast<std::uint8_t>(v >> (8 * k));
    return;
  }
  field[width - 1] = 0;
  for (std::size_t k = width - 1; k-- > 0;) {
    field[k] = static_cast<std::uint8_t>('0' + (v & 7));
    v >>= 3;
  }
}

}  // namespace

TarWriter::TarWriter(std::size_t data_bytes) { out_.reserve(data_bytes + 4 * kBlock); }

void TarWriter::pad() { out_.resize((out_.size() + kBlock - 1) / kBlock * kBlock, 0); }

void TarWriter::header(std::string_view name, char type, std::uint64_t size) {
  std::uint8_t h[kBlock] = {};
  std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 100));
  put_octal(h + 100, 8, 0644);
  // Owner and group ids and names stay empty.
  put_octal(h + 124, 12, size);
  put_octal(h + 136, 12, 0);
  h[156] = static_cast<std::uint8_t>(type);
  std::memcpy(h + 257, "ustar  ", 8);  // GNU magic and version: "ustar", two blanks, NUL
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (auto b : h) sum += b;
  // Six octal digits, a NUL and a blank.
  for (int k = 5; k >= 0; --k) {
    h[148 + k] = static_cast<std::uint8_t>('0' + (sum & 7));
    sum >>= 3;
  }
  h[154] = 0;
  h[155] = ' ';
  out_.insert(out_.end(), h, h + kBlock);
}

bool TarWriter::add_file(std::string_view name, std::span<const std::uint8_t> data, std::string& why) {
  if (name.empty()) {
    why = "empty entry name";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    why = "entry name holds a NUL byte";
    return false;
  }
  if (name.size() >= 100) {
    // The long name, NUL-terminated, as the content of a type 'L' entry.
    header("././@LongLink", 'L', name.size() + 1);
    out_.insert(out_.end(), name.begin(), name.end());
    out_.push_back(0);
    pad();
  }
  header(name, '0', data.size());
  out_.insert(out_.end(), data.begin(), data.end());
  pad();
  return true;
}

std::vector<std::uint8_t> TarWriter::finish() {
  out_.resize(out_.size() + 2 * kBlock, 0);
  return std::move(out_);
}

}  // namespace kelv::core::kelvpass
