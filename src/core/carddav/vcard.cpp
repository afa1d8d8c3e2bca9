/*
 * Reads vCard text line by line and collects its addresses. Folded lines are joined first, then
 * each line is split into property and value. Addresses are stored without a name and get it when
 * their card closes, since FN may come after EMAIL.
 */
#include "core/carddav/vcard.h"

#include "base/text/header_text.h"

namespace kelv::core::carddav {

namespace {

namespace text = base::text;

// Replaced text is not searched again. `from` must not be empty: an empty match would never
// advance `pos`.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  out.append(s, pos);
  s = std::move(out);
}

// Turns "Doe\, Ann" into "Doe, Ann"; an escaped line break becomes a space, so a name stays on one
// line.
std::string unescape_text(std::string_view value) {
  std::string s(value);
  replace_all(s, "\\,", ",");
  replace_all(s, "\\;", ";");
  replace_all(s, "\\n", " ");
  replace_all(s, "\\\\", "\\");
  return std::string(text::trim_ascii_space(s));
}

std::string email_value(std::string_view value) {
  std::string_view v = text::trim_ascii_space(value);
  while (v.starts_with("mailto:")) v.remove_prefix(7);
  return std::string(text::trim_ascii_space(v));
}

}  // namespace

std::vector<CardContact> parse_vcard(std::string_view input) {
  std::string s(input);
  // The CRLF forms go first: removing "\n " before them would leave a stray carriage return inside
  // the joined line.
  replace_all(s, "\r\n ", "");
  replace_all(s, "\r\n\t", "");
  replace_all(s, "\n ", "");
  replace_all(s, "\n\t", "");

  std::vector<CardContact> out;
  // Each card names its own addresses: the name is given to the addresses
  // gathered since the card began once it ends (or the next one begins).
  std::size_t card_start = 0;
  std::optional<std::string> name;
  auto close_card = [&] {
    // A card without a name sets its addresses to none. Resetting `name` afterwards keeps it from
    // reaching the next card.
    for (std::size_t i = card_start; i < out.size(); ++i) out[i].name = name;
    card_start = out.size();
    name.reset();
  };

  std::size_t pos = 0;
  // With `pos` equal to the size, one last empty line is read and skipped; then `pos` passes the
  // end.
  while (pos <= s.size()) {
    std::size_t nl = s.find('\n', pos);
    if (nl == std::string::npos) nl = s.size();
    std::string_view line(s.data() + pos, nl - pos);
    pos = nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view prop = line.substr(0, colon);
    // Parameters are cut before the group prefix, so a dot within them does not count:
    // "item1.EMAIL;TYPE=work" becomes "item1.EMAIL", then "EMAIL".
    prop = prop.substr(0, prop.find(';'));
    if (auto dot = prop.rfind('.'); dot != std::string_view::npos) prop = prop.substr(dot + 1);
    const std::string upper = base::text::ascii_upper(prop);
    const std::string_view value = line.substr(colon + 1);
    if (upper == "EMAIL") {
      std::string addr = email_value(value);
      if (addr.find('@') != std::string::npos) out.push_back({std::move(addr), std::nullopt});
    } else if (upper == "FN") {
      std::string n = unescape_text(value);
      if (n.empty()) name.reset();
      else name = std::move(n);
    } else if (upper == "BEGIN" || upper == "END") {
      if (text::ascii_iequals(text::trim_ascii_space(value), "VCARD")) close_card();
    }
  }
  // Covers text that stops without an END line.
  close_card();
  return out;
}

}  // namespace kelv::core::carddav
