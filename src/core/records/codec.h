// Records described once, read and written everywhere by the same code.
//
// A record is a plain struct; one RecordInfo specialisation lists its members
// in declaration order, each with its JSON name, its read rule and its write
// rule:
//
//   template <> struct RecordInfo<EmailAddress> {
//     static constexpr std::string_view name = "EmailAddress";
//     static constexpr auto fields = std::tuple{
//         field("name", &EmailAddress::name, Read::Optional),
//         field("addr", &EmailAddress::addr)};
//   };
//
// From that table the codecs below read JSON text (object form with members
// in any order, or array form in declaration order), read a value tree, write
// compact text in declaration order, and build a value tree (whose members a
// writer then puts in name order). Member values are handled by the codec of
// their C++ type: std::string, bool, fixed-width integers, std::optional,
// std::vector, std::map<std::string, T>, Json (any value), described
// enumerations and described records.
//
// Read rules: Required (missing key or array element fails), Optional (the
// member is a std::optional; a missing key or null gives absent, but the
// array form needs its element), Default (a missing key or a missing trailing
// element leaves the value the struct's member initialiser gives it).
// Write rules: Always, or OmitEmpty (left out when absent, empty, 0 or false).
// A record whose table sets `objects_only = true` is read from an object
// only: an array in its place is the wrong type, like any other value.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/records/json_error.h"
#include "core/records/json_reader.h"
#include "core/records/json_write.h"

namespace kelv::core::records {

enum class Read : std::uint8_t { Required, Optional, Default };
enum class Write : std::uint8_t { Always, OmitEmpty };

template <class R, class T>
struct Field {
  using Record = R;
  using Type = T;
  std::string_view key;
  T R::*member;
  Read read;
  Write write;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member, Read read = Read::Required,
                            Write write = Write::Always) {
  return {key, member, read, write};
}

// Specialised per record: `name` and `fields` (a tuple of Field).
template <class R>
struct RecordInfo;
// Specialised per enumeration without data: `name` and `names`, the JSON
// names in declaration order; the enumerators are 0, 1, 2, ... in that order.
template <class E>
struct EnumInfo;

template <class T>
concept DescribedRecord = requires {
  RecordInfo<T>::name;
  RecordInfo<T>::fields;
};
template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires { EnumInfo<T>::names; };

// Error collector of the value-tree readers (no positions there).
struct ValueIn {
  std::optional<JsonError> error;
  bool fail(std::string message) {
    if (!error) error = JsonError{std::move(message)};
    return false;
  }
  bool invalid_type(const Json& j, std::string_view expected);
};

Unexpected unexpected_of(const Json& j);

namespace detail {
inline constexpr const char* kEofValue = "EOF while parsing a value";
}

template <class T, class Enable = void>
struct Codec;

// ---- text -------------------------------------------------------------------
template <>
struct Codec<std::string> {
  static constexpr std::string_view expecting = "a string";
  static bool read(JsonReader& in, std::string& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c != '"') return in.invalid_type_here(expecting);
    in.eat();
    return in.string_body(out);
  }
  static bool read(const Json& j, std::string& out, ValueIn& in) {
    if (!j.is_string()) return in.invalid_type(j, expecting);
    const auto& s = j.get_ref<const std::string&>();
    if (!valid_utf8(s)) return in.fail("invalid unicode code point");
    out = s;
    return true;
  }
  static void write(std::string& out, const std::string& v) { json_write_escaped_str(out, v); }
  static Json to_value(const std::string& v) { return valid_utf8(v) ? Json(v) : Json(utf8_lossy(v)); }
  static bool empty(const std::string& v) { return v.empty(); }
};

// ---- flag -------------------------------------------------------------------
template <>
struct Codec<bool> {
  static constexpr std::string_view expecting = "a boolean";
  static bool read(JsonReader& in, bool& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c == 't') {
      in.eat();
      out = true;
      return in.ident("rue");
    }
    if (c == 'f') {
      in.eat();
      out = false;
      return in.ident("alse");
    }
    return in.invalid_type_here(expecting);
  }
  static bool read(const Json& j, bool& out, ValueIn& in) {
    if (!j.is_boolean()) return in.invalid_type(j, expecting);
    out = j.get<bool>();
    return true;
  }
  static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
  static Json to_value(bool v) { return Json(v); }
  static bool empty(bool v) { return !v; }
};

