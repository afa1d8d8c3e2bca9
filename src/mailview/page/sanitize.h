// A message's HTML made safe to show: inline parts resolved from the
// message's own attachments, active content removed, and every resource that
// would be fetched from the network neutralised behind a Content-Security-
// Policy that allows only what the page itself embeds.
//
// The work is done on the HTML5 parse of the text (mailview/dom), with allow
// lists of elements, attributes and URL schemes, so that markup a browser
// would repair (unclosed or re-formed tags, unquoted or entity-encoded
// attributes) is judged as the browser would read it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/mail.h"
#include "core/records/message.h"
#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// The element put in front of every prepared page (154 bytes). Its
// default-src 'none' also forbids every script.
inline constexpr std::string_view kContentSecurityPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; media-src data:; "
    "style-src 'unsafe-inline' data:; font-src data:;\">";

// What a link to a script (javascript:, vbscript:, ...) points to once
// disabled: the anchor stays a link, and a click on it says it was disabled.
inline constexpr std::string_view kDisabledLink = "#kelv-disabled-link";

// Content-id key: "<" and ">" removed wherever they stand, trimmed, lower-cased.
std::string normalize_content_id(std::string_view text);

// The candidate addresses of a srcset value: the first word of each
// comma-separated piece, in order.
std::vector<std::string> srcset_candidates(std::string_view value);

// "cid:" references replaced by data URLs built from the attachments that
// have both a content id and content.
std::string inline_cid_references(std::string_view html, const std::vector<core::records::Attachment>& attachments);

// Scripts, frames, embedded objects, forms, foreign (SVG, MathML) content,
// comments, event handlers, unknown attributes and unsafe URL schemes removed.
void strip_active_content(dom::Document& doc);
std::string strip_active_content(std::string_view html);

// Remote src, srcset, poster and background values renamed to
// "data-blocked-" + name (the value kept, for loading on request), remote
// url() in styles replaced by "none". Returns whether anything was blocked.
bool block_remote_resources(dom::Document& doc);
// Each image held back (a blocked src and no other) is shown as a framed
// box of its size holding its alt text, so the reader sees that something is
// missing and what; boxes of at most 2 × 2 pixels stay empty. Returns the
// number of images framed.
std::size_t frame_blocked_images(dom::Document& doc);
// The text form: the page always starts with the policy element (once), and
// the flag tells whether anything was neutralised.
std::pair<std::string, bool> block_remote_resources(std::string_view html);

// The three steps in order on one parse, with the policy element in front.
struct PreparedPage {
  std::string html;
  bool blocked = false;
};
PreparedPage prepare_html(std::string_view html, const std::vector<core::records::Attachment>& attachments);

// For the web bridge: bodies prepared at every depth of attached messages,
// no attachment content travels, and no read receipt is offered.
core::records::MailDetail prepare_detail_for_bridge(core::records::MailDetail detail);
void prepare_attachments_for_bridge(std::vector<core::records::Attachment>& attachments);

}  // namespace kelv::mailview::page
