/*
 * Splits a plain-text digest into preamble, messages and trailer, and derives the sender and reply
 * threading of one message. split_digest first demands the closing lines at the end and the long
 * dashed line, then cuts the rest at lines of 30 dashes and reads each part as headers, a blank
 * line and a body. A part that doesn't read as a message goes to the trailer, or is dropped when
 * no message has come before it. The helpers share one set of compiled patterns, and the reply
 * functions work on a single entry without the digest around it.
 */
#include "mailview/digest/digest.h"

#include <algorithm>
#include <map>

#include "base/text/unicode.h"
#include "base/text/unicode_pattern.h"

namespace kelv::mailview::digest {

namespace text = base::text;
using text::UnicodePattern;

namespace {

struct Patterns {
  UnicodePattern asterisks = UnicodePattern::fixed("^\\*{3,}$");
  // The closing line needs a word boundary after "Digest"; the looser pattern below, used to cut a
  // message body, also takes "Digests".
  UnicodePattern end_of_digest_word = UnicodePattern::fixed("(?i)^End of .*Digest\\b");
  UnicodePattern end_of_digest = UnicodePattern::fixed("(?i)^End of .*Digest");
  UnicodePattern separator = UnicodePattern::fixed("^-{60,80}$");
  UnicodePattern header = UnicodePattern::fixed("^([A-Za-z][A-Za-z0-9-]*):[ \\t]?(.*)$");
  UnicodePattern message_id = UnicodePattern::fixed("<[^<>\\s]+>");
  UnicodePattern address_then_name = UnicodePattern::fixed("^\\s*(\\S+@\\S+)\\s*\\(([^)]+)\\)\\s*$");
  UnicodePattern name_then_address = UnicodePattern::fixed("^\\s*\"?([^\"<]*?)\"?\\s*<([^>]+)>\\s*$");
  UnicodePattern angle_address = UnicodePattern::fixed("<([^<>\\s]+@[^<>\\s]+)>");
  UnicodePattern bare_address = UnicodePattern::fixed("(?:^|\\s)([^\\s()<>\"]+@[^\\s()<>\"]+)");
};

const Patterns& patterns() {
  // Compiled at the first call and kept for the whole run.
  static const Patterns p;
  return p;
}

std::string_view trim(std::string_view s) { return text::trim_unicode_space(s); }

std::string_view trim_end(std::string_view s) {
  // The trimmed view points into s, so the distance between the two pointers is the leading space
  // to keep: "  ab  " gives offset 2 plus length 2, hence "  ab".
  const std::string_view t = trim(s);
  return t.empty() ? t : s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

bool blank(std::string_view s) { return trim(s).empty(); }

std::vector<std::string> lines_of(std::string_view body) {
  // Starts with one empty line, so an empty body gives one line and a final line break gives an
  // empty last one. CR LF, a lone CR and a lone LF each end one line.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (body[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += body[i];
    }
  }
  return lines;
}

const std::string kThirty(30, '-');

std::optional<std::string> non_empty(const std::map<std::string, std::string>& h, const char* name) {
  // An empty header value counts as an absent header.
  auto it = h.find(name);
  if (it == h.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace

std::string join_trimmed_lines(const std::vector<std::string>& lines) {
  std::size_t b = 0, e = lines.size();
  while (b < e && blank(lines[b])) ++b;
  while (e > b && blank(lines[e - 1])) --e;
  std::string out;
  for (std::size_t i = b; i < e; ++i) {
    if (i > b) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<std::string> extract_message_ids(const std::optional<std::string>& t) {
  std::vector<std::string> ids;
  if (!t) return ids;
  // The replacement is used only to visit the matches; its resulting text is thrown away.
  patterns().message_id.replace_all(*t, [&](const auto& g) {
    ids.emplace_back(*g[0]);
    return std::string();
  });
  if (ids.size() > 50) ids.erase(ids.begin(), ids.end() - 50);
  return ids;
}

std::optional<ListDigest> split_digest(const std::optional<std::string>& body) {
  if (!body || body->empty()) return std::nullopt;
  const auto& p = patterns();
  const std::vector<std::string> lines = lines_of(*body);

  std::size_t last = lines.size();
  while (last > 0 && blank(lines[last - 1])) --last;
  // Checked from the end backwards, blank lines skipped: first the row of asterisks, then the "End
  // of … Digest" line. A text without both is no digest.
  if (last < 2 || !p.asterisks.matches(trim(lines[last - 1]))) return std::nullopt;
  std::size_t before = last - 1;
  while (before > 0 && blank(lines[before - 1])) --before;
  if (before == 0 || !p.end_of_digest_word.matches(trim(lines[before - 1]))) return std::nullopt;
  std::size_t sep = 0;
  while (sep < lines.size() && !p.separator.matches(trim_end(lines[sep]))) ++sep;
  if (sep == lines.size()) return std::nullopt;

  // There is always a first part, even when the dashed line is the last line of the text.
  std::vector<std::vector<std::string>> parts(1);
  for (std::size_t i = sep + 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (trim_end(l) == kThirty) {
      parts.emplace_back();
    } else if (l.size() > 1 && l[0] == ' ' && trim_end(std::string_view(l).substr(1)) == kThirty) {
      // A line of 30 dashes behind one space is message text, not a boundary; it loses that space
      // here.
      parts.back().push_back(l.substr(1));
    } else {
      parts.back().push_back(l);
    }
  }

  ListDigest d;
  std::vector<std::string> trailer;
  auto non_message = [&](const std::vector<std::string>& part) {
    if (!d.messages.empty()) trailer.push_back(join_trimmed_lines(part));
  };
  for (const auto& part : parts) {
    std::size_t i = 0;
    while (i < part.size() && blank(part[i])) ++i;
    std::map<std::string, std::string> headers;
    std::optional<std::string> current;
    bool malformed = false;
    for (; i < part.size() && !blank(part[i]); ++i) {
      if (auto g = p.header.match(part[i])) {
        // Names are stored in lower case, which is how the look-ups below spell them; the first of
        // two equal headers keeps its value.
        std::string name(*(*g)[1]);
        for (char& c : name)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        headers.try_emplace(name, std::string(trim((*g)[2].value_or(""))));
        current = name;
      } else if ((part[i].starts_with(' ') || part[i].starts_with('\t')) && current) {
        auto& v = headers[*current];
        // A folded line joins the header before it with one space; without such a header the part
        // is malformed.
        v = std::string(trim(v + " " + std::string(trim(part[i]))));
      } else {
        malformed = true;
        break;
      }
    }
    // A message needs a clean header block with a non-empty From; prose such as the closing lines
    // fails here and goes to non_message.
    if (malformed || headers.empty() || !non_empty(headers, "from")) {
      non_message(part);
      continue;
    }
    // Past the limit, further messages are kept as trailer text instead of being lost.
    if (d.messages.size() >= base::text::kMaxDigestParts) {
      non_message(part);
      continue;
    }
    std::vector<std::string> body_lines;
    // i stands on the blank line after the headers, so the body starts one further on; headers
    // that run to the end of the part leave it empty.
    if (i < part.size()) body_lines.assign(part.begin() + static_cast<std::ptrdiff_t>(i + 1), part.end());
    std::optional<std::string> cut_trailer;
    for (std::size_t k = 0; k < body_lines.size(); ++k) {
      // With no boundary before the closing line it ends up in the last message's body; from there
      // on the text moves to the trailer.
      if (p.end_of_digest.matches(trim(body_lines[k]))) {
        cut_trailer = join_trimmed_lines({body_lines.begin() + static_cast<std::ptrdiff_t>(k), body_lines.end()});
        body_lines.resize(k);
        break;
      }
    }
    DigestMessage m;
    m.from = non_empty(headers, "from");
    m.date = non_empty(headers, "date");
    m.subject = non_empty(headers, "subject");
    if (auto ids = extract_message_ids(non_empty(headers, "message-id")); !ids.empty()) m.message_id = ids.front();
    // In-Reply-To is asked only when References is absent or empty.
    m.references = extract_message_ids(non_empty(headers, "references").or_else([&] {
      return non_empty(headers, "in-reply-to");
    }));
    m.body = join_trimmed_lines(body_lines);
    d.messages.push_back(std::move(m));
    if (cut_trailer) trailer.push_back(std::move(*cut_trailer));
  }
  if (d.messages.empty()) return std::nullopt;
  d.preamble = join_trimmed_lines({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(sep)});
  for (const auto& t : trailer) {
    if (t.empty()) continue;
    if (!d.trailer.empty()) d.trailer += "\n\n";
    d.trailer += t;
  }
  return d;
}

std::pair<std::optional<std::string>, std::vector<std::string>> digest_reply_threading(const DigestMessage& m) {
  // The reply answers the entry's own id, which must stand last in References and only once:
  // references A, B, A on entry A become B, A. Without an id the entry's references go out alone.
  if (!m.message_id) return {std::nullopt, m.references};
  std::vector<std::string> refs;
  for (const auto& r : m.references)
    if (r != *m.message_id) refs.push_back(r);
  refs.push_back(*m.message_id);
  return {m.message_id, refs};
}

std::string digest_sender_name(const std::optional<std::string>& from) {
  if (!from) return {};
  const auto& p = patterns();
  if (auto g = p.name_then_address.match(*from)) {
    const std::string_view name = trim((*g)[1].value_or(""));
    // An address in angle brackets without a name before it serves as the name itself.
    return std::string(name.empty() ? trim((*g)[2].value_or("")) : name);
  }
  if (auto g = p.address_then_name.match(*from)) return std::string(trim((*g)[2].value_or("")));
  return std::string(trim(*from));
}

std::optional<std::string> digest_sender_address(const std::optional<std::string>& from) {
  if (!from) return std::nullopt;
  const auto& p = patterns();
  // The address group is there in every match of either pattern.
  if (auto g = p.angle_address.match(*from)) {
    if (const auto& address = (*g)[1]) return std::string(*address);
  }
  if (auto g = p.bare_address.match(*from)) {
    if (const auto& address = (*g)[1]) return std::string(*address);
  }
  return std::nullopt;
}

}  // namespace kelv::mailview::digest
