// The text readers of the list rows: dates, header values, message ids,
// encoded words, snippets without a structure, sequence sets.
#include <cstdint>
#include <string_view>

#include "core/mail/imap/protocol/dates.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/summary.h"

using namespace kelv::core::mail::imap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)parse_envelope_date(in);
  (void)header_value(in, "references");
  (void)collect_message_ids(in);
  (void)decode_header_words(in);
  (void)snippet_from_fetch(in, nullptr);
  (void)expand_sequence_set(in, 10000);
  return 0;
}
