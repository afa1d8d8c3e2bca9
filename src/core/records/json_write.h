// The byte form of written JSON.
//
// Compact text has no white space; a string is written between double quotes
// with \" \\ \b \t \n \f \r, \u00XX (lower-case hex) for the other control
// characters, and every other character - the solidus and all non-ASCII
// characters included - as its UTF-8 bytes. A text that is not valid UTF-8
// never makes a writer fail: each ill-formed sequence is written as U+FFFD.
// Generic values (trees) write their object members in ascending byte order
// of the names; the pretty form indents by two spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::core::records {

using Json = nlohmann::json;

void json_write_escaped_str(std::string& out, std::string_view s);
void json_write_u64(std::string& out, std::uint64_t v);
void json_write_i64(std::string& out, std::int64_t v);
// Shortest form that reads back as the same number (1.5, 1e300, 2.0);
// NaN and infinities are written as null.
void json_write_f64(std::string& out, double v);

// A generic value, compact / pretty (two spaces per level, ": " after names).
void json_write_value(std::string& out, const Json& v);
void json_write_value_pretty(std::string& out, const Json& v);
std::string write_value(const Json& v);
std::string write_value_pretty(const Json& v);

// The steps of the pretty form, for a value at nesting `level`: one member
// of an object (",\n" unless first, the indented name, ": ", the value),
// and a whole array (its elements one per line, "[]" when empty).
void json_write_pretty_entry(std::string& out, bool& first, std::string_view name, const Json& v, int level);
void json_write_pretty_array(std::string& out, const Json& v, int level);

// Replaces every ill-formed UTF-8 sequence by U+FFFD.
std::string utf8_lossy(std::string_view s);

// Member writers: each appends "," unless it writes the object's first
// member, then the quoted name, ":" and the value.
void json_write_str_entry(std::string& out, bool& first, std::string_view name, std::string_view v);
void json_write_opt_str_entry(std::string& out, bool& first, std::string_view name,
                              const std::optional<std::string>& v);
void json_write_str_list_entry(std::string& out, bool& first, std::string_view name,
                               const std::vector<std::string>& v);
void json_write_byte_list_entry(std::string& out, bool& first, std::string_view name,
                                std::span<const std::uint8_t> v);
void json_write_u8_entry(std::string& out, bool& first, std::string_view name, std::uint8_t v);
void json_write_u16_entry(std::string& out, bool& first, std::string_view name, std::uint16_t v);
void json_write_opt_u32_entry(std::string& out, bool& first, std::string_view name,
                              const std::optional<std::uint32_t>& v);
void json_write_i64_entry(std::string& out, bool& first, std::string_view name, std::int64_t v);
void json_write_bool_entry(std::string& out, bool& first, std::string_view name, bool v);
void json_write_value_entry(std::string& out, bool& first, std::string_view name, const Json& v);
void json_write_opt_value_entry(std::string& out, bool& first, std::string_view name,
                                const std::optional<Json>& v);
// The name part shared by all member writers.
void json_write_member_name(std::string& out, bool& first, std::string_view name);

}  // namespace kelv::core::records