// ---- integers ---------------------------------------------------------------
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else static_assert(sizeof(T) == 0, "unsupported integer width");
}

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr std::string_view expecting = integer_name<T>();

  // Empty result: accepted; otherwise the error message.
  static std::optional<std::string> convert(const ParsedNumber& n, T& out) {
    switch (n.kind) {
      case ParsedNumber::Kind::U64:
        if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          out = static_cast<T>(n.u);
          return std::nullopt;
        }
        return msg::invalid_value(Unexpected::unsigned_int(n.u), expecting);
      case ParsedNumber::Kind::I64:
        if constexpr (std::is_signed_v<T>) {
          if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
            out = static_cast<T>(n.i);
            return std::nullopt;
          }
        }
        return msg::invalid_value(Unexpected::signed_int(n.i), expecting);
      case ParsedNumber::Kind::F64:
        return msg::invalid_type(Unexpected::floating(n.f), expecting);
    }
    return msg::invalid_type(Unexpected::floating(n.f), expecting);
  }
  static bool read(JsonReader& in, T& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c != '-' && (c < '0' || c > '9')) return in.invalid_type_here(expecting);
    ParsedNumber n;
    if (!in.number(n)) return false;
    if (auto err = convert(n, out)) {
      in.fail_bare(std::move(*err));
      in.fix();
      return false;
    }
    return true;
  }
  static bool read(const Json& j, T& out, ValueIn& in) {
    ParsedNumber n;
    if (j.is_number_unsigned()) {
      n.kind = ParsedNumber::Kind::U64;
      n.u = j.get<std::uint64_t>();
    } else if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      if (v >= 0) {
        n.kind = ParsedNumber::Kind::U64;
        n.u = static_cast<std::uint64_t>(v);
      } else {
        n.kind = ParsedNumber::Kind::I64;
        n.i = v;
      }
    } else if (j.is_number_float()) {
      n.kind = ParsedNumber::Kind::F64;
      n.f = j.get<double>();
    } else {
      return in.invalid_type(j, expecting);
    }
    if (auto err = convert(n, out)) return in.fail(std::move(*err));
    return true;
  }
  static void write(std::string& out, T v) {
    if constexpr (std::is_signed_v<T>) {
      json_write_i64(out, v);
    } else {
      json_write_u64(out, v);
    }
  }
  static Json to_value(T v) {
    if constexpr (std::is_signed_v<T>) {
      return Json(static_cast<std::int64_t>(v));
    } else {
      return Json(static_cast<std::uint64_t>(v));
    }
  }
  static bool empty(T v) { return v == 0; }
};

// ---- optional ---------------------------------------------------------------
template <class T>
struct Codec<std::optional<T>> {
  static bool read(JsonReader& in, std::optional<T>& out) {
    if (in.peek_ws() == 'n') {
      in.eat();
      out.reset();
      return in.ident("ull");
    }
    out.emplace();
    return Codec<T>::read(in, *out);
  }
  static bool read(const Json& j, std::optional<T>& out, ValueIn& in) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<T>::read(j, *out, in);
  }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(out, *v);
    } else {
      out += "null";
    }
  }
  static Json to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Json(nullptr); }
  static bool empty(const std::optional<T>& v) { return !v.has_value(); }
};

// ---- list -------------------------------------------------------------------
template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view expecting = "a sequence";
  static bool read(JsonReader& in, std::vector<T>& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c != '[') return in.invalid_type_here(expecting);
    if (!in.enter()) return false;
    in.eat();
    bool first = true, has = false;
    for (;;) {
      if (!in.next_element(first, has)) break;
      if (!has) {
        in.leave();
        if (in.end_seq()) return true;
        break;
      }
      T elem{};
      if (!Codec<T>::read(in, elem)) break;
      out.push_back(std::move(elem));
    }
    in.fix_after_seq();
    return false;
  }
  static bool read(const Json& j, std::vector<T>& out, ValueIn& in) {
    if (!j.is_array()) return in.invalid_type(j, expecting);
    out.reserve(j.size());
    for (const auto& e : j) {
      T elem{};
      if (!Codec<T>::read(e, elem, in)) return false;
      out.push_back(std::move(elem));
    }
    return true;
  }
  static void write(std::string& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k) out.push_back(',');
      Codec<T>::write(out, v[k]);
    }
    out.push_back(']');
  }
  static Json to_value(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(Codec<T>::to_value(e));
    return a;
  }
  static bool empty(const std::vector<T>& v) { return v.empty(); }
};

