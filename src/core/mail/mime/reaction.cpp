/*
 * Finds the emoji of a reaction message and the message it answers. The first part whose
 * disposition is "reaction" supplies the text, its first non-blank line is cut into emoji tokens,
 * and one bad token rejects the whole reaction. Tokens are built from decoded code points but
 * copied out as the original bytes.
 */
#include "core/mail/mime/reaction.h"

#include <algorithm>

#include "core/mail/mime/encode.h"

namespace kelv::core::mail::mime {
namespace {

// Decodes UTF-8 (invalid bytes give U+FFFD) into characters with their
// byte ranges.
struct Ch {
  char32_t cp;
  std::size_t pos, len;
};
std::vector<Ch> chars_of(std::string_view s) {
  std::vector<Ch> out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The length test comes first so that the loop below never reads past the end. A bad sequence
    // uses up one byte only, so decoding resumes at the very next byte.
    if (i + len > s.size() || c >= 0xF8 || (c >= 0x80 && c < 0xC0)) {
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    out.push_back({cp, i, len});
    i += len;
  }
  return out;
}

bool is_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_regional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

std::vector<std::string> split_emoji_tokens(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  char32_t prev = 0;
  // Counts the regional indicators in the current token. They pair up: of four in a row, the third
  // finds an even count and starts a second token, giving two flags.
  std::size_t regional = 0;
  for (const auto& c : chars_of(line)) {
    auto text = line.substr(c.pos, c.len);
    if (is_space(c.cp)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      regional = 0;
      prev = c.cp;
      continue;
    }
    // Modifiers, variation selectors, tags and the keycap mark extend the token before them, as
    // does whatever follows a zero width joiner. U+1F44D U+1F3FD is thus one token.
    bool joins = c.cp == 0x200D || c.cp == 0x20E3 || c.cp == 0xFE0E || c.cp == 0xFE0F ||
                 (c.cp >= 0x1F3FB && c.cp <= 0x1F3FF) || (c.cp >= 0xE0020 && c.cp <= 0xE007F) || prev == 0x200D ||
                 (is_regional(c.cp) && regional % 2 == 1);
    if (!cur.empty() && !joins) {
      out.push_back(std::move(cur));
      cur.clear();
      regional = 0;
    }
    cur += text;
    if (is_regional(c.cp)) ++regional;
    prev = c.cp;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::optional<std::vector<std::string>> reaction_emojis(std::string_view text) {
  std::size_t start = 0;
  // With `<=`, text ending in a line feed yields one last empty line; `substr` accepts a start
  // equal to the size.
  while (start <= text.size()) {
    auto lf = text.find('\n', start);
    auto line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode(line);
    if (!line.empty()) {
      auto tokens = split_emoji_tokens(line);
      // The first non-blank line decides alone; later lines, such as quoted text, are not looked
      // at.
      if (tokens.empty() || tokens.size() > 5) return std::nullopt;
      for (const auto& t : tokens)
        if (!is_emoji_token(t)) return std::nullopt;
      return tokens;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return std::nullopt;
}

std::optional<ParsedReaction> reaction_from_message(const ParsedMessage& m) {
  for (const auto& p : m.parts) {
    if (!p.disposition || !iequals(p.disposition->type, "reaction")) continue;
    std::string text;
    if (p.kind == BodyKind::Text) text = p.body;
    else if (p.kind == BodyKind::Binary) text = utf8_lossy(p.body);
    else return std::nullopt;
    auto emojis = reaction_emojis(text);
    if (!emojis) return std::nullopt;
    ParsedReaction r;
    r.emoji_list = std::move(*emojis);
    // Without an In-Reply-To id, `target` keeps its default and the reaction is still returned.
    if (!m.in_reply_to.empty()) r.target = m.in_reply_to.front();
    return r;
  }
  return std::nullopt;
}

}  // namespace kelv::core::mail::mime
