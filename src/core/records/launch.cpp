/*
 * Converts launch actions between records and JSON in which one object key names the variant and
 * its value holds the content. There are two readers, one consuming text through a JsonReader and
 * one walking a parsed value tree, and both recognise names through the same lookup and reject a
 * bare name or a second member. The writer builds the whole array as one text, or gives an error
 * instead of a partial one.
 */
#include "core/records/launch.h"

#include <array>

namespace kelv::core::records {

namespace {
// The names listed in unknown-variant errors. variant_of compares against its own literals, so a
// new variant must be added in both places.
constexpr std::array<std::string_view, 2> kVariants{"Mailto", "Eml"};

std::optional<Launch::Kind> variant_of(std::string_view s) {
  if (s == "Mailto") return Launch::Kind::Mailto;
  if (s == "Eml") return Launch::Kind::Eml;
  return std::nullopt;
}

// Reads a variant name after its opening quote; an unknown name sets the
// error and moves the reader past the value.
bool read_variant_name(JsonReader& in, Launch::Kind& kind) {
  std::string_view name;
  if (!in.key_body(name)) return false;
  const auto k = variant_of(name);
  if (!k) {
    in.fail_bare(msg::unknown_variant(name, kVariants));
    in.fix();
    return false;
  }
  // Written only for a known name, so a failed read leaves the caller's kind as it was.
  kind = *k;
  return true;
}

// Reads the content after the colon according to out.kind, which must already be set. Only the
// member of that kind is written; a reused record keeps its old value in the other one.
bool read_body(JsonReader& in, Launch& out) {
  if (out.kind == Launch::Kind::Mailto) return Codec<LaunchMailto>::read(in, out.mailto);
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek("EOF while parsing a value");
  if (c != '"') return in.invalid_type_here("path string");
  in.eat();
  return in.string_body(out.path);
}
}  // namespace

bool Codec<Launch>::read(JsonReader& in, Launch& out) {
  const int c = in.peek_ws();
  if (c < 0) return in.fail_peek("EOF while parsing a value");
  // A bare string names a variant without content, and both variants need content, so this branch
  // fails even for a known name: "Eml" is reported as a unit variant where a newtype variant was
  // expected.
  if (c == '"') {
    in.eat();
    Launch::Kind kind;
    if (!read_variant_name(in, kind)) return false;
    return in.fail_bare(msg::invalid_type(Unexpected::of(Unexpected::Kind::UnitVariant),
                                          kind == Launch::Kind::Mailto ? "struct variant" : "newtype variant"));
  }
  if (c != '{') return in.fail_peek("expected value");
  if (!in.enter()) return false;
  in.eat();
  const int k = in.peek_ws();
  if (k < 0) return in.fail_peek("EOF while parsing a value");
  // An empty object also ends here, because its closing brace is not a quote.
  if (k != '"') return in.invalid_type_here("variant identifier");
  in.eat();
  if (!read_variant_name(in, out.kind)) return false;
  if (!in.colon() || !read_body(in, out)) return false;
  in.leave();
  const int e = in.peek_ws();
  // Only one member is allowed: in {"Eml":"a","Eml":"b"} the comma after "a" gives "expected
  // value".
  if (e == '}') {
    in.eat();
    return true;
  }
  return in.fail(e < 0 ? "EOF while parsing an object" : "expected value");
}

bool Codec<Launch>::read(const Json& j, Launch& out, ValueIn& in) {
  if (j.is_string()) {
    const auto kind = variant_of(j.get_ref<const std::string&>());
    if (!kind) return in.fail(msg::unknown_variant(j.get_ref<const std::string&>(), kVariants));
    return in.fail(msg::invalid_type(Unexpected::of(Unexpected::Kind::UnitVariant),
                                     *kind == Launch::Kind::Mailto ? "struct variant" : "newtype variant"));
  }
  if (!j.is_object()) return in.invalid_type(j, "string or map");
  // Refuses both {} and objects with several members, so begin() below points at the single entry.
  if (j.size() != 1) return in.fail(msg::invalid_value(Unexpected::of(Unexpected::Kind::Map), "map with a single key"));
  const auto it = j.begin();
  const auto kind = variant_of(it.key());
  if (!kind) return in.fail(msg::unknown_variant(it.key(), kVariants));
  out.kind = *kind;
  if (*kind == Launch::Kind::Mailto) return Codec<LaunchMailto>::read(it.value(), out.mailto, in);
  if (!it.value().is_string()) return in.invalid_type(it.value(), "path string");
  out.path = it.value().get<std::string>();
  if (!valid_utf8(out.path)) return in.fail("invalid unicode code point");
  return true;
}

// An empty list gives "[]". One Eml path that is not UTF-8 fails the whole list, dropping the
// actions already written.
std::expected<std::string, std::string> json_write_launch_list(const std::vector<Launch>& actions) {
  std::string out = "[";
  for (std::size_t k = 0; k < actions.size(); ++k) {
    if (k) out.push_back(',');
    const auto& a = actions[k];
    if (a.kind == Launch::Kind::Mailto) {
      out += "{\"Mailto\":";
      Codec<LaunchMailto>::write(out, a.mailto);
      out.push_back('}');
    } else {
      if (!valid_utf8(a.path)) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
      out += "{\"Eml\":";
      json_write_escaped_str(out, a.path);
      out.push_back('}');
    }
  }
  out.push_back(']');
  return out;
}

}  // namespace kelv::core::records
