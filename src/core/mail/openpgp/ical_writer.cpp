/*
 * Serialises a component tree, parent before children, into folded text lines and, separately,
 * normalises one numeric field of a JSON answer. The lines of the tree pass through the folding
 * function, which also adds the CR LF, so properties must arrive without a line end of their own.
 */
#include "core/mail/openpgp/ical_writer.h"

#include <cstdint>
#include <limits>

#include "core/mail/openpgp/codec.h"

namespace kelv::core::mail::openpgp {
namespace {

constexpr std::int64_t kDefaultLifetime = 3600;
// Depth bound for hand-built trees; real calendars nest three levels.
constexpr int kMaxDepth = 64;

// A component nested deeper than the bound is left out whole, with its children and without an
// error.
void write(const IcalComponent& c, std::string& out, int depth) {
  if (depth > kMaxDepth) return;
  out += ical_fold_line("BEGIN:" + c.name);
  for (const auto& p : c.properties) out += ical_fold_line(p);
  for (const auto& child : c.children) write(child, out, depth + 1);
  out += ical_fold_line("END:" + c.name);
}

}  // namespace

std::string ical_fold_line(std::string_view line) {
  std::string out;
  std::size_t width = 0;  // octets on the current physical line
  std::size_t limit = 75;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    // A multi-octet sequence cut short by the end of the input is clamped to what is there.
    len = std::min(len, line.size() - i);
    if (width + len > limit) {
      out += "\r\n ";
      // The space counts towards the 75, so a continuation holds 74 octets of content. With 74
      // octets already on a line, a three-octet character would make 77 and moves down whole.
      width = 1;
    }
    out.append(line.substr(i, len));
    width += len;
    i += len;
  }
  out += "\r\n";
  return out;
}

void write_ical_component(const IcalComponent& component, std::string& out) { write(component, out, 0); }

nlohmann::json lifetime_seconds(nlohmann::json answer, const std::string& field) {
  std::int64_t seconds = kDefaultLifetime;
  if (answer.is_object() && answer.contains(field)) {
    const auto& v = answer[field];
    if (v.is_string()) {
      seconds = parse_i64(v.get<std::string>()).value_or(kDefaultLifetime);
    } else if (v.is_number_integer() || v.is_number_unsigned()) {
      // Larger unsigned values would turn negative in the signed conversion below, so they take
      // the default.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        seconds = kDefaultLifetime;
      } else {
        seconds = v.get<std::int64_t>();
      }
    }
  }
  if (answer.is_object()) answer[field] = seconds;
  return answer;
}

}  // namespace kelv::core::mail::openpgp