// ---- map keyed by text (written in ascending byte order of the keys) --------
template <class T>
struct Codec<std::map<std::string, T>> {
  static constexpr std::string_view expecting = "a map";
  static bool read(JsonReader& in, std::map<std::string, T>& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c != '{') return in.invalid_type_here(expecting);
    if (!in.enter()) return false;
    in.eat();
    bool first = true, has = false;
    std::string_view key;
    for (;;) {
      if (!in.next_key(first, has, key)) break;
      if (!has) {
        in.leave();
        if (in.end_map()) return true;
        break;
      }
      std::string k(key);
      if (!in.colon()) break;
      T elem{};
      if (!Codec<T>::read(in, elem)) break;
      out.insert_or_assign(std::move(k), std::move(elem));  // a repeated key keeps its last value
    }
    in.fix_after_map();
    return false;
  }
  static bool read(const Json& j, std::map<std::string, T>& out, ValueIn& in) {
    if (!j.is_object()) return in.invalid_type(j, expecting);
    for (const auto& [k, e] : j.items()) {
      if (!valid_utf8(k)) return in.fail("invalid unicode code point");
      T elem{};
      if (!Codec<T>::read(e, elem, in)) return false;
      out.insert_or_assign(k, std::move(elem));
    }
    return true;
  }
  static void write(std::string& out, const std::map<std::string, T>& v) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, e] : v) {
      json_write_member_name(out, first, k);
      Codec<T>::write(out, e);
    }
    out.push_back('}');
  }
  static Json to_value(const std::map<std::string, T>& v) {
    Json o = Json::object();
    for (const auto& [k, e] : v) o[utf8_lossy(k)] = Codec<T>::to_value(e);
    return o;
  }
  static bool empty(const std::map<std::string, T>& v) { return v.empty(); }
};

// ---- any JSON value ---------------------------------------------------------
template <>
struct Codec<Json> {
  static bool read(JsonReader& in, Json& out) { return in.value(out); }
  static bool read(const Json& j, Json& out, ValueIn&) {
    out = j;
    return true;
  }
  static void write(std::string& out, const Json& v) { json_write_value(out, v); }
  static Json to_value(const Json& v) { return v; }
  static bool empty(const Json& v) { return v.is_null(); }
};

// ---- enumerations without data ----------------------------------------------
template <class E>
constexpr std::string_view enum_name(E v) {
  return EnumInfo<E>::names[static_cast<std::size_t>(v)];
}

template <class E>
std::optional<E> enum_from_name(std::string_view s) {
  const auto& names = EnumInfo<E>::names;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == s) return static_cast<E>(k);
  return std::nullopt;
}

template <class E>
struct Codec<E, std::enable_if_t<DescribedEnum<E>>> {
  static std::string unknown(std::string_view s) {
    const auto& names = EnumInfo<E>::names;
    return msg::unknown_variant(s, std::span<const std::string_view>(names.data(), names.size()));
  }
  static bool variant(JsonReader& in, E& out) {
    std::string_view name;
    if (!in.key_body(name)) return false;
    if (auto v = enum_from_name<E>(name)) {
      out = *v;
      return true;
    }
    in.fail_bare(unknown(name));
    in.fix();
    return false;
  }
  static bool read(JsonReader& in, E& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c == '"') {
      in.eat();
      return variant(in, out);
    }
    if (c != '{') return in.fail_peek("expected value");
    if (!in.enter()) return false;
    in.eat();
    const int k = in.peek_ws();
    if (k < 0) return in.fail_peek(detail::kEofValue);
    if (k != '"') return in.invalid_type_here("variant identifier");
    in.eat();
    if (!variant(in, out) || !in.colon()) return false;
    const int v = in.peek_ws();
    if (v < 0) return in.fail_peek(detail::kEofValue);
    if (v != 'n') return in.invalid_type_here("unit");
    in.eat();
    if (!in.ident("ull")) return false;
    in.leave();
    const int e = in.peek_ws();
    if (e == '}') {
      in.eat();
      return true;
    }
    return in.fail(e < 0 ? "EOF while parsing an object" : "expected value");
  }
  static bool read(const Json& j, E& out, ValueIn& in) {
    if (j.is_string()) {
      const auto& s = j.get_ref<const std::string&>();
      if (auto v = enum_from_name<E>(s)) {
        out = *v;
        return true;
      }
      return in.fail(unknown(s));
    }
    if (j.is_object()) {
      if (j.size() != 1) return in.fail(msg::invalid_value(Unexpected::of(Unexpected::Kind::Map), "map with a single key"));
      const auto it = j.begin();
      auto v = enum_from_name<E>(it.key());
      if (!v) return in.fail(unknown(it.key()));
      if (!it.value().is_null()) return in.invalid_type(it.value(), "unit");
      out = *v;
      return true;
    }
    return in.invalid_type(j, "string or map");
  }
  static void write(std::string& out, E v) { json_write_escaped_str(out, enum_name(v)); }
  static Json to_value(E v) { return Json(std::string(enum_name(v))); }
  static bool empty(E) { return false; }
};

