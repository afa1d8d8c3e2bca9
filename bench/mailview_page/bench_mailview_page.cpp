// Mail view page figures (median of several runs):
//   sanitise_1mib_ms          sanitiser (parse, strip, block, serialise) on 1 MiB of
//                             newsletter HTML (goal ≤ 20 ms)
//   page_pass_300kb_ms        the whole page pass (sanitiser, legacy attributes, quote
//                             marking) on a 300 KB reply (goal ≤ 40 ms)
//   split_200kb_thread_ms     plain-text quote split of a 200 KB thread (goal ≤ 5 ms)
//   split_100000_from_lines_ms  100,000 lines "From: a" (goal < 100 ms)
//   random_10mb_ms            10 MB of random bytes through the sanitiser (goal < 1 s)
//   crafted_5mb_<pass>_ms and crafted_ratio_<pass>
//                             5 MB of deeply nested, unclosed, attribute-heavy HTML
//                             through each pass (goal < 300 ms), and the time for
//                             twice the input over the time for once (goal ≤ 2.3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mailview/page/legacy.h"
#include "mailview/page/marking.h"
#include "mailview/page/sanitize.h"
#include "mailview/quotes/quote_text.h"
#include "support/bench_print.h"

using namespace kelv::mailview;

namespace {

// Adds whole blocks until the size is reached, so the result is somewhat longer than asked. The
// counter gives each block its own link and image address.
std::string newsletter(std::size_t bytes) {
  std::string h = "<html><head><style>@media screen{.m{display:block!important}} td{font:14px Arial}</style></head>"
                  "<body bgcolor=#ffffff>";
  for (int i = 0; h.size() < bytes; ++i) {
    h += "<table width=600 cellpadding=8 cellspacing=0 border=0 align=center><tr><td valign=top>"
         "<a href=\"https://news.example.org/c/" + std::to_string(i) + "?utm_source=mail\"><img src=\"https://img.example.org/"
         + std::to_string(i) + ".png\" width=560 height=200 alt=\"Article\"></a></td></tr><tr><td style=\"padding:12px;"
         "background:url('https://img.example.org/bg.png')\"><font face=Georgia size=3 color=333333>Lorem ipsum dolor sit "
         "amet, consectetur adipiscing elit &amp; sed do eiusmod tempor incididunt ut labore.</font></td></tr></table>";
  }
  return h + "<img src=\"https://us1.list-manage.com/track/open.php?u=1\" width=1 height=1></body></html>";
}

// The quoted paragraphs are gathered apart, because they belong inside the blockquote opened at
// the end. The loop counts both strings; the attribution line, closing tags and signature come on
// top of the size.
std::string reply_thread_html(std::size_t bytes) {
  std::string h = "<div dir=ltr>Thanks, see my notes below.<br></div><br><div class=gmail_quote>";
  std::string inner;
  for (int i = 0; h.size() + inner.size() < bytes; ++i)
    inner += "<p>Paragraph " + std::to_string(i) + " of the earlier message, with <b>bold</b> and <a href=x>links</a>.</p>";
  return h + "<div class=gmail_attr>On Mon, 1 Jan 2024 at 10:00, Ann &lt;ann@example.org&gt; wrote:<br></div>"
             "<blockquote class=gmail_quote style=\"margin:0 0 0 .8ex\">" + inner +
         "</blockquote></div><div class=gmail_signature>Bob<br>+33 1 23 45 67 89</div>";
}

// A short reply with a signature and an attribution line, followed by lines quoted with ">" until
// the size is reached.
std::string plain_thread(std::size_t bytes) {
  std::string t = "Sounds good to me.\n\n-- \nBob\n\nOn Mon, 1 Jan 2024 at 10:00, Ann wrote:\n";
  for (int i = 0; t.size() < bytes; ++i) t += "> line " + std::to_string(i) + " of the quoted conversation goes here\n";
  return t;
}

// The pieces hold no end tag except the one inside a title value, so open elements pile up as the
// text grows. The fixed seed gives the same text on each run, and a longer text begins with the
// whole of a shorter one, which makes two sizes comparable.
std::string crafted(std::size_t bytes) {
  std::string h;
  std::mt19937 rng(3);
  while (h.size() < bytes) {
    switch (rng() % 5) {
      case 0: h += "<div><span><b><i><font size=+9 color=abc>"; break;
      case 1: h += "<table border=2 cellpadding=5><tr><td nowrap background='x'>"; break;
      case 2: h += "<p class=\"a b c\" style=\"width:1px;background:url(//x)\" onclick=x title='</p>'>t "; break;
      case 3: h += "<blockquote type=cite>-- \nOn Mon, A wrote:<br>From: a<br>"; break;
      case 4: h += "<img src=https://t.example/p.gif width=1 height=1><a href=javascript:x>"; break;
    }
  }
  return h;
}

void print(const char* name, double v, const char* unit) { std::printf("%s %.2f %s\n", name, v, unit); }

}  // namespace

