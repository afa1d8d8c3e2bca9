#include "core/records/bcc.h"

#include <cstdint>

namespace kelv::core::records {

namespace {
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at s[i] and its length (1 for a stray byte).
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto c = static_cast<std::uint8_t>(s[i]);
  if (c < 0x80) {
    len = 1;
    return c;
  }
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  std::uint32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  len = n;
  return cp;
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t k = end - 1;
  while (k > 0 && (static_cast<std::uint8_t>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
  return k;
}
}  // namespace

std::string normalize_email_address(std::string_view entry) {
  std::string_view s = entry;
  const auto lt = s.rfind('<');
  const auto gt = s.rfind('>');
  if (lt != std::string_view::npos && gt != std::string_view::npos && lt < gt) s = s.substr(lt + 1, gt - lt - 1);
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(s, b, len))) break;
    b += len;
  }
  std::size_t e = s.size();
  while (e > b) {
    const std::size_t start = previous_start(s, e);
    std::size_t len = 0;
    const auto cp = decode_at(s, start, len);
    if (start + len != e || !is_white_space(cp)) break;
    e = start;
  }
  std::string out(s.substr(b, e - b));
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool keep_bcc_recipient(std::string_view entry, const std::unordered_set<std::string>& to_cc_forms,
                        std::unordered_set<std::string>& selected_forms) {
  auto form = normalize_email_address(entry);
  if (to_cc_forms.contains(form)) return false;
  return selected_forms.insert(std::move(form)).second;
}

std::vector<std::string> select_bcc_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                                               const std::vector<std::string>& bcc) {
  std::unordered_set<std::string> to_cc;
  for (const auto& e : to) to_cc.insert(normalize_email_address(e));
  for (const auto& e : cc) to_cc.insert(normalize_email_address(e));
  std::unordered_set<std::string> selected;
  std::vector<std::string> out;
  for (const auto& e : bcc)
    if (keep_bcc_recipient(e, to_cc, selected)) out.push_back(e);
  return out;
}

}  // namespace kelv::core::records