// ---- records ----------------------------------------------------------------
// The member writers of described kinds (defined below, after the codecs).
template <DescribedEnum E>
void json_write_enum_entry(std::string& out, bool& first, std::string_view name, E v);
template <class R>
void json_write_record_entry(std::string& out, bool& first, std::string_view name, const R& v);
template <class R>
void json_write_opt_record_entry(std::string& out, bool& first, std::string_view name, const std::optional<R>& v);
template <class R>
void json_write_record_list_entry(std::string& out, bool& first, std::string_view name, const std::vector<R>& v);

template <class T>
struct IsOptional : std::false_type {
  using Inner = void;
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsVector : std::false_type {
  using Inner = void;
};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Inner = T;
};

// One member of a record written directly: the member writer of its kind,
// or, for a kind without one (maps, other integers, lists of numbers), its
// name and then the value's own codec.
template <class T>
void json_write_field_entry(std::string& out, bool& first, std::string_view name, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    json_write_str_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    json_write_opt_str_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    json_write_str_list_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    json_write_byte_list_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    json_write_u8_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    json_write_u16_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>) {
    json_write_opt_u32_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    json_write_i64_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    json_write_bool_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, Json>) {
    json_write_value_entry(out, first, name, v);
  } else if constexpr (std::is_same_v<T, std::optional<Json>>) {
    json_write_opt_value_entry(out, first, name, v);
  } else if constexpr (DescribedEnum<T>) {
    json_write_enum_entry(out, first, name, v);
  } else if constexpr (DescribedRecord<T>) {
    json_write_record_entry(out, first, name, v);
  } else if constexpr (IsOptional<T>::value && DescribedRecord<typename IsOptional<T>::Inner>) {
    json_write_opt_record_entry(out, first, name, v);
  } else if constexpr (IsVector<T>::value && DescribedRecord<typename IsVector<T>::Inner>) {
    json_write_record_list_entry(out, first, name, v);
  } else {
    json_write_member_name(out, first, name);
    Codec<T>::write(out, v);
  }
}

template <class R>
struct Codec<R, std::enable_if_t<DescribedRecord<R>>> {
  using Fields = std::remove_cvref_t<decltype(RecordInfo<R>::fields)>;
  static constexpr std::size_t N = std::tuple_size_v<Fields>;
  static_assert(N <= 64, "a record has at most 64 members");

