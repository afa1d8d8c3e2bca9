// The HTML side of the mail view: the document builder and serialiser, the
// sanitiser, legacy attributes, table and cell rules, the values rewritten
// for the engine (tabs, zoom), remote content and the quote marking.
#include <cstdint>
#include <string_view>

#include "mailview/page/cell_rules.h"
#include "mailview/page/engine_values.h"
#include "mailview/page/legacy.h"
#include "mailview/page/marking.h"
#include "mailview/page/remote.h"
#include "mailview/page/sanitize.h"
#include "mailview/page/table_rules.h"
#include "support/mutation_driver.h"

using namespace kelv::mailview;

// One document tree is parsed from the input and handed to the page passes in turn, from stripping
// active content to blocking remote resources, before it is serialised. The passes share that
// tree, so each one works on what the earlier ones left. The signature, remote URL and tracker
// readers take the raw input instead.
const std::vector<std::string_view>& fuzz_tokens() {
  // A token may be half a tag: "<scr" and "ipt>" form a script tag only when they land side by
  // side.
  static const std::vector<std::string_view> t = {
      "<script>", "</script>", "<scr", "ipt>", "<style>", "</style>", "<div>", "</div>", "<p>", "<br>",
      "<blockquote type=cite>", "</blockquote>", "<table><tr><td>", "</td></tr></table>", "<pre>", "</pre>",
      "<img src=", "https://a.example/t.gif", "//x", "javascript:", "&#x6a;", "&amp;", "onerror=", "\"", "'",
      "=", "<!--", "-->", "<svg>", "<math>", "url(", ")", "@import ", "\\75", "expression(", "-- \n", "--",
      "\n", "---------- Forwarded message ---------", "From: a", "Date: b", "Subject: c", "To: d",
      "On Mon, Ann wrote:", "class=gmail_quote", "class=gmail_signature", "id=divRplyFwdMsg0",
      "background=", "<font size=+99 color=abc>", "cellpadding=5 border=2", "<center>", "align=center",
      "dir=rtl", "<table width=100%>", "style='text-align:right'", "style='zoom:2.5;font-size:3px'", "height=60",
      "style='tab-size:3'", ".8ex", "<td height=10px valign=middle>", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", "\xc2\xa0", "\xef\xbb\xbf", "\xff"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  auto doc = dom::Document::parse(html);
  page::strip_active_content(doc);
  // The doctype questions are asked of the raw input, not of the tree, so the stripping above
  // cannot change their answer.
  page::apply_browser_table_rules(doc, page::lacks_doctype(html));
  page::convert_legacy_attributes(doc, page::lacks_doctype(html));
  page::apply_browser_cell_rules(doc, page::quirks_mode(html));
  page::expand_tab_stops(doc);
  page::apply_css_zoom(doc);
  page::rewrite_engine_values(doc);
  page::mark_quote_structure(doc, page::default_quote_mark_options());
  page::block_remote_resources(doc);
  // The finished page is kept as text so that it can be fed back to the parser, which then reads
  // markup the serialiser wrote as well as the sender's.
  const std::string once = doc.serialize();
  (void)dom::Document::parse(once).serialize();
  (void)page::extract_signature_text(html, 1);
  (void)page::remote_urls_without_trackers(page::collect_remote_urls(html), html);
  (void)page::tracker_services(html);
  return 0;
}
