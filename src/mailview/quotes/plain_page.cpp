#include "mailview/quotes/plain_page.h"

#include "base/text/small_text.h"

namespace kelv::mailview::quotes {
namespace {

// One block per line, so that every line stands where the sender put it:
// white space is kept as written (the page lays the text out with
// pre-wrap), and an empty line keeps its height.
std::string lines_html(std::string_view text, std::string_view blank_height) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      out += "<div style=\"height:" + std::string(blank_height) + "\"></div>";
    } else {
      out += "<div>" + base::text::escape_html(line) + "</div>";
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string plain_text_page(const std::vector<QuotePart>& parts, bool fixed_width) {
  std::string html = fixed_width ? "<div style=\"font:14px/1.5 monospace;color:#202124;padding:2px 0;"
                                   "white-space:pre-wrap\">"
                                 : "<div style=\"font:15px/1.6 sans-serif;color:#202124;padding:2px 0;"
                                   "white-space:pre-wrap\">";
  for (const auto& p : parts) {
    const auto text = lines_html(p.text, fixed_width ? "1.5em" : "1.6em");
    switch (p.kind) {
      case QuotePart::Quote:
        html += "<div class=\"gmail_quote\"><blockquote class=\"gmail_quote\">" + text + "</blockquote></div>";
        break;
      case QuotePart::SignatureBlock:
        html += "<div class=\"gmail_signature\">" + text + "</div>";
        break;
      case QuotePart::Text:
        html += "<div>" + text + "</div>";
        break;
    }
  }
  return html + "</div>";
}

}  // namespace kelv::mailview::quotes