// Inputs are built outside the timed functions, so the figures hold the passes alone.
int main() {
  const std::string one_mib = newsletter(1 << 20);
  print("sanitise_1mib_ms", kelv::bench::median_ms(7, [&] { (void)page::prepare_html(one_mib, {}); }), "ms");

  const std::string reply = reply_thread_html(300 * 1024);
  // The passes change the document, so each run parses a fresh one, and that parse is part of the
  // figure. The doctype check looks at the source text, not at the tree.
  print("page_pass_300kb_ms", kelv::bench::median_ms(7, [&] {
          auto doc = dom::Document::parse(reply);
          page::strip_active_content(doc);
          page::convert_legacy_attributes(doc, page::lacks_doctype(reply));
          page::mark_quote_structure(doc, page::default_quote_mark_options());
          page::block_remote_resources(doc);
          (void)doc.serialize();
        }),
        "ms");

  const std::string thread = plain_thread(200 * 1024);
  print("split_200kb_thread_ms",
        kelv::bench::median_ms(7, [&] { (void)quotes::split_quoted_text(thread, quotes::SubjectKind::Reply); }), "ms");
  // Each line is 8 bytes, 800,000 in all, and each one looks like the start of a quoted message
  // header.
  std::string froms;
  for (int i = 0; i < 100'000; ++i) froms += "From: a\n";
  print("split_100000_from_lines_ms",
        kelv::bench::median_ms(5, [&] { (void)quotes::split_quoted_text(froms, quotes::SubjectKind::Reply); }), "ms");

  // 10,485,760 bytes, each the low byte of one draw from a generator with a fixed seed. All byte
  // values can occur, NUL and invalid UTF-8 among them.
  std::string random(10 << 20, '\0');
  std::mt19937_64 rng(1);
  for (auto& c : random) c = static_cast<char>(rng());
  print("random_10mb_ms", kelv::bench::median_ms(3, [&] { (void)page::prepare_html(random, {}); }), "ms");

  // The second text is twice as long as the first, as the ratio below requires.
  const std::string c5 = crafted(5 << 20), c10 = crafted(10 << 20);
  // The legacy and marking entries parse for themselves, because they need a fresh tree each time;
  // their figures therefore include the time of the parse entry.
  struct Pass {
    const char* name;
    std::function<void(const std::string&)> run;
  } passes[] = {
      {"parse", [](const std::string& h) { (void)dom::Document::parse(h); }},
      {"sanitise", [](const std::string& h) { (void)page::prepare_html(h, {}); }},
      {"legacy", [](const std::string& h) {
         // The crafted text has no doctype, so true stands where the page pass above asks
         // lacks_doctype.
         auto d = dom::Document::parse(h);
         page::convert_legacy_attributes(d, true);
       }},
      {"marking", [](const std::string& h) {
         auto d = dom::Document::parse(h);
         page::mark_quote_structure(d, page::default_quote_mark_options());
       }},
  };
  // The ratio shows how a pass grows with its input: 100 ms and then 200 ms give 2.00, as expected
  // of linear work, while quadratic work would come near 4.
  for (const auto& p : passes) {
    const double once = kelv::bench::median_ms(3, [&] { p.run(c5); });
    const double twice = kelv::bench::median_ms(3, [&] { p.run(c10); });
    std::printf("crafted_5mb_%s_ms %.2f ms\ncrafted_ratio_%s %.2f x\n", p.name, once, p.name, twice / once);
  }
  return 0;
}
