/*
 * Appends JSON text to a string owned by the caller, so pieces can be joined without temporary
 * copies. Generic trees go through write_compact or write_pretty, which recurse with the nesting,
 * while the entry functions write single members of an object whose braces the caller supplies.
 * Those share a first flag that must be true at the start of each object and decides about the
 * comma. Strings and names all pass through json_write_escaped_str.
 */
#include "core/records/json_write.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/records/json_error.h"
#include "base/text/utf8_sequence.h"

namespace kelv::core::records {

namespace {
constexpr char kHex[] = "0123456789abcdef";

// The UTF-8 bytes of U+FFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}  // namespace

// Copies well-formed sequences unchanged. For an ill-formed one, bad says how many input bytes the
// single replacement stands for, and the loop moves on by that count. The result can outgrow the
// reserved size, as one bad byte turns into three.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::size_t i = 0;
  while (i < s.size()) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = base::text::utf8_multibyte_seq(p + i, s.size() - i, bad);
    if (len) {
      out.append(s.data() + i, len);
      i += len;
    } else {
      out += kReplacement;
      i += bad;
    }
  }
  return out;
}

// Bytes that need no change are only counted past, and are copied together when something must be
// replaced; run marks the first byte not yet copied. For a"b the quote at index 1 flushes a,
// writes the escape and sets run to 2, and the final append adds b.
void json_write_escaped_str(std::string& out, std::string_view s) {
  out.push_back('"');
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0, run = 0;
  while (i < n) {
    const std::uint8_t c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t len = base::text::utf8_multibyte_seq(p + i, n - i, bad);
      if (len) {
        // A well-formed sequence stays part of the current run, so non-ASCII text is copied as it
        // is.
        i += len;
        continue;
      }
      out.append(s.data() + run, i - run);
      out += kReplacement;
      i += bad;
      run = i;
      continue;
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    ++i;
    run = i;
  }
  out.append(s.data() + run, n - run);
  out.push_back('"');
}

void json_write_u64(std::string& out, std::uint64_t v) {
  // The longest values take 20 characters, sign included, so 24 is enough. to_chars writes no
  // terminator, which is why the append stops at r.ptr.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void json_write_i64(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void json_write_f64(std::string& out, double v) {
  // JSON has no notation for NaN or infinity, so such a value reads back as null and not as a
  // number.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  out += format_float(v);
}

namespace {
// Signed and unsigned numbers take separate branches so that values above the signed 64-bit
// maximum keep their digits.
void write_compact(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_unsigned: json_write_u64(out, v.get<std::uint64_t>()); return;
    case Json::value_t::number_integer: json_write_i64(out, v.get<std::int64_t>()); return;
    case Json::value_t::number_float: json_write_f64(out, v.get<double>()); return;
    case Json::value_t::string: json_write_escaped_str(out, v.get_ref<const std::string&>()); return;
    // JSON has no binary type, so bytes are written as an array of numbers: 1 and 255 give
    // [1,255].
    case Json::value_t::binary: {
      out.push_back('[');
      bool first = true;
      for (auto b : v.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        json_write_u64(out, b);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        write_compact(out, e);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        json_write_escaped_str(out, k);
        out.push_back(':');
        write_compact(out, e);
      }
      out.push_back('}');
      return;
    }
  }
}

// level must not be negative, because the conversion to size_t would turn it into an enormous
// count.
void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// level is the depth of the line on which the value starts. The opening bracket is written without
// indentation, since the caller has already placed it, and the closing one returns to level. Empty
// containers and scalars take the compact form, so {} and [] stay on one line.
void write_pretty(std::string& out, const Json& v, int level) {
  if (v.is_array() && !v.empty()) {
    json_write_pretty_array(out, v, level);
  } else if (v.is_object() && !v.empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& [k, e] : v.items()) json_write_pretty_entry(out, first, k, e, level + 1);
    out.push_back('\n');
    indent(out, level);
    out.push_back('}');
  } else {
    write_compact(out, v);
  }
}
}  // namespace

// level is that of the member itself, one deeper than the object around it, and it also serves as
// the starting level of the value. No newline follows the value; the next entry or the closing
// brace brings its own.
void json_write_pretty_entry(std::string& out, bool& first, std::string_view name, const Json& v, int level) {
  if (!first) out += ",\n";
  first = false;
  indent(out, level);
  json_write_escaped_str(out, name);
  out += ": ";
  write_pretty(out, v, level);
}

