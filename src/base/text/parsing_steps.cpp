/*
 * Splits small pieces of structured text and filters lists of account data for other subsystems.
 * The functions share no state and each works in one pass over its input. Malformed pieces are
 * handled locally, by being skipped or by leaving an empty or zero entry, so one bad piece does
 * not spoil the rest. rule_part_pairs returns views into the caller's text, which must outlive
 * them.
 */
#include "base/text/parsing_steps.h"

#include <nlohmann/json.hpp>

#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {
void add_keys(std::string_view word, std::vector<std::string>& items, std::set<std::string>& keys) {
  // The item strings are moved from, which does not reach the callers' data because the public
  // functions take their vectors by value. The set merges duplicates, and the prefix keeps an
  // example and a sender with equal text apart.
  for (auto& item : items) keys.insert(std::string(word) + "/" + std::move(item));
}
}  // namespace

void add_example_sync_keys(std::vector<std::string> ids, std::set<std::string>& keys) { add_keys("examples", ids, keys); }
void add_sender_sync_keys(std::vector<std::string> senders, std::set<std::string>& keys) {
  add_keys("senders", senders, keys);
}

std::optional<std::pair<std::string, std::string>> split_status_field_line(std::string_view line) {
  // Only the first colon separates, so the value may hold more of them: "Diagnostic-Code: smtp;
  // 550 5.1.1: unknown" keeps everything after the name. A line starting with a colon gives an
  // empty name, not nullopt.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string name(trim_unicode_space(line.substr(0, colon)));
  for (auto& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return std::pair{std::move(name), std::string(trim_unicode_space(line.substr(colon + 1)))};
}

std::vector<std::pair<std::string_view, std::string_view>> rule_part_pairs(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  std::size_t pos = 0;
  while (true) {
    const auto semi = text.find(';', pos);
    const std::string_view piece = text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    const auto eq = piece.find('=');
    // A piece without "=" is skipped, so "FREQ=WEEKLY;;COUNT=3" gives two pairs. Only the first
    // "=" splits, and neither side is trimmed or changed in case.
    if (eq != std::string_view::npos) out.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

std::vector<std::string> search_prefix_terms(std::string_view text) {
  std::vector<std::string> out;
  std::string term;
  auto flush = [&] {
    // The term holds only letters and digits, so it cannot contain a quote that would end the FTS5
    // string. Runs of separators add nothing because an empty term is ignored: "foo-bar" gives
    // "foo"* and "bar"*.
    if (!term.empty()) out.push_back("\"" + term + "\"*");
    term.clear();
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    const bool alnum = (c < 0x80) ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                                  : (is_alphabetic(c) || is_numeric(c));
    if (alnum) {
      term.append(text.substr(start, pos - start));
    } else {
      flush();
    }
  }
  // The last run has no separator after it and would be lost without this call.
  flush();
  return out;
}

std::vector<std::pair<std::string, bool>> verified_address_coverage(const std::vector<AddressView>& addresses,
                                                                    const std::optional<AccountKeyView>& key) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& a : addresses) {
    if (!a.verified) continue;
    bool covered = false;
    // Without a key, each verified address is still listed, with false; unverified ones are left
    // out either way.
    if (key) {
      for (const auto& e : key->emails) {
        if (ascii_iequals(e, a.email)) covered = true;
      }
    }
    out.emplace_back(a.email, covered);
  }
  return out;
}

std::vector<nlohmann::json> bridge_excluded_accounts(const std::vector<BridgeAccountView>& accounts) {
  std::vector<nlohmann::json> out;
  for (const auto& a : accounts) {
    if (a.auth_method == "oauth" && a.provider && *a.provider == "google") {
      out.push_back(nlohmann::json{{"email", a.email}, {"reason", "google_oauth"}});
    }
  }
  return out;
}

std::vector<std::string> colon_listing_fingerprints(std::string_view listing) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= listing.size()) {
    const auto nl = listing.find('\n', pos);
    std::string_view line = listing.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // The carriage return is removed only from a line that ended in a newline; on an unterminated
    // last line it stays.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("fpr:")) {
      std::size_t colon = std::string_view::npos;
      std::size_t from = 0;
      int count = 0;
      // Skipping nine colons puts from at the start of the tenth field, where gpg prints the
      // fingerprint: "fpr:::::::::ABCD:" gives "ABCD". A line with fewer colons adds an empty
      // string, so the result keeps one entry for each "fpr:" line.
      for (; count < 9; ++count) {
        colon = line.find(':', from);
        if (colon == std::string_view::npos) break;
        from = colon + 1;
      }
      if (count < 9) {
        out.emplace_back();
      } else {
        const auto tenth = line.find(':', from);
        out.emplace_back(line.substr(from, tenth == std::string_view::npos ? std::string_view::npos : tenth - from));
      }
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

std::vector<std::uint64_t> object_identifier_arcs(std::string_view text) {
  std::vector<std::uint64_t> out;
  std::size_t pos = 0;
  while (true) {
    const auto dot = text.find('.', pos);
    std::string_view piece = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    std::uint64_t v = 0;
    bool ok = !piece.empty();
    for (char c : piece) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      const auto d = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, as unsigned overflow would wrap silently. With v at
      // 1844674407370955161, a digit 5 still fits and gives UINT64_MAX, while a digit 6 is
      // refused.
      if (v > (UINT64_MAX - d) / 10) {
        ok = false;
        break;
      }
      v = v * 10 + d;
    }
    // A bad arc becomes 0 instead of being dropped, so later arcs keep their positions: "1.x.3"
    // gives 1, 0, 3. An empty text gives a single 0.
    out.push_back(ok ? v : 0);
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return out;
}

}  // namespace kelv::base::text