  static constexpr std::array<std::string_view, N> keys() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, N>{f.key...}; },
                      RecordInfo<R>::fields);
  }
  static constexpr std::array<Read, N> rules() {
    return std::apply([](const auto&... f) { return std::array<Read, N>{f.read...}; }, RecordInfo<R>::fields);
  }
  static constexpr auto kKeys = keys();
  static constexpr auto kRules = rules();
  static constexpr bool objects_only() {
    if constexpr (requires { RecordInfo<R>::objects_only; }) return RecordInfo<R>::objects_only;
    return false;
  }

  // "struct Name", or the text the record's table gives (variants of an
  // enumeration with data: "struct variant Launch::Mailto").
  static std::string expecting() {
    if constexpr (requires { RecordInfo<R>::expecting; }) {
      return std::string(RecordInfo<R>::expecting);
    } else {
      return "struct " + std::string(RecordInfo<R>::name);
    }
  }
  static std::string expecting_elements() {
    return expecting() + " with " + std::to_string(N) + (N == 1 ? " element" : " elements");
  }

  static int find(std::string_view key) {
    for (std::size_t k = 0; k < N; ++k)
      if (kKeys[k] == key) return static_cast<int>(k);
    return -1;
  }

  template <std::size_t I>
  static bool read_one(JsonReader& in, R& out) {
    const auto& f = std::get<I>(RecordInfo<R>::fields);
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    return Codec<T>::read(in, out.*(f.member));
  }
  template <std::size_t I>
  static bool read_one(const Json& j, R& out, ValueIn& in) {
    const auto& f = std::get<I>(RecordInfo<R>::fields);
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    return Codec<T>::read(j, out.*(f.member), in);
  }
  template <std::size_t... I>
  static bool read_field(JsonReader& in, R& out, std::size_t idx, std::index_sequence<I...>) {
    bool ok = false;
    (void)((idx == I ? (ok = read_one<I>(in, out), true) : false) || ...);
    return ok;
  }
  template <std::size_t... I>
  static bool read_field(const Json& j, R& out, ValueIn& in, std::size_t idx, std::index_sequence<I...>) {
    bool ok = false;
    (void)((idx == I ? (ok = read_one<I>(j, out, in), true) : false) || ...);
    return ok;
  }

  static bool settle_missing(std::uint64_t seen, std::string& message) {
    for (std::size_t k = 0; k < N; ++k) {
      if (!(seen & (std::uint64_t{1} << k)) && kRules[k] == Read::Required) {
        message = msg::missing_field(kKeys[k]);
        return false;
      }
    }
    return true;
  }

  static bool visit_map(JsonReader& in, R& out) {
    bool first = true, has = false;
    std::string_view key;
    std::uint64_t seen = 0;
    for (;;) {
      if (!in.next_key(first, has, key)) return false;
      if (!has) break;
      const int idx = find(key);
      if (idx < 0) {
        if (!in.colon() || !in.skip_value()) return false;
        continue;
      }
      const auto bit = std::uint64_t{1} << idx;
      if (seen & bit) return in.fail_bare(msg::duplicate_field(kKeys[static_cast<std::size_t>(idx)]));
      seen |= bit;
      if (!in.colon()) return false;
      if (!read_field(in, out, static_cast<std::size_t>(idx), std::make_index_sequence<N>{})) return false;
    }
    std::string message;
    if (!settle_missing(seen, message)) return in.fail_bare(std::move(message));
    return true;
  }

  static bool visit_seq(JsonReader& in, R& out) {
    bool first = true, has = false;
    for (std::size_t k = 0; k < N; ++k) {
      if (!in.next_element(first, has)) return false;
      if (has) {
        if (!read_field(in, out, k, std::make_index_sequence<N>{})) return false;
      } else if (kRules[k] != Read::Default) {
        return in.fail_bare(msg::invalid_length(k, expecting_elements()));
      }
    }
    return true;
  }

  static bool read(JsonReader& in, R& out) {
    const int c = in.peek_ws();
    if (c < 0) return in.fail_peek(detail::kEofValue);
    if (c == '{') {
      if (!in.enter()) return false;
      in.eat();
      if (visit_map(in, out)) {
        in.leave();
        if (in.end_map()) return true;
      }
      in.fix_after_map();
      return false;
    }
    if (c == '[' && !objects_only()) {
      if (!in.enter()) return false;
      in.eat();
      if (visit_seq(in, out)) {
        in.leave();
        if (in.end_seq()) return true;
      }
      in.fix_after_seq();
      return false;
    }
    return in.invalid_type_here(expecting());
  }

  static bool read(const Json& j, R& out, ValueIn& in) {
    if (j.is_array() && !objects_only()) {
      const std::size_t size = j.size();
      for (std::size_t k = 0; k < N; ++k) {
        if (k < size) {
          if (!read_field(j[k], out, in, k, std::make_index_sequence<N>{})) return false;
        } else if (kRules[k] != Read::Default) {
          return in.fail(msg::invalid_length(k, expecting_elements()));
        }
      }
      if (size > N) return in.fail(msg::invalid_length(size, "fewer elements in array"));
      return true;
    }
    if (j.is_object()) {
      std::uint64_t seen = 0;
      for (const auto& [key, value] : j.items()) {
        const int idx = find(key);
        if (idx < 0) continue;
        seen |= std::uint64_t{1} << idx;
        if (!read_field(value, out, in, static_cast<std::size_t>(idx), std::make_index_sequence<N>{})) return false;
      }
      std::string message;
      if (!settle_missing(seen, message)) return in.fail(std::move(message));
      return true;
    }
    return in.invalid_type(j, expecting());
  }

  static void write(std::string& out, const R& v) {
    out.push_back('{');
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                using T = typename std::remove_cvref_t<decltype(f)>::Type;
                const auto& value = v.*(f.member);
                if (f.write == Write::OmitEmpty && Codec<T>::empty(value)) return;
                json_write_field_entry(out, first, f.key, value);
              }(),
              ...);
        },
        RecordInfo<R>::fields);
    out.push_back('}');
  }

  // Adds the record's members to an object (flat embedding).
  static void append_members(Json& obj, const R& v) {
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                using T = typename std::remove_cvref_t<decltype(f)>::Type;
                const auto& value = v.*(f.member);
                if (f.write == Write::OmitEmpty && Codec<T>::empty(value)) return;
                obj[std::string(f.key)] = Codec<T>::to_value(value);
              }(),
              ...);
        },
        RecordInfo<R>::fields);
  }
  static Json to_value(const R& v) {
    Json obj = Json::object();
    append_members(obj, v);
    return obj;
  }
  static bool empty(const R&) { return false; }
};

