/*
 * Turns the raw text of an import file into subscriber entries, guessing the layout from the
 * content. parse_subscriber_file drives it: it picks a separator, splits the text into a table,
 * decides whether the first row is a header, finds the address and name columns, then walks the
 * data rows. Each data row ends up as exactly one of an entry, a count in `invalid` or a count in
 * `duplicates`. Text stays UTF-8 throughout, and code_point is the shared step by which trimming,
 * address checks and length limits move through it. No state is kept between calls.
 */
#include "app/lists/subscriber_file.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/text/unicode.h"

namespace kelv::app::lists {

namespace {

// The code point starting at `i` of UTF-8 text and its length; a broken
// sequence counts as one byte (the decoder before us replaced those).
std::pair<char32_t, std::size_t> code_point(std::string_view s, std::size_t i) {
  // `i` must be below s.size(). The cast matters where char is signed: a byte such as 0xC3 would
  // be negative and pass the ASCII test below. The length returned is at least 1, so loops that
  // advance by it end.
  const auto c = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) return {c, 1};
  if ((c & 0xE0) == 0xC0 && cont(1)) return {((c & 0x1Fu) << 6) | (s[i + 1] & 0x3F), 2};
  if ((c & 0xF0) == 0xE0 && cont(1) && cont(2))
    return {((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F), 3};
  if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3))
    return {((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3F), 4};
  return {c, 1};
}

bool is_space(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case 0x0B: case 0x0C: case U'\r': case U' ': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Scans forward only, since code_point reads from a lead byte: `end` is moved past each character
// that is not blank, so the last such move marks the end. For " a b " begin is 1 and end reaches
// 4, giving "a b"; an all-blank text gives an empty view. The result points into `s` and must not
// outlive it.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto [c, n] = code_point(s, begin);
    if (!is_space(c)) break;
    begin += n;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    auto [c, n] = code_point(s, i);
    i += n;
    if (!is_space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

// Lower case for the header names: ASCII and the Latin-1 capitals (so that
// "PRÉNOM" is "prénom").
std::string header_lower(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto [c, n] = code_point(s, i);
    // The length test keeps a stray single byte in this range from being rewritten as a letter.
    // 0xD7 is the multiplication sign and has no lower case. "É" is U+00C9; adding 0x20 gives
    // U+00E9, written back as the bytes C3 A9.
    if (n == 2 && c >= 0xC0 && c <= 0xDE && c != 0xD7) {
      const char32_t l = c + 0x20;
      out += static_cast<char>(0xC0 | (l >> 6));
      out += static_cast<char>(0x80 | (l & 0x3F));
    } else if (n == 1) {
      out += s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

// A cell as an address: trimmed, one pair of angle brackets taken off.
std::string address_value(std::string_view cell) {
  std::string_view v = trim(cell);
  if (v.size() > 1 && v.front() == '<' && v.back() == '>') v = trim(v.substr(1, v.size() - 2));
  return std::string(v);
}

bool address_part_ok(std::string_view part) {
  for (std::size_t i = 0; i < part.size();) {
    auto [c, n] = code_point(part, i);
    i += n;
    if (is_space(c)) return false;
    switch (c) {
      case U'@': case U'<': case U'>': case U'(': case U')': case U'"': case U',': case U';': case U':':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::size_t count_of(std::string_view s, char c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); }

// The first `limit` characters (code points) of a text.
std::string first_characters(std::string_view s, std::size_t limit) {
  std::size_t i = 0, taken = 0;
  while (i < s.size() && taken < limit) {
    i += code_point(s, i).second;
    ++taken;
  }
  return std::string(s.substr(0, i));
}

// Compared whole with trimmed, lower-cased headers, so new words must be in lower case. Accents
// are not folded, which is why the name list holds both "prenom" and "prénom".
constexpr std::array<std::string_view, 8> kAddressHeaders = {
    "mail", "email", "e-mail", "adresse", "courriel", "adresse email", "email address", "adresse e-mail"};
constexpr std::array<std::string_view, 10> kNameHeaders = {
    "nom", "name", "prenom", "prénom", "contact", "fullname", "firstname", "full name", "first name", "nom complet"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

char subscriber_file_separator(std::string_view text) {
  // The first five lines, cut at line feeds.
  std::string_view sample = text;
  std::size_t from = 0;
  for (int line = 1; line <= 5; ++line) {
    const std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) break;
    // Only a fifth line feed shortens the sample; a text with fewer is counted whole.
    if (line == 5) sample = text.substr(0, nl);
    from = nl + 1;
  }
  char separator = ',';
  for (char candidate : {';', '\t', ','}) {
    if (count_of(sample, candidate) > count_of(sample, separator)) separator = candidate;
  }
  return separator;
}

// A single pass with one state, `quoted`. Inside quotes, separators and line breaks are cell text,
// and a doubled quote stands for one: """a""" becomes "a" with its quotes kept. A quote left open
// takes the rest of the text into its cell.
SubscriberTable subscriber_table(std::string_view text, char separator) {
  SubscriberTable table;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  auto end_cell = [&] {
    row.push_back(std::move(cell));
    cell.clear();
  };
  auto end_row = [&] {
    end_cell();
    table.push_back(std::move(row));
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    // A quote opens a quoted cell only at the cell's start; after other text it is an ordinary
    // character, as in 5" pipe.
    if (c == '"' && cell.empty()) {
      quoted = true;
    } else if (c == separator) {
      end_cell();
    } else if (c == '\n') {
      end_row();
    } else if (c == '\r') {
      end_row();
      // CR LF ends one row, not two; a lone CR ends a row too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cell += c;
    }
  }
  // Adds a last row that has no line break after it; after a final line break both are empty and
  // nothing is added.
  if (!cell.empty() || !row.empty()) end_row();
  std::erase_if(table, [](const std::vector<std::string>& r) {
    return std::all_of(r.begin(), r.end(), [](const std::string& c) { return trim(c).empty(); });
  });
  return table;
}

bool looks_like_address(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
  if (!address_part_ok(local) || !address_part_ok(domain)) return false;
  // A full stop that is not the domain's first character and has at least
  // two characters (not bytes: "b.é" has one) after it.
  for (std::size_t i = 1; i < domain.size(); ++i) {
    if (domain[i] != '.') continue;
    std::size_t after = 0;
    for (std::size_t p = i + 1; p < domain.size() && after < 2; p += code_point(domain, p).second) ++after;
    if (after >= 2) return true;
  }
  return false;
}

std::string import_column_label(bool has_header, const SubscriberTable& table, std::size_t column) {
  if (has_header && !table.empty()) {
    const auto& header = table.front();
    // Data rows may be longer than the header row; a column past its end gets an empty label.
    return column < header.size() ? std::string(trim(header[column])) : std::string();
  }
  return "colonne " + std::to_string(column + 1);
}

SubscriberImport parse_subscriber_file(std::string_view text) {
  SubscriberImport out;
  // Left in place, the mark would stick to the first header, and "mail" would no longer match.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const SubscriberTable table = subscriber_table(text, subscriber_file_separator(text));
  if (table.empty()) return out;

  const auto& first = table.front();
  // A first row without a single address counts as the header, whatever its words, and is not
  // added to `invalid`. In a plain list the first address makes row 0 data.
  const bool has_header =
      std::none_of(first.begin(), first.end(), [](const std::string& c) { return looks_like_address(address_value(c)); });
  const std::size_t data_begin = has_header ? 1 : 0;
  std::vector<std::string> headers;
  if (has_header) {
    for (const auto& c : first) headers.push_back(header_lower(trim(c)));
  }

  std::optional<std::size_t> address_column;
  for (std::size_t i = 0; i < headers.size() && !address_column; ++i) {
    if (one_of(kAddressHeaders, headers[i])) address_column = i;
  }
  // With no known header, the column with the most addresses wins, and the leftmost on a tie. If
  // no cell holds one, the column stays unset and every data row is counted as invalid.
  if (!address_column) {
    std::size_t widest = 0;
    for (std::size_t r = data_begin; r < table.size(); ++r) widest = std::max(widest, table[r].size());
    std::size_t best = 0;
    for (std::size_t col = 0; col < widest; ++col) {
      std::size_t n = 0;
      for (std::size_t r = data_begin; r < table.size(); ++r) {
        if (col < table[r].size() && looks_like_address(address_value(table[r][col]))) ++n;
      }
      if (n > best) {
        best = n;
        address_column = col;
      }
    }
  }
  std::optional<std::size_t> name_column;
  for (std::size_t i = 0; i < headers.size() && !name_column; ++i) {
    if (i != address_column && one_of(kNameHeaders, headers[i])) name_column = i;
  }

  std::set<std::string> taken;
  for (std::size_t r = data_begin; r < table.size(); ++r) {
    const auto& row = table[r];
    std::string email;
    if (address_column && *address_column < row.size()) email = base::text::lower_full(address_value(row[*address_column]));
    if (!looks_like_address(email)) {
      ++out.invalid;
      continue;
    }
    // The set keeps its own copy, so `email` can be moved afterwards. The first row with an
    // address wins, its name included.
    if (!taken.insert(email).second) {
      ++out.duplicates;
      continue;
    }
    SubscriberEntry entry{std::move(email), std::nullopt};
    if (name_column && *name_column < row.size()) {
      std::string name = row[*name_column];
      // A quoted cell can contain line breaks; the name is kept on one line.
      std::replace(name.begin(), name.end(), '\r', ' ');
      std::replace(name.begin(), name.end(), '\n', ' ');
      std::string cut = first_characters(trim(name), 120);
      if (!cut.empty()) entry.name = std::move(cut);
    }
    out.entries.push_back(std::move(entry));
  }
  if (address_column) out.email_column = import_column_label(has_header, table, *address_column);
  if (name_column) out.name_column = import_column_label(has_header, table, *name_column);
  return out;
}

}  // namespace kelv::app::lists
