/*
 * Turns parts of a parsed message into attachments that can be sent again. forward_attachments
 * parses the raw text, walks its attachment list and hands each part it finds to
 * prepared_attachment_of_part, which picks type, name and bytes. content_type_value reshapes the
 * parsed type for the shared formatter.
 */
#include "core/mail/mime/forward.h"

#include "core/mail/mime/contents.h"
#include "core/mail/mime/encode.h"
#include "base/text/neighbour_helpers.h"

namespace kelv::core::mail::mime {
std::string content_type_value(const ContentType& ct, bool decoded_text) {
  base::text::ContentTypeView view;
  view.type = ct.type;
  view.subtype = ct.subtype.value_or("");
  for (const auto& p : ct.params) view.params.emplace_back(p.name, p.value);
  return base::text::content_type_value(view, decoded_text);
}

PreparedAttachment prepared_attachment_of_part(const Part& p, std::uint64_t n) {
  PreparedAttachment a;
  bool decoded_text = p.kind == BodyKind::Text || p.kind == BodyKind::Html;
  if (p.content_type) a.mime = content_type_value(*p.content_type, decoded_text);
  else a.mime = p.message ? "message/rfc822" : "application/octet-stream";
  // The first source present wins: disposition "filename", type "name", the embedded message's
  // subject, then the number, so a nameless third attachment that is no message becomes
  // "piece-jointe-3".
  if (p.disposition && p.disposition->param("filename")) a.name = safe_file_name(*p.disposition->param("filename"));
  else if (p.content_type && p.content_type->param("name")) a.name = safe_file_name(*p.content_type->param("name"));
  else if (p.message) a.name = base::text::eml_file_name(p.message->subject);
  else a.name = "piece-jointe-" + std::to_string(n);
  a.data = p.body;
  return a;
}

std::vector<PreparedAttachment> forward_attachments(std::string_view raw, bool as_attachment) {
  auto parsed = parse_message(raw);
  if (as_attachment) {
    std::optional<std::string> subject;
    if (parsed) subject = (*parsed)->subject;
    return {PreparedAttachment{base::text::eml_file_name(subject), "message/rfc822", std::string(raw)}};
  }
  std::vector<PreparedAttachment> out;
  if (!parsed) return out;
  std::uint64_t n = 0;
  for (auto i : (*parsed)->attachments) {
    // Counted before the lookup, so an index without a part still uses up its number and later
    // names don't shift.
    ++n;
    if (const Part* p = (*parsed)->part(i)) out.push_back(prepared_attachment_of_part(*p, n));
  }
  return out;
}

}  // namespace kelv::core::mail::mime