// ---- entry points -------------------------------------------------------------

// Reads one whole JSON text (only white space may follow the value).
template <class T>
JsonResult<T> read_json(std::string_view text) {
  JsonReader in(text);
  T value{};
  if (Codec<T>::read(in, value) && in.end()) return value;
  return std::unexpected(in.error.value_or(JsonError{"invalid JSON"}));
}
template <class T>
JsonResult<T> read_json(std::span<const std::uint8_t> bytes) {
  return read_json<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Reads a value tree received from elsewhere (web bridge, synchronisation).
template <class T>
JsonResult<T> read_json_value(const Json& j) {
  ValueIn in;
  T value{};
  if (Codec<T>::read(j, value, in)) return value;
  return std::unexpected(in.error.value_or(JsonError{"invalid JSON"}));
}

// Compact text, members in declaration order.
template <class T>
std::string write_json(const T& v) {
  std::string out;
  Codec<T>::write(out, v);
  return out;
}

// A value tree (its objects list their members by name when written).
template <class T>
Json to_json_value(const T& v) {
  return Codec<T>::to_value(v);
}

// Compact text of the tree form (members in ascending byte order of names).
template <class T>
std::string write_json_tree(const T& v) {
  return write_value(to_json_value(v));
}

}  // namespace kelv::core::records

namespace kelv::core::records {

// Member writers for records of any described kind (see json_write.h for
// the plain kinds): each appends "," unless first, the name, ":" and value.
template <DescribedEnum E>
void json_write_enum_entry(std::string& out, bool& first, std::string_view name, E v) {
  json_write_member_name(out, first, name);
  Codec<E>::write(out, v);
}
template <class R>
void json_write_record_entry(std::string& out, bool& first, std::string_view name, const R& v) {
  json_write_member_name(out, first, name);
  Codec<R>::write(out, v);
}
template <class R>
void json_write_opt_record_entry(std::string& out, bool& first, std::string_view name, const std::optional<R>& v) {
  json_write_member_name(out, first, name);
  Codec<std::optional<R>>::write(out, v);
}
template <class R>
void json_write_record_list_entry(std::string& out, bool& first, std::string_view name, const std::vector<R>& v) {
  json_write_member_name(out, first, name);
  Codec<std::vector<R>>::write(out, v);
}
// A map keyed by text as one object, each value in its record form.
template <class R>
std::string json_write_text_map(const std::map<std::string, R>& m) {
  return write_json(m);
}

}  // namespace kelv::core::records
