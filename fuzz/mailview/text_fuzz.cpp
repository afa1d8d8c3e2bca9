// The plain-text side of the mail view: quote splitting, signatures,
// forwarded blocks and digest splitting.
#include <cstdint>
#include <string>
#include <string_view>

#include "mailview/digest/digest.h"
#include "mailview/quotes/quote_text.h"
#include "support/mutation_driver.h"

using namespace kelv::mailview;

// The whole input is taken as one message body. It is split and searched for a signature once as a
// reply and once as a forward, then tried as a digest; only if that yields messages do the
// threading and sender readers run, on the messages the splitter produced.
const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "\n", "\r\n", "\r", "> ", " >", "-- \n", "From: a\n", "Date: b\n", "Subject: c\n", "To: d,\n", "\n\n",
      "-----Original Message-----\n", "---------- Forwarded message ---------\n", "________\n",
      "On Mon, Ann wrote:\n", "Le lun., Ann a écrit :\n", "\u200f", "\xef\xbb\xbf", "*", "：", "件名： x\n",
      "------------------------------------------------------------------------\n",
      "------------------------------\n", " ------------------------------\n", "End of X Digest\n", "*****\n",
      "Message-ID: <a@b>\n", "References: <a@b> <c@d>\n", "\xff"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // The kind comes from a loop rather than from an input byte, so both paths see the same body.
  for (auto kind : {quotes::SubjectKind::Reply, quotes::SubjectKind::Forward}) {
    (void)quotes::split_quoted_text(body, kind);
    (void)quotes::extract_signature(body, kind);
  }
  // d lives until the loop ends, so the references to its messages stay valid.
  if (auto d = digest::split_digest(std::string(body)))
    for (const auto& m : d->messages) {
      (void)digest::digest_reply_threading(m);
      (void)digest::digest_sender_address(m.from);
      (void)digest::digest_sender_name(m.from);
    }
  return 0;
}
