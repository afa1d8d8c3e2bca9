/*
 * Parses raw message bytes with GMime and walks the resulting tree once, sorting its leaves into
 * one plain body, one HTML body and a list of attachments. The walk fills a single result that is
 * moved out at the end; its strings are copies, so nothing in it refers to the GMime tree once
 * that is released. Depth and the number of visited objects are bounded, and what lies beyond the
 * bounds is left out without an error.
 */
#include "core/mail/openpgp/mime_adapter.h"

#include <gmime/gmime.h>

#include <mutex>

namespace kelv::core::mail::openpgp {
namespace {

constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxParts = 1000;

void ensure_init() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::string decoded_content(GMimePart* part) {
  GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
  if (!wrapper) return {};
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(wrapper, mem);
  GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  // The byte array belongs to the stream, so its content is copied before the stream is released.
  std::string out(reinterpret_cast<const char*>(arr->data), arr->len);
  g_object_unref(mem);
  return out;
}

struct Walker {
  ShownContent shown;
  std::size_t parts = 0;
  // Kept apart from the text itself, because an empty first text/plain part still takes the body's
  // place.
  bool have_text = false;

  void visit(GMimeObject* obj, int depth) {
    // Multipart containers count towards the part limit too, not just leaves.
    if (!obj || depth > kMaxDepth || ++parts > kMaxParts) return;
    if (GMIME_IS_MULTIPART(obj)) {
      GMimeMultipart* mp = GMIME_MULTIPART(obj);
      int n = g_mime_multipart_get_count(mp);
      for (int i = 0; i < n; ++i) visit(g_mime_multipart_get_part(mp, i), depth + 1);
      return;
    }
    // An embedded message stays whole as one attachment. Its own parts are not walked, so its text
    // cannot become the body of the outer message.
    if (GMIME_IS_MESSAGE_PART(obj)) {
      GMimeMessage* msg = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
      ShownAttachment a;
      a.mime = "message/rfc822";
      a.name = "message.eml";
      if (msg) {
        GMimeStream* mem = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(msg), nullptr, mem);
        GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
        a.content.assign(reinterpret_cast<const char*>(arr->data), arr->len);
        g_object_unref(mem);
      }
      shown.attachments.push_back(std::move(a));
      return;
    }
    if (!GMIME_IS_PART(obj)) return;
    GMimePart* part = GMIME_PART(obj);
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    const char* type = ct ? g_mime_content_type_get_media_type(ct) : "text";
    const char* sub = ct ? g_mime_content_type_get_media_subtype(ct) : "plain";
    std::string mime = std::string(type ? type : "application") + "/" + (sub ? sub : "octet-stream");
    for (char& c : mime) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool attachment = g_mime_part_is_attachment(part);
    if (!attachment && GMIME_IS_TEXT_PART(obj) && (mime == "text/plain" || mime == "text/html")) {
      char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(obj));
      std::string t = text ? text : "";
      // GMime returns a newly allocated string here, which the caller must free; g_free accepts
      // null.
      g_free(text);
      if (mime == "text/plain" && !have_text) {
        shown.body_text = std::move(t);
        have_text = true;
        return;
      }
      // A further part of either text type falls through and is listed as an attachment, with its
      // content decoded again from the part.
      if (mime == "text/html" && !shown.body_html) {
        shown.body_html = std::move(t);
        return;
      }
    }
    ShownAttachment a;
    const char* name = g_mime_part_get_filename(part);
    a.name = name ? name : "";
    a.mime = std::move(mime);
    a.content = decoded_content(part);
    shown.attachments.push_back(std::move(a));
  }
};

}  // namespace

std::expected<ShownContent, std::string> parse_shown_content(std::string_view raw) {
  ensure_init();
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  if (!msg) return std::unexpected(std::string("message illisible"));
  Walker w;
  // The part tree is borrowed from the message, so the message is released only after the walk.
  w.visit(g_mime_message_get_mime_part(msg), 0);
  g_object_unref(msg);
  return std::move(w.shown);
}

}  // namespace kelv::core::mail::openpgp
