#include "core/mail/mime/forward.h"

#include "core/mail/mime/contents.h"
#include "core/mail/mime/encode.h"

namespace kelv::core::mail::mime {
namespace {

bool is_token(std::string_view v) {
  if (v.empty()) return false;
  for (unsigned char c : v)
    if (c <= 0x20 || c >= 0x7F || std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

}  // namespace

std::string forward_mime_type(const ContentType& ct, bool decoded_text) {
  std::string out = ascii_lower(ct.type + "/" + ct.subtype.value_or("octet-stream"));
  if (decoded_text) out += "; charset=utf-8";
  for (const auto& p : ct.params) {
    if (p.name == "name" || (decoded_text && p.name == "charset")) continue;
    bool ok = !p.name.empty();
    for (char c : p.name)
      ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_');
    if (!ok) continue;
    // A value with line breaks or other controls cannot be written in a
    // header; it is dropped rather than carried.
    if (!is_printable_ascii(p.value)) continue;
    out += "; " + p.name + "=";
    if (is_token(p.value)) {
      out += p.value;
    } else {
      out += '"';
      for (char c : p.value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
  }
  return out;
}

std::string eml_file_name(const std::optional<std::string>& subject) {
  std::string s;
  if (subject) {
    bool space = false;
    for (unsigned char c : *subject) {
      bool ws = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      if (ws) {
        space = true;
        continue;
      }
      if (space && !s.empty()) s += ' ';
      space = false;
      bool bad = c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
      s += bad ? '_' : static_cast<char>(c);
    }
  }
  // Cut to 80 characters, at a character boundary.
  std::size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == 80) break;
      ++chars;
    }
  }
  s.resize(i);
  s = std::string(trim_unicode(utf8_lossy(s)));
  while (!s.empty() && s.front() == '.') s.erase(s.begin());
  if (s.empty()) return "message.eml";
  return s + ".eml";
}

PreparedAttachment prepared_attachment_of_part(const Part& p, std::uint64_t n) {
  PreparedAttachment a;
  bool decoded_text = p.kind == BodyKind::Text || p.kind == BodyKind::Html;
  if (p.content_type) a.mime = forward_mime_type(*p.content_type, decoded_text);
  else a.mime = p.message ? "message/rfc822" : "application/octet-stream";
  if (p.disposition && p.disposition->param("filename")) a.file_name = safe_file_name(*p.disposition->param("filename"));
  else if (p.content_type && p.content_type->param("name")) a.file_name = safe_file_name(*p.content_type->param("name"));
  else if (p.message) a.file_name = eml_file_name(p.message->subject);
  else a.file_name = "piece-jointe-" + std::to_string(n);
  a.bytes = p.body;
  return a;
}

std::vector<PreparedAttachment> forward_items(std::string_view raw, bool as_attachment) {
  auto parsed = parse_message(raw);
  if (as_attachment) {
    std::optional<std::string> subject;
    if (parsed) subject = (*parsed)->subject;
    return {PreparedAttachment{eml_file_name(subject), "message/rfc822", std::string(raw)}};
  }
  std::vector<PreparedAttachment> out;
  if (!parsed) return out;
  std::uint64_t n = 0;
  for (auto i : (*parsed)->attachments) {
    ++n;
    if (const Part* p = (*parsed)->part(i)) out.push_back(prepared_attachment_of_part(*p, n));
  }
  return out;
}

}  // namespace kelv::core::mail::mime
