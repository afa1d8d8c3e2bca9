// Every helper that reads text from a stranger's mail, on one input: the
// lines as a quoted header block and as UIDL lines, the whole text as a
// recipient field, a preview, a file name, a colour and a name, and a piece
// of it as the word of the whole-word test.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpers/file_names.h"
#include "app/helpers/folding.h"
#include "app/helpers/names.h"
#include "app/helpers/quote_header.h"
#include "app/helpers/recipients.h"
#include "app/helpers/small_texts.h"
#include "app/helpers/trim.h"
#include "app/helpers/whole_word.h"
#include "support/mutation_driver.h"

using namespace kelv::app::helpers;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "\n", "\r\n", "From: ", "Date: ", "Subject: ", "To: a,", "*De :* ", "件名： ", "+OK ", "1 ", " ",
      ",", ";", "<", ">", "\"", "@", "=?utf-8?b?", "?=", "..", "/", "\\", "#abc", "\xef\xbb\xbf", "\xc2\xa0",
      "\u200f", "\xff", "\xc3"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= in.size(); ++i) {
    if (i == in.size() || in[i] == '\n') {
      lines.emplace_back(in.substr(start, i - start));
      (void)parse_uidl_line(lines.back());
      start = i + 1;
    }
  }
  (void)read_quoted_header_block(lines, 0, lines.size());
  (void)read_quoted_header_block(lines, lines.size() / 2, lines.size() + 3);
  (void)address_tokens(in);
  (void)recipient_labels(lines);
  (void)draft_preview(in);
  (void)first_line_cut(in);
  (void)first_meaningful_line(in);
  (void)safe_attachment_file_name(in);
  (void)invitation_file_name(in);
  (void)label_color(in.substr(0, 7), in);
  (void)avatar_initials(in, in);
  (void)group_fingerprint(in);
  (void)fold_search_text(in);
  (void)address_domain(in);
  (void)trim_trailing_link_punctuation(in);
  (void)contains_whole_word(in, in.substr(0, in.size() % 9));
  return 0;
}
