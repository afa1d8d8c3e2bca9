#include "core/mail/imap/protocol/mutf7.h"

#include <cstdint>
#include <vector>

#include "base/text/encoding.h"

namespace kelv::core::mail::imap {

namespace {

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == ',') return 63;
  return -1;
}

// Decodes the base64 run between "&" and "-" as UTF-16BE into `out`.
bool decode_run(std::string_view run, std::string& out) {
  std::uint32_t bits = 0;
  int nbits = 0;
  std::vector<char16_t> units;
  for (char c : run) {
    int v = b64_value(c);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    nbits += 6;
    if (nbits >= 16) {
      nbits -= 16;
      units.push_back(static_cast<char16_t>((bits >> nbits) & 0xFFFF));
    }
  }
  // What is left must be fewer than 6 zero bits of padding.
  if (nbits >= 6 || (bits & ((1u << nbits) - 1)) != 0) return false;
  if (units.empty()) return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      base::text::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else if (u >= 0x20 && u <= 0x7E) {
      return false;  // printable ASCII stands for itself
    } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
      // No name holds control characters, and they show as nothing: "&AAA-"
      // would read as an empty name.
      return false;
    } else {
      base::text::append_utf8(out, u);
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> decode_modified_utf7(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Only printable ASCII stands for itself.
    if (static_cast<unsigned char>(c) >= 0x7F || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '&') {
      out += c;
      continue;
    }
    auto end = name.find('-', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    if (end == i + 1) {
      out += '&';
    } else if (!decode_run(name.substr(i + 1, end - i - 1), out)) {
      return std::nullopt;
    }
    i = end;
  }
  return out;
}

std::string display_mailbox_name(std::string_view name) {
  if (auto d = decode_modified_utf7(name)) return std::move(*d);
  return std::string(name);
}

}  // namespace kelv::core::mail::imap
