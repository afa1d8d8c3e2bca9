// The composer's own edits of a body: the signature in its delimiter form
// and appended when sending, the quoted message taken out of a reply in one
// step, a forwarded message's text taken out or put back as the forward
// switches between attached and inline, and a one-line preview for notices.
// Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::app::composer {

// "-- ", a line feed and the signature's lines (an existing "--" or "---"
// delimiter line kept once, blank lines around it dropped); empty for a
// blank signature.
// CR LF and lone CR become LF.
std::string unify_line_ends(std::string_view s);
std::string normalize_signature(std::string_view signature);
// The normalised signature without its delimiter line.
std::string signature_body(std::string_view signature);
// The body, a blank line and the signature; the signature alone under a
// blank body; the body unchanged without a signature.
std::string append_signature(std::string_view body, const std::optional<std::string>& signature);
// The body without its quote: the quote as generated when it is still
// there, else every quoted line and the attribution above it. None when a
// line of the generated quote long enough to tell (more than five
// characters, or a digit) is still in the result: the user moved it out of
// the quote, and only they can tell what to keep.
std::optional<std::string> remove_quoted_text(std::string_view body, const std::optional<std::string>& quote);
// The text the reply box shows of a reply body: the body without the
// hidden quote at its end; the whole body when it does not end with exactly
// that quote (the user edited inside it) or the quote is empty.
std::string inline_reply_text(std::string_view body, std::string_view quote);
// As attachment: the body without the last copy of the block. Inline: the
// block after the body, unless it is already there.
std::string toggle_forward_block(std::string_view body, std::string_view block, bool as_attachment);
// The first line neither blank nor quoted, cut to `max_chars` characters
// with "…" standing for the rest.
std::string body_preview_line(std::string_view text, std::size_t max_chars);

}  // namespace kelv::app::composer
