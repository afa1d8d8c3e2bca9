// The store's record of each message handed to an outgoing server, written
// before the message's data goes out and kept until its Sent copy is made:
// a send cut by a crash or a kill is found again at the next start. Its
// state says how far it got: "sending" (the server may or may not have
// taken it: the end of the data was never answered), "told" (the same,
// once the user was told so) or "accepted" (the server took it; the Sent
// copy is still to make). A message sent again while its record says
// "sending" or "told" keeps the record's Message-ID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

struct SendRecord {
  std::int64_t id = 0;
  std::string account_id;
  // What the message is made of, as a digest: the same message sent again
  // has the same one.
  std::string attempt;
  std::string message_id;
  std::vector<std::string> recipients;
  std::string subject;
  std::string state;  // "sending", "told" or "accepted"
  std::string bytes;  // the message as handed to the server
  std::int64_t created_at = 0;
  bool operator==(const SendRecord&) const = default;
};

// Creates the table when it is missing (run with the migrations).
Result<void> send_records_table_create(Connection& c);

// Keeps the record (state "sending") before the data goes out, in place of
// any earlier record of the same attempt; its id comes back.
Result<std::int64_t> send_record_begin(CacheDb& db, const SendRecord& record);
// The server accepted the message: the bytes it took are kept for the Sent
// copy.
Result<void> send_record_accepted(CacheDb& db, std::int64_t id, std::string_view bytes);
// The user was told that the message may have been sent.
Result<void> send_record_told(CacheDb& db, std::int64_t id);
Result<void> send_record_remove(CacheDb& db, std::int64_t id);
// The Message-ID of an earlier send of the same attempt that may have gone
// out ("sending" or "told"); none otherwise.
Result<std::optional<std::string>> send_record_uncertain_id(CacheDb& db, std::string_view account_id,
                                                           std::string_view attempt);
// Every record, oldest first.
Result<std::vector<SendRecord>> send_records_list(CacheDb& db);

}  // namespace kelv::core::storage
