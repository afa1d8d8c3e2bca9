// Random values of any described record, for write-then-read identity and
// differential tests. Texts mix ASCII, escapes, control characters, the
// solidus and multi-byte characters; integers reach their extremes.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records::testing {

// One seeded engine feeds the draws, so a fixed seed and standard library repeat the same values.
// Depth is shared by nested vectors and JSON containers, which raise it on entry and restore it on
// leaving.
struct GenContext {
  std::mt19937_64 rng;
  int depth = 0;
  bool floats = true;
  explicit GenContext(std::uint64_t seed) : rng(seed) {}
  // n must be at least 1: for 0, n - 1 wraps and the range becomes all 64-bit values.
  std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); }
  bool coin() { return below(2) == 0; }
};

template <class T, class Enable = void>
struct Gen;

template <>
struct Gen<std::string> {
  static std::string make(GenContext& g) {
    static const char* const pieces[] = {"a",  "Zz", "\"", "\\", "/", "\n", "\t", std::string_view("\0", 1).data(),
                                         "\x1f", "\x7f", "é", "😀", "\xE2\x80\xA8", "ünïcode", "<a@b>", " ", "{}[],:"};
    std::string out;
    const auto n = g.below(6);
    for (std::uint64_t k = 0; k < n; ++k) {
      const auto p = g.below(std::size(pieces));
      // Piece 7 is a lone NUL. Appending it as a C string would add nothing, so the character is
      // pushed by itself.
      if (p == 7) {
        out.push_back('\0');
      } else {
        out += pieces[p];
      }
    }
    return out;
  }
};

template <>
struct Gen<bool> {
  static bool make(GenContext& g) { return g.coin(); }
};

template <class T>
struct Gen<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T make(GenContext& g) {
    switch (g.below(4)) {
      case 0: return std::numeric_limits<T>::min();
      case 1: return std::numeric_limits<T>::max();
      case 2: return static_cast<T>(g.below(100));
      // The conversion keeps the low bits of a 64-bit draw, so signed types get negative values
      // here too.
      default: return static_cast<T>(g.rng());
    }
  }
};

template <class T>
struct Gen<std::optional<T>> {
  static std::optional<T> make(GenContext& g) {
    if (g.coin()) return std::nullopt;
    return Gen<T>::make(g);
  }
};

template <class T>
struct Gen<std::vector<T>> {
  static std::vector<T> make(GenContext& g) {
    std::vector<T> out;
    // Ends the recursion of records that hold vectors of themselves: vectors fill at depths 0 to 3
    // and come back empty from depth 4.
    if (g.depth > 3) return out;
    ++g.depth;
    const auto n = g.below(4);
    for (std::uint64_t k = 0; k < n; ++k) out.push_back(Gen<T>::make(g));
    --g.depth;
    return out;
  }
};

template <class T>
struct Gen<std::map<std::string, T>> {
  static std::map<std::string, T> make(GenContext& g) {
    std::map<std::string, T> out;
    const auto n = g.below(4);
    // A key drawn twice overwrites its earlier value, so the map can hold fewer than n entries.
    for (std::uint64_t k = 0; k < n; ++k) out[Gen<std::string>::make(g)] = Gen<T>::make(g);
    return out;
  }
};

template <>
struct Gen<Json> {
  static Json make(GenContext& g) {
    // Kinds 0 to 4 are scalars, 5 and 6 containers. From depth 3 on only scalars are drawn, which
    // bounds the nesting.
    const auto kinds = g.depth > 2 ? 5u : 7u;
    switch (g.below(kinds)) {
      case 0: return nullptr;
      case 1: return g.coin();
      case 2: return g.rng();
      case 3: return -static_cast<std::int64_t>(g.below(1000000)) - 1;
      // Gives -1 to -1000000, never zero, so the value is always negative, while the case above
      // yields unsigned numbers.
      case 4:
        // Sixty-fourths are exact in binary: a draw of 96 gives 1.5 + 0.5 = 2.0, a whole number
        // still held as a double. With floats off a text takes its place.
        if (g.floats) return static_cast<double>(g.below(1000000)) / 64.0 + 0.5;
        return Gen<std::string>::make(g);
      case 5: {
        ++g.depth;
        Json a = Json::array();
        for (auto n = g.below(3); n > 0; --n) a.push_back(make(g));
        --g.depth;
        return a;
      }
      default: {
        ++g.depth;
        Json o = Json::object();
        for (auto n = g.below(3); n > 0; --n) o[Gen<std::string>::make(g)] = make(g);
        --g.depth;
        return o;
      }
    }
  }
};

// An engaged optional never holds null: null is how absence is written.
template <>
struct Gen<std::optional<Json>> {
  static std::optional<Json> make(GenContext& g) {
    auto v = Gen<Json>::make(g);
    if (v.is_null()) return std::nullopt;
    return v;
  }
};

// Casts an index into the name table, so the enumerators must run from 0 without gaps.
template <class E>
struct Gen<E, std::enable_if_t<DescribedEnum<E>>> {
  static E make(GenContext& g) { return static_cast<E>(g.below(EnumInfo<E>::names.size())); }
};

template <class R>
struct Gen<R, std::enable_if_t<DescribedRecord<R>>> {
  static R make(GenContext& g) {
    R r{};
    // The comma fold fills the described members from left to right, which keeps the draws in a
    // fixed order. A member not listed in the fields keeps its initial value.
    std::apply(
        [&](const auto&... f) {
          ((r.*(f.member) = Gen<typename std::remove_cvref_t<decltype(f)>::Type>::make(g)), ...);
        },
        RecordInfo<R>::fields);
    return r;
  }
};

}  // namespace kelv::core::records::testing