// Elements sit one level deeper than the brackets. At level 0, the array [1,2] becomes a bracket,
// two lines indented by two spaces with a comma after the 1, and a closing bracket at the margin.
void json_write_pretty_array(std::string& out, const Json& v, int level) {
  if (v.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  bool first = true;
  for (const auto& e : v) {
    if (!first) out += ",\n";
    first = false;
    indent(out, level + 1);
    write_pretty(out, e, level + 1);
  }
  out.push_back('\n');
  indent(out, level);
  out.push_back(']');
}

void json_write_value(std::string& out, const Json& v) { write_compact(out, v); }
void json_write_value_pretty(std::string& out, const Json& v) { write_pretty(out, v, 0); }
std::string write_value(const Json& v) {
  std::string out;
  write_compact(out, v);
  return out;
}
std::string write_value_pretty(const Json& v) {
  std::string out;
  write_pretty(out, v, 0);
  return out;
}

// Clears first, so the next member written with the same flag gets its comma. The value must be
// appended straight afterwards, as the text ends in a colon.
void json_write_member_name(std::string& out, bool& first, std::string_view name) {
  if (!first) out.push_back(',');
  first = false;
  json_write_escaped_str(out, name);
  out.push_back(':');
}

void json_write_str_entry(std::string& out, bool& first, std::string_view name, std::string_view v) {
  json_write_member_name(out, first, name);
  json_write_escaped_str(out, v);
}
// An empty optional still writes its member, with null as the value, so the name is present either
// way.
void json_write_opt_str_entry(std::string& out, bool& first, std::string_view name,
                              const std::optional<std::string>& v) {
  json_write_member_name(out, first, name);
  if (v) {
    json_write_escaped_str(out, *v);
  } else {
    out += "null";
  }
}
void json_write_str_list_entry(std::string& out, bool& first, std::string_view name,
                               const std::vector<std::string>& v) {
  json_write_member_name(out, first, name);
  out.push_back('[');
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k) out.push_back(',');
    json_write_escaped_str(out, v[k]);
  }
  out.push_back(']');
}
// Each byte becomes a decimal number from 0 to 255, not a character; an empty span gives [].
void json_write_byte_list_entry(std::string& out, bool& first, std::string_view name,
                                std::span<const std::uint8_t> v) {
  json_write_member_name(out, first, name);
  out.push_back('[');
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k) out.push_back(',');
    json_write_u64(out, v[k]);
  }
  out.push_back(']');
}
// Widening to 64 bits makes the value print as a number.
void json_write_u8_entry(std::string& out, bool& first, std::string_view name, std::uint8_t v) {
  json_write_member_name(out, first, name);
  json_write_u64(out, v);
}
void json_write_u16_entry(std::string& out, bool& first, std::string_view name, std::uint16_t v) {
  json_write_member_name(out, first, name);
  json_write_u64(out, v);
}
void json_write_opt_u32_entry(std::string& out, bool& first, std::string_view name,
                              const std::optional<std::uint32_t>& v) {
  json_write_member_name(out, first, name);
  if (v) {
    json_write_u64(out, *v);
  } else {
    out += "null";
  }
}
void json_write_i64_entry(std::string& out, bool& first, std::string_view name, std::int64_t v) {
  json_write_member_name(out, first, name);
  json_write_i64(out, v);
}
void json_write_bool_entry(std::string& out, bool& first, std::string_view name, bool v) {
  json_write_member_name(out, first, name);
  out += v ? "true" : "false";
}
// The value is written compactly whatever its depth, so a tree can stand among the other members
// of a compact object.
void json_write_value_entry(std::string& out, bool& first, std::string_view name, const Json& v) {
  json_write_member_name(out, first, name);
  json_write_value(out, v);
}
void json_write_opt_value_entry(std::string& out, bool& first, std::string_view name,
                                const std::optional<Json>& v) {
  json_write_member_name(out, first, name);
  if (v) {
    json_write_value(out, *v);
  } else {
    out += "null";
  }
}

}  // namespace kelv::core::records
