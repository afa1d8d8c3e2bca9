/*
 * Turns a parsed message into what a reader shows: bodies, attachment records, digest entries and
 * summaries of attached messages. extract_contents drives most of it: it takes the bodies from
 * message_bodies, walks the attachment list while opening TNEF containers and digest members, then
 * lets their texts amend the bodies. Attached messages are summarised by recursion through
 * attached_message_of_part, attached_message_summary and nested_attachment_record, which ends at
 * kMaxAttachedDepth. Body and attachment lists hold part indices, looked up through m.part and
 * tested for null before use.
 */
#include "core/mail/mime/contents.h"

#include "core/mail/mime/encode.h"
#include "base/text/charsets.h"
#include "base/text/flowed.h"
#include "base/text/neighbour_helpers.h"
#include "core/mail/mime/tnef.h"

namespace kelv::core::mail::mime {
namespace {

// The body shown of a list of bodies: the first with more than white space
// in it, or the first. An empty part ahead of the text (a doubled delimiter
// line, an empty alternative) shows nothing, so it is passed over; Python's
// email takes it and lists the text after it as a file.
const Part* shown_body(const ParsedMessage& m, const std::vector<std::size_t>& list) {
  if (list.empty()) return nullptr;
  for (auto i : list)
    if (const Part* p = m.part(i); p && !trim_unicode(p->body).empty()) return p;
  return m.part(list.front());
}

}  // namespace

Bodies message_bodies(const ParsedMessage& m) {
  Bodies b;
  if (const Part* p = shown_body(m, m.text_body)) {
    // The text list may name an HTML part; it is converted, so text never carries markup from that
    // part.
    std::string text = p->kind == BodyKind::Html ? html_to_text(p->body) : p->body;
    // format and delsp are parameters of text/plain, so a part of another type, or without a type,
    // is not reflowed.
    if (p->content_type && p->content_type->is("text", "plain")) {
      const auto* fmt = p->content_type->param("format");
      if (fmt && iequals(*fmt, "flowed")) {
        const auto* ds = p->content_type->param("delsp");
        text = base::text::flowed_decode(text, ds && iequals(*ds, "yes"));
      }
    }
    b.text = base::text::fix_c1_controls(std::move(text));
  }
  // The part chosen from html_body need not be HTML. Unless it is declared text/html, html stays
  // unset.
  if (const Part* p = shown_body(m, m.html_body); p && p->content_type && p->content_type->is("text", "html"))
    b.html = base::text::fix_c1_controls(p->body);
  return b;
}

FolderRole folder_role_by_name(std::string_view name) {
  // The text library recognises the name and answers with a role word; the table turns that word
  // into the enum. A word without a row here ends as Other.
  auto role = base::text::folder_role_by_name(name);
  static constexpr std::pair<std::string_view, FolderRole> roles[] = {
      {"inbox", FolderRole::Inbox}, {"sent", FolderRole::Sent},   {"drafts", FolderRole::Drafts},
      {"trash", FolderRole::Trash}, {"spam", FolderRole::Spam},   {"archive", FolderRole::Archive}};
  for (auto [n, r] : roles)
    if (role == n) return r;
  return FolderRole::Other;
}

std::vector<std::size_t> digest_message_parts(const ParsedMessage& m) {
  std::vector<std::size_t> out;
  for (const auto& p : m.parts) {
    if (p.kind != BodyKind::Multipart || !p.content_type || !p.content_type->is("multipart", "digest")) continue;
    for (auto c : p.children) {
      const Part* child = m.part(c);
      if (!child || child->kind != BodyKind::Message) continue;
      // Tested before the push, so the limit holds across all digests of the message together, not
      // for each one.
      if (out.size() >= base::text::kMaxDigestParts) return out;
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> references_tail(const ParsedMessage& m) {
  const RawHeader* refs = m.header("References");
  const RawHeader* irt = m.header("In-Reply-To");
  return base::text::references_tail(refs ? refs->raw_value : "", irt ? irt->raw_value : "");
}

DigestEntry digest_entry_of(const ParsedMessage& m) {
  DigestEntry e;
  auto from = flatten_addresses(m.from);
  if (!from.empty()) {
    const auto& a = from.front();
    std::string name = a.name ? std::string(trim_unicode(*a.name)) : std::string();
    std::string addr = a.addr.value_or("");
    std::string r;
    // With both parts the result is "Name <addr>", with one of them just that one; with neither,
    // from stays unset.
    if (!name.empty() && !addr.empty()) r = name + " <" + addr + ">";
    else if (!addr.empty()) r = addr;
    else r = name;
    if (!r.empty()) e.from = r;
  }
  // A parsed date is written again in its own zone; a date that could not be parsed is passed on
  // as it was sent.
  if (m.date) e.date = format_rfc5322(m.date->unix_seconds, m.date->zone_minutes);
  else if (m.date_raw) e.date = *m.date_raw;
  if (m.subject) {
    auto s = base::text::fold_header_value(*m.subject);
    if (!s.empty()) e.subject = s;
  }
  if (m.message_id) e.message_id = base::text::bracket_bare_id(*m.message_id);
  e.references = references_tail(m);
  if (const Part* p = shown_body(m, m.text_body)) e.body = p->kind == BodyKind::Html ? html_to_text(p->body) : p->body;
  return e;
}

Attachment attachment_record(std::string name, std::string mime, std::optional<std::string> content_id,
                             std::string_view bytes, bool include_content,
                             std::optional<AttachedMessage> message) {
  Attachment a;
  a.size = bytes.size();
  // An image with a content id can be referred to from the HTML body, so its bytes go along even
  // when content was not asked for. This must be worked out before mime and content_id are moved
  // from below.
  bool image = content_id && istarts_with(mime, "image/");
  if (include_content || image) a.contentBase64 = base64_encode(bytes);
  a.name = std::move(name);
  a.mime = std::move(mime);
  a.contentId = std::move(content_id);
  a.message = std::move(message);
  return a;
}

std::pair<std::string, std::string> part_name_and_mime(const Part& p) {
  std::string name = "attachment";
  // The disposition's filename wins over the content type's name; "attachment" remains when
  // neither is given.
  if (p.disposition && p.disposition->param("filename")) name = *p.disposition->param("filename");
  else if (p.content_type && p.content_type->param("name")) name = *p.content_type->param("name");
  // A name from a message may end up as a file name on disk: only its safe
  // base name is kept.
  name = safe_file_name(name);
  std::string mime = "application/octet-stream";
  if (p.content_type) mime = p.content_type->type + "/" + p.content_type->subtype.value_or("octet-stream");
  return {name, mime};
}

std::optional<std::string> part_content_id(const Part& p) {
  if (p.content_ids.empty()) return std::nullopt;
  // Of several content ids the last one counts. Brackets are stripped from both ends, however
  // many: <<id> gives id, and <> ends empty and gives nothing. The second trim removes spaces that
  // stood inside the brackets.
  auto s = trim_unicode(p.content_ids.back());
  while (!s.empty() && (s.front() == '<' || s.front() == '>' || s.back() == '<' || s.back() == '>')) {
    if (s.front() == '<' || s.front() == '>') s.remove_prefix(1);
    else s.remove_suffix(1);
  }
  s = trim_unicode(s);
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

std::optional<EmailAddress> email_address_of(const AddressItem& a) {
  EmailAddress e{};
  // A missing address becomes an empty string rather than a failure, so an entry with only a name
  // is kept.
  e.addr = a.addr.value_or("");
  e.name = a.name;
  return e;
}

AttachedMessage attached_message_summary(const ParsedMessage& m, std::uint32_t depth) {
  AttachedMessage s;
  auto from = flatten_addresses(m.from);
  if (!from.empty()) s.from = email_address_of(from.front());
  for (const auto& a : flatten_addresses(m.to))
    if (auto e = email_address_of(a)) s.to.push_back(std::move(*e));
  for (const auto& a : flatten_addresses(m.cc))
    if (auto e = email_address_of(a)) s.cc.push_back(std::move(*e));
  s.subject = m.subject;
  if (m.date) s.date = m.date->unix_seconds;
  auto b = message_bodies(m);
  s.bodyText = std::move(b.text);
  s.bodyHtml = std::move(b.html);
  // depth is handed on unchanged; nested_attachment_record adds the one level.
  for (auto i : m.attachments)
    if (const Part* p = m.part(i)) s.attachments.push_back(nested_attachment_record(*p, depth));
  return s;
}

std::optional<AttachedMessage> attached_message_of_part(const Part& p, std::uint32_t depth) {
  // Ends the recursion, before any parsing is done. extract_contents starts at 0, so messages at
  // depths 0, 1 and 2 are summarised; one at depth 3 is still listed as an attachment, but without
  // a summary.
  if (depth >= kMaxAttachedDepth) return std::nullopt;
  if (p.message) return attached_message_summary(*p.message, depth);
  if (p.content_type && iequals(p.content_type->type, "message") && p.content_type->subtype &&
      (iequals(*p.content_type->subtype, "rfc822") || iequals(*p.content_type->subtype, "global"))) {
    // The part was not parsed along with its parent, so its body is parsed here. If that fails,
    // the part stays an ordinary attachment.
    auto parsed = parse_message(p.body);
    if (parsed) return attached_message_summary(**parsed, depth);
  }
  return std::nullopt;
}

Attachment nested_attachment_record(const Part& p, std::uint32_t depth) {
  auto [name, mime] = part_name_and_mime(p);
  // Content is not requested for files inside attached messages: they carry name, type and size,
  // and bytes only for images with a content id.
  return attachment_record(std::move(name), std::move(mime), part_content_id(p), p.body, false,
                           attached_message_of_part(p, depth + 1));
}

BodyContents extract_contents(const ParsedMessage& m, bool include_content) {
  BodyContents out;
  auto bodies = message_bodies(m);
  out.text = bodies.text;
  out.html = bodies.html;
  const Part* shown_html = shown_body(m, m.html_body);
  // True when the body in the HTML list is really a plain text part. Such a body may be replaced
  // or dropped below, while real HTML is kept.
  bool html_is_text = shown_html && shown_html->kind == BodyKind::Text;
  auto digest_ids = digest_message_parts(m);
  auto is_digest = [&](std::size_t i) {
    for (auto d : digest_ids)
      if (d == i) return true;
    return false;
  };
  // Bodies found in the first TNEF container that decodes, used after the loop if the message's
  // own are missing. listed and position record whether the container itself was put in the
  // attachment list, and where.
  struct Fallback {
    std::optional<std::string> text, html;
    bool listed = false;
    std::size_t position = 0;
  };
  std::optional<Fallback> fallback;
  for (auto idx : m.attachments) {
    const Part* p = m.part(idx);
    if (!p) continue;
    if (is_digest(idx)) {
      // A digest member is shown as text further down, so it is not listed itself; its own files
      // move up into this message's list instead.
      if (!p->message) continue;
      const ParsedMessage& nm = *p->message;
      for (auto qi : nm.attachments) {
        const Part* q = nm.part(qi);
        if (!q) continue;
        auto [qn, qm] = part_name_and_mime(*q);
        out.attachments.push_back(attachment_record(std::move(qn), std::move(qm), part_content_id(*q), q->body,
                                                    include_content, attached_message_of_part(*q, 0)));
      }
      continue;
    }
    auto [name, mime] = part_name_and_mime(*p);
    if (base::text::is_tnef_attachment(name, mime)) {
      if (auto t = decode_tnef(p->body)) {
        bool listed = false;
        std::size_t position = 0;
        // A container without files inside is listed as a file itself, so that it does not vanish.
        // Later records are only appended, so the index stays right until the erase after the
        // loop.
        if (t->attachments.empty()) {
          position = out.attachments.size();
          out.attachments.push_back(
              attachment_record(name, mime, part_content_id(*p), p->body, include_content, std::nullopt));
          listed = true;
        }
        for (auto& ta : t->attachments) {
          auto tm = ta.mime ? *ta.mime : base::text::mime_from_file_name(ta.name);
          out.attachments.push_back(
              attachment_record(safe_file_name(ta.name), std::move(tm), ta.content_id, ta.bytes, include_content, std::nullopt));
        }
        // Later containers add their files but no bodies.
        if (!fallback) fallback = Fallback{t->text, t->html, listed, position};
        continue;
      }
    }
    out.attachments.push_back(attachment_record(std::move(name), std::move(mime), part_content_id(*p), p->body,
                                                include_content, attached_message_of_part(*p, 0)));
  }
  if (fallback) {
    bool replaced = false;
    bool text_empty = !bodies.text || trim_unicode(*bodies.text).empty();
    // The container's text steps in only for a missing or blank text. HTML that came from a plain
    // text part goes with the text it belonged to.
    if (text_empty && fallback->text) {
      out.text = fallback->text;
      if (html_is_text) out.html.reset();
      replaced = true;
    }
    if ((!bodies.html || html_is_text) && fallback->html) {
      out.html = fallback->html;
      replaced = true;
    }
    // Once a body was taken from the container, its entry would show the same content again as a
    // file. An entry whose bodies were not used stays.
    if (replaced && fallback->listed && fallback->position < out.attachments.size())
      out.attachments.erase(out.attachments.begin() + static_cast<std::ptrdiff_t>(fallback->position));
  }
  // Runs after the container step, so the digest is laid out after whichever text was settled on
  // there.
  if (!digest_ids.empty()) {
    std::vector<DigestEntry> entries;
    for (auto d : digest_ids) {
      const Part* p = m.part(d);
      if (p && p->message) entries.push_back(digest_entry_of(*p->message));
    }
    out.text = base::text::digest_text(out.text, entries);
    // HTML that is blank or stems from a plain text part would hide the digest just laid out, so
    // it is dropped; other HTML stays beside the text.
    if (html_is_text || (out.html && trim_unicode(*out.html).empty())) out.html.reset();
  }
  return out;
}

}  // namespace kelv::core::mail::mime
