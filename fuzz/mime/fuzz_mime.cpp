// One input through every reader of received mail: parsing, bodies and
// attachments, kinds, metadata, unsubscribe offers, dates, TNEF and the
// forwarding view. Any crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/date.h"
#include "core/mail/mime/drafts.h"
#include "core/mail/mime/forward.h"
#include "core/mail/mime/kinds.h"
#include "core/mail/mime/meta.h"
#include "core/mail/mime/reaction.h"
#include "base/text/flowed.h"
#include "core/mail/mime/tnef.h"
#include "core/mail/mime/unsubscribe.h"
#include "core/mail/mime/writer.h"

using namespace kelv::core::mail::mime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)parse_rfc5322_date(in.substr(0, 300));
  (void)parse_imap_date(in.substr(0, 60));
  (void)decode_tnef(in);
  (void)parse_list_unsubscribe(in.substr(0, 4096), std::string(in.substr(0, 64)));
  (void)reaction_emojis(in.substr(0, 256));
  (void)kind_from_headers(in);
  (void)parse_mime_type(in.substr(0, 200));
  (void)kelv::base::text::flowed_decode(in.substr(0, 2000), size % 2 == 0);
  {
    // The writer with texts cut from the input: it must either refuse or
    // produce a message the reader takes back.
    auto piece = [&](std::size_t k) {
      std::size_t len = in.size() / 6;
      return std::string(in.substr(std::min(in.size(), k * len), len));
    };
    Account account;
    account.email = "fuzz@example.org";
    account.displayName = piece(0);
    NewEmail m;
    m.to = {piece(1)};
    m.subject = piece(2);
    m.bodyText = piece(3);
    m.inReplyTo = piece(4);
    m.references = {piece(5)};
    auto built = build_outgoing_message(account, m, nullptr, {{piece(4), piece(5), piece(3)}}, std::nullopt);
    if (built && !parse_message(built->bytes)) __builtin_trap();
  }
  auto parsed = parse_message(in);
  if (!parsed) return 0;
  const ParsedMessage& m = **parsed;
  (void)extract_contents(m, true);
  (void)mail_meta_from_message(m);
  (void)classify_fetched_message(&m, std::string("a@b"), m.subject);
  (void)reaction_from_message(m);
  (void)draft_content_flags(in);
  std::uint64_t n = 0;
  for (auto i : m.attachments)
    if (const Part* p = m.part(i)) (void)prepared_attachment_of_part(*p, ++n);
  return 0;
}
