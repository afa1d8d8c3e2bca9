// The JSON record readers: one text read as each kind of record the client
// keeps or receives. A text that reads must write back to a text that reads
// to the same record.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/records/account.h"
#include "core/records/calendar.h"
#include "core/records/codec.h"
#include "core/records/directory.h"
#include "core/records/launch.h"
#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/records/oauth.h"
#include "core/records/outcomes.h"
#include "core/records/reply_draft.h"
#include "core/records/security.h"
#include "core/records/sync.h"
#include "core/records/transfer.h"

#include "support/mutation_driver.h"

using namespace kelv::core::records;

namespace {

// T needs an equality operator, since a mismatch is found by comparing records and not texts. A
// record that was read goes through two round trips, one by JSON text and one by the Json tree,
// and both must give it back.
template <class T>
void read_and_write_back(std::string_view in) {
  auto r = read_json<T>(in);
  // Most mutated inputs may be refused, which is no failure; the error's text is still built so
  // that its formatting runs on such input too.
  if (!r) {
    (void)r.error().text();
    return;
  }
  auto text = write_json(*r);
  auto again = read_json<T>(text);
  // A written text that no longer reads counts as a failure just like one that reads to a
  // different record.
  if (!again || !(*again == *r)) __builtin_trap();
  auto tree = read_json_value<T>(to_json_value(*r));
  if (!tree || !(*tree == *r)) __builtin_trap();
}

// The comma fold runs the types one after another in the listed order on the same text.
template <class... T>
void read_all(std::string_view in) {
  (read_and_write_back<T>(in), ...);
}

}  // namespace

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "{", "}", "[", "]", "\"", ":", ",", "null", "true", "false", "1e999", "-0.0", "18446744073709551616", "\\u",
      "\\ud800", "\\udc00", "\\\"", "\xc3", "\xff", "\"id\":", "\"addr\":", "\"name\":", "\"role\":"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  read_all<Folder, EmailAddress, Attachment, AttachedMessage, MailListItem, MailDetail, Uncached, MailMeta,
           CalendarInvite, MailSecurity, ReplyDraft, Account, Pop3Options, Signature, sync::State, OAuthTokens, Source,
           PublicBundle, Envelope, Manifest, DeviceBundle, AccountView, LaunchMailto, MessageCopy,
           std::vector<MailListItem>, std::map<std::string, Folder>>(in);
  // The generic value gets no comparison, only a read and a write that must finish.
  if (auto j = read_json<Json>(in)) (void)write_json(*j);
  return 0;
}
