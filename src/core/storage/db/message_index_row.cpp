#include "core/storage/db/message_index_row.h"

#include <string_view>
#include <unordered_set>

#include "base/text/index_text.h"
#include "base/text/subject.h"
#include "core/records/codec.h"
#include "core/storage/db/upkeep.h"

namespace kelv::core::storage {
namespace {

template <class T>
T json_or_default(const std::optional<std::string>& s) {
  if (!s) return T{};
  auto v = records::read_json<T>(*s);
  return v ? std::move(*v) : T{};
}

bool word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// Calls `f` with every word of `s` (runs of ASCII letters and digits and of
// non-ASCII bytes), ASCII letters lower-cased into `buf`.
template <class F>
void each_word(std::string_view s, std::string& buf, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && !word_byte(static_cast<unsigned char>(s[i]))) ++i;
    buf.clear();
    while (i < s.size() && word_byte(static_cast<unsigned char>(s[i]))) {
      const char c = s[i++];
      buf += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    if (!buf.empty()) f(buf);
  }
}

// True when `html_text` has a word that `plain` lacks.
bool adds_words(std::string_view plain, std::string_view html_text) {
  std::unordered_set<std::string> words;
  std::string buf;
  each_word(plain, buf, [&](const std::string& w) { words.insert(w); });
  bool adds = false;
  each_word(html_text, buf, [&](const std::string& w) { adds = adds || !words.contains(w); });
  return adds;
}

// True when the text body is only a conversion of the HTML body (a message
// without a plain part, whose text the mail reading made from the HTML):
// every word of it is a word of the HTML's text, tags dropped, with or
// without its references decoded. Such a text holds the words the HTML
// hides too, which the reader never shows; a plain part of its own nearly
// always has a word the HTML text lacks (its links are written out).
bool converted_from_html(std::string_view plain, std::string_view html) {
  std::unordered_set<std::string> words;
  std::string buf;
  std::string raw;
  raw.reserve(html.size());
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false, raw += ' ';
    else if (!in_tag) raw += c;
  }
  each_word(raw, buf, [&](const std::string& w) { words.insert(w); });
  each_word(base::text::html_visible_lines(html), buf, [&](const std::string& w) { words.insert(w); });
  bool all = true;
  each_word(plain, buf, [&](const std::string& w) { all = all && words.contains(w); });
  return all;
}

void append_piece(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  if (!out.empty()) out += '\n';
  out += piece;
}

}  // namespace

std::optional<std::string> body_for_index(const std::optional<std::string>& text,
                                          const std::optional<std::string>& html) {
  if (text) return text;
  if (html) return base::text::html_to_index_text(*html);
  return std::nullopt;
}

IndexSource index_source_of(const records::MailDetail& m) {
  IndexSource s;
  s.subject = m.subject;
  if (m.from) {
    s.from_name = m.from->name;
    s.from_addr = m.from->addr;
  }
  s.body_text = m.bodyText;
  s.body_html = m.bodyHtml;
  s.recipients.reserve(m.to.size() + m.cc.size());
  s.recipients.insert(s.recipients.end(), m.to.begin(), m.to.end());
  s.recipients.insert(s.recipients.end(), m.cc.begin(), m.cc.end());
  for (const auto& a : m.attachments) s.attachment_names.push_back(a.name);
  return s;
}

IndexSource index_source_from_columns(std::optional<std::string> subject, std::optional<std::string> from_name,
                                      std::optional<std::string> from_addr, std::optional<std::string> body_text,
                                      std::optional<std::string> body_html, const std::optional<std::string>& to_json,
                                      const std::optional<std::string>& cc_json,
                                      const std::optional<std::string>& attachments_json) {
  IndexSource s;
  s.subject = std::move(subject);
  s.from_name = std::move(from_name);
  s.from_addr = std::move(from_addr);
  s.body_text = std::move(body_text);
  s.body_html = std::move(body_html);
  s.recipients = json_or_default<std::vector<records::EmailAddress>>(to_json);
  auto cc = json_or_default<std::vector<records::EmailAddress>>(cc_json);
  s.recipients.insert(s.recipients.end(), cc.begin(), cc.end());
  for (auto& a : json_or_default<std::vector<records::Attachment>>(attachments_json))
    s.attachment_names.push_back(std::move(a.name));
  return s;
}

SearchRowText search_row_text(const IndexSource& m) {
  SearchRowText out;
  if (m.subject) out.subject = base::text::join_two_with_space(*m.subject);
  const bool own_text = m.body_text && !(m.body_html && converted_from_html(*m.body_text, *m.body_html));
  if (own_text) out.body = *m.body_text;
  if (m.body_html) {
    std::string shown = base::text::html_visible_text(*m.body_html);
    if (!own_text || adds_words(*m.body_text, shown)) append_piece(out.body, shown);
  }
  for (const auto& name : m.attachment_names) append_piece(out.body, name);
  out.people = join_with_space(m.from_name, m.from_addr);
  for (const auto& r : m.recipients) {
    if (r.name) append_piece(out.people, *r.name);
    append_piece(out.people, r.addr);
  }
  return out;
}

}  // namespace kelv::core::storage
