// Lookup tables of the legacy encodings, built once per process on first
// use. Internal to the encoding decoders; a 0 entry means "no mapping".
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/text/encoding.h"

namespace kelv::base::text {

// The upper half (bytes 0x80..0xFF) of a single-byte encoding.
const std::array<char32_t, 128>& single_byte_table(Encoding e);

struct Gb18030Tables {
  std::vector<char32_t> index;   // two-byte pointers
  std::vector<char32_t> ranges;  // four-byte pointers 0..39419
};
const Gb18030Tables& gb18030_tables();
char32_t gb18030_ranges_code_point(const Gb18030Tables& t, std::uint32_t pointer);

const std::vector<char32_t>& big5_index();
const std::vector<char32_t>& jis0208_index();
const std::vector<char32_t>& jis0212_index();
const std::vector<char32_t>& euc_kr_index();

}  // namespace kelv::base::text
