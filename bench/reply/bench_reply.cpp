// Figures of replying, one "name value unit" line each: the reply language
// of a 2,000-line body (the writer's lines, an attribution line and a long
// quote), and the quoting text of a 1 MiB HTML body. Inputs are generated
// here, deterministically.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/composer/html_quote_text.h"
#include "app/composer/reply_language.h"
#include "support/bench_checks.h"

namespace composer = kelv::app::composer;

using kelv::bench::best_of;

namespace {

std::string long_reply(std::size_t lines) {
  std::string body = "Bonjour Bob,\nmerci pour le rapport, je vous r\u00e9ponds dans la semaine.\n\n";
  body += "On Mon, Jun 16, 2025 at 10:00 AM Bob Durand <bob@example.org> wrote:\n";
  for (std::size_t i = 0; i < lines; ++i)
    body += "> ligne " + std::to_string(i) + " du message cit\u00e9, avec quelques mots de plus pour la longueur\n";
  return body;
}

}  // namespace

int main() {
  const auto body = long_reply(2000);
  std::string language;
  const double detect = best_of(20, [&] { language = composer::detect_reply_language(std::nullopt, body, "en"); });
  std::printf("reply_language_2000_lines %.3f ms\n", detect);
  std::printf("reply_language_2000_lines_result %s code\n", language.c_str());

  std::string html;
  while (html.size() < (1u << 20))
    html += "<p>Un paragraphe avec <b>du gras</b> &amp; une r\u00e9f\u00e9rence &#233; si a < b.</p>\n";
  std::size_t out = 0;
  const double quote = best_of(5, [&] { out = composer::html_quote_text(html).size(); });
  std::printf("html_quote_text_1mib %.2f ms\n", quote);
  std::printf("html_quote_text_1mib_output %zu bytes\n", out);
  return 0;
}
