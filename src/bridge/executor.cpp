/*
 * Turns a method name and its JSON parameters into a call of the core and a JSON answer.
 * execute_bridge_method applies the read-only rule, looks the name up in the methods() table and
 * awaits the handler with a Call, which carries the application state, the parameters and the
 * session state. Handlers mostly resolve the account first, which also opens the database handle
 * kept in the Call, then read their other parameters and stop at the first error. Between calls
 * the session keeps its BridgeSessionState: an attachment slot under a lock, and the callback that
 * wakes the settings synchronisation. bridge_host_services creates that state and binds it to the
 * functions given to the host.
 */
#include "bridge/executor.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/collections/protocol_conversions.h"
#include "core/collections/service_collectors.h"
#include "core/commands/invitations/invitation_answers.h"
#include "core/commands/invitations/reactions.h"
#include "core/commands/send/prepared_send.h"
#include "core/commands/mailbox/hidden_unseen.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/commands/reports/delivery_report_json.h"
#include "core/commands/messages/attachment_content.h"
#include "core/commands/messages/blocked_senders_sweep.h"
#include "core/commands/messages/draft_check.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/message_moves.h"
#include "core/commands/messages/message_open.h"
#include "core/commands/messages/reply_drafts.h"
#include "core/commands/rules/blocked_senders.h"
#include "core/commands/send/send_email.h"
#include "core/commands/smart/smart_commands.h"
#include "core/crypto/base64.h"
#include "core/records/codec.h"
#include "core/records/outcomes.h"
#include "core/search/hashed.h"
#include "core/state/app_state.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/contacts.h"
#include "core/storage/features/receipts.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/search/search_hybrid.h"
#include "core/sync/folder_refresh.h"
#include "mailview/page/sanitize.h"

namespace kelv::bridge {

using Json = nlohmann::json;
using Reply = std::expected<Json, BridgeError>;
namespace messages = commands::messages;

namespace {

// A changing method has to stand here as well as in methods(), spelt the same way, because the
// read-only check looks at this list alone.
constexpr std::array<std::string_view, 17> kChangingMethods = {
    "send",   "sendForward",     "move",         "archiveFolder", "delete",    "markRead",
    "flag",   "replied",         "category",     "label",         "block",     "calendarRespond",
    "calendarSend", "react",     "saveDraft",    "discardDraft",  "setPrefs"};

// Gives a shared null when params is not an object or has no such name, so callers can treat a
// missing member and an explicit null alike. Otherwise the result refers into params and must not
// outlive it.
const Json& member(const Json& params, std::string_view name) {
  static const Json null_value;
  if (!params.is_object()) return null_value;
  auto it = params.find(std::string(name));
  return it == params.end() ? null_value : *it;
}

// For optional text where a wrong type is no error: a number, a null and a missing member all give
// nullopt, and the call goes on.
std::optional<std::string> lenient_text(const Json& params, std::string_view name) {
  const Json& v = member(params, name);
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

Json ok() { return Json{{"ok", true}}; }

BridgeError failed_text(std::string text) { return BridgeError{"failed", std::move(text)}; }

// The result converters: each writes the core's record as the records'
// own writer does; a value that cannot be written is the "failed" answer.
template <class T>
Reply record_reply(const T& value) {
  try {
    return records::to_json_value(value);
  } catch (const std::exception& e) {
    return std::unexpected(failed_text(e.what()));
  }
}

// All or nothing: the first record that cannot be written fails the whole list, so the browser
// never gets a silently shortened one. An empty vector answers [].
template <class T>
Reply records_reply(const std::vector<T>& values) {
  Json out = Json::array();
  for (const auto& v : values) {
    auto one = record_reply(v);
    if (!one) return one;
    out.push_back(std::move(*one));
  }
  return out;
}

// The conversation's messages in their record form: each copy with its
// labels only when it has some, the zone offset only when one is known.
std::vector<records::ThreadMessage> thread_records(std::vector<storage::ConversationMessage> rows) {
  std::vector<records::ThreadMessage> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    // Moving item out leaves locations untouched, since it is a separate member, so the loop below
    // can still read it.
    records::ThreadMessage m{std::move(r.item), {}, r.tz_offset};
    for (auto& l : r.locations) m.copies.push_back({std::move(l.folder), l.uid, std::move(l.labels)});
    out.push_back(std::move(m));
  }
  return out;
}

// Conversion and writing both run inside the try, so an exception from either becomes an answer
// instead of leaving the handler.
Reply conversation_rows(std::vector<storage::ConversationMessage> rows) {
  try {
    return records::thread_messages_to_json(thread_records(std::move(rows)));
  } catch (const std::exception& e) {
    return std::unexpected(failed_text(e.what()));
  }
}

Json receipt_json(const storage::ReceiptSummary& r) {
  Json reads = Json::array();
  for (const auto& x : r.reads) reads.push_back(Json{{"at", x.at}, {"disposition", x.disposition}, {"recipient", x.recipient}});
  return Json{{"deliveries", Json(commands::reports::delivery_reports_json(r.deliveries))},
              {"messageId", r.messageId},
              {"reads", std::move(reads)},
              {"recipients", r.recipients},
              {"requested", r.requested}};
}

// Serves m_reactions and m_react, so listing and reacting answer in the same shape. A missing
// fromName is written as null, not left out.
Json reactions_json(const std::vector<storage::ReactionEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) {
    out.push_back(Json{{"emoji", e.emoji},
                       {"fromAddr", e.fromAddr},
                       {"fromName", e.fromName ? Json(*e.fromName) : Json()},
                       {"target", e.target},
                       {"at", e.at}});
  }
  return out;
}

// Saves that left no copy on the server are outcomes here, not errors: Pop3Account becomes Local,
// for example, and KeptLocal becomes Protected.
records::DraftCopyOutcome draft_copy(messages::DraftSaveStatus s) {
  using S = messages::DraftSaveStatus;
  using O = records::DraftCopyOutcome;
  switch (s) {
    case S::OnServer: return O::Saved;
    case S::Pop3Account: return O::Local;
    case S::NoDraftsFolder: return O::NoFolder;
    case S::MessageNotBuilt: return O::Incomplete;
    case S::UploadFailed: return O::Failed;
    case S::KeptLocal: return O::Protected;
  }
  // Reached only by a value outside the enumerators above. The switch has no default label, so a
  // compiler that warns about unhandled enumerators can point out a newly added status.
  return O::Failed;
}

// The SyncSummary of a preference change made from the web: only
// "prefsChanged" set, members in the record's own order.
nlohmann::ordered_json prefs_changed_summary() {
  // ordered_json keeps keys in the order of insertion, while plain Json would sort them by name,
  // so the order of these assignments is part of the output.
  nlohmann::ordered_json s = nlohmann::ordered_json::object();
  s["pushed"] = 0;
  s["pulled"] = 0;
  s["accountsChanged"] = nlohmann::ordered_json::array();
  s["accountsDeleted"] = nlohmann::ordered_json::array();
  s["signaturesChanged"] = false;
  s["prefsChanged"] = true;
  s["modelChanged"] = false;
  s["undecryptable"] = 0;
  return s;
}

// Everything a handler needs for one call. st, params and session are references, and params lives
// in the frame of execute_bridge_method, so a handler has to be awaited there and must not run on
// after it.
struct Call {
  shim::AppHandle app;
  state::AppState& st;
  const Json& params;
  BridgeSessionState& session;

  // Stores the handle in held and returns its raw pointer, which is good only while held keeps the
  // handle. Callers write **d, once for the expected and once for the pointer.
  std::expected<storage::CacheDb*, BridgeError> db() const {
    auto h = state::database_handle(st);
    // The handle's failure already reads "base indisponible : " and the cause.
    if (!h) return std::unexpected(failed_text(h.error().text()));
    held = *h;
    return held.get();
  }
  // Success implies that db() succeeded too, so held is set afterwards; several handlers rely on
  // this and use *c.held directly. The account is read from the object passed in, which lets
  // m_send_forward resolve a second one inside "forward".
  std::expected<records::Account, BridgeError> resolve_bridge_account(const Json& from) const {
    auto d = db();
    if (!d) return std::unexpected(d.error());
    return bridge_account_param(**d, from);
  }
  // Empty until db() first succeeds. It is mutable because db() is const, which in turn lets
  // message_ref take a const Call.
  mutable state::DbCell::DbPtr held;
};

// A uid has a meaning only within its folder, and a folder only within its account, so the three
// travel together.
struct MessageRef {
  records::Account account;
  std::string folder;
  std::uint32_t uid = 0;
};

// Checks account, folder and uid in this order and reports the first that fails: with both a bad
// folder and a bad uid, the browser hears about the folder.
std::expected<MessageRef, BridgeError> message_ref(const Call& c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) return std::unexpected(a.error());
  auto folder = bridge_string_param(c.params, "folder", 1000);
  if (!folder) return std::unexpected(folder.error());
  auto uid = bridge_u32_param(c.params, "uid", false);
  if (!uid) return std::unexpected(uid.error());
  return MessageRef{std::move(*a), std::move(*folder), *uid};
}

Reply void_reply(const Result<void>& r) {
  if (!r) return std::unexpected(bridge_failed_error(r.error()));
  return ok();
}

// ---- the reading methods ----

asio::awaitable<Reply> m_accounts(Call c) {
  auto d = c.db();
  if (!d) co_return std::unexpected(d.error());
  auto list = storage::account_list(**d);
  if (!list) co_return std::unexpected(bridge_failed_error(list.error()));
  co_return collections::bridge_account_records(*list);
}

// Tries the fresh counts, then the cached folders. If the cache cannot help either, the answer
// carries the error of the first attempt, not that of the cache.
asio::awaitable<Reply> m_folders(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto fresh = co_await commands::mailbox::hidden_unseen_counts(c.app, a->id);
  if (fresh) co_return records_reply(*fresh);
  auto cached = co_await messages::list_folders(c.st, a->id);
  if (cached) {
    // Two levels to unwrap: cached tells whether the reading worked, *cached whether there is a
    // list at all. Without a list the code falls through to the error.
    if (const auto& folders = *cached) co_return records_reply(*folders);
  }
  co_return std::unexpected(bridge_failed_error(fresh.error()));
}

asio::awaitable<Reply> m_emails(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto folder = bridge_string_param(c.params, "folder", 1000);
  if (!folder) co_return std::unexpected(folder.error());
  auto page = bridge_u32_param(c.params, "page", true, 0);
  if (!page) co_return std::unexpected(page.error());
  auto fresh = co_await sync::refresh_folder(c.st, a->id, *folder, *page);
  if (fresh) co_return records_reply(*fresh);
  // The cached list below is read from 0 only, so it can stand in for page 0 and no other. For
  // page 3, say, a failed refresh is the answer.
  if (*page != 0) co_return std::unexpected(bridge_failed_error(fresh.error()));
  const std::optional<std::uint32_t> first = 0;
  auto cached = co_await messages::list_cached_emails(c.st, a->id, *folder, first);
  if (cached) co_return records_reply(*cached);
  co_return std::unexpected(bridge_failed_error(fresh.error()));
}

asio::awaitable<Reply> m_email(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto detail = co_await messages::get_email(c.app, c.st, m->account.id, m->folder, m->uid);
  if (!detail) co_return std::unexpected(bridge_failed_error(detail.error()));
  // What the browser gets is the detail as prepare_detail_for_bridge returns it, not as the core
  // read it, so this step must stay ahead of the writing.
  co_return record_reply(mailview::page::prepare_detail_for_bridge(std::move(*detail)));
}

// Serves an attachment in pieces of kAttachmentChunk bytes. The first call fetches and decodes the
// whole content into the session's slot, later calls with the same key cut their piece from it,
// and the call that reaches the end frees it. There is one slot, so switching between two
// unfinished downloads fetches again at each switch.
asio::awaitable<Reply> m_attachment(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto index = bridge_u32_param(c.params, "index", false);
  if (!index) co_return std::unexpected(index.error());
  auto offset = bridge_u32_param(c.params, "offset", true, 0);
  if (!offset) co_return std::unexpected(offset.error());
  // The NUL between the parts keeps different attachments apart: without it, uid 1 with index 23
  // and uid 12 with index 3 would both end in "123".
  std::string key = m->account.id;
  for (const std::string& part : {m->folder, std::to_string(m->uid), std::to_string(*index)}) {
    key += '\0';
    key += part;
  }
  // Held until the call ends, across the fetch as well. A second call for the same attachment
  // waits and can then use what the first one fetched, and no other call can replace the slot
  // while bytes below refers into it.
  auto guard = co_await c.session.slot_lock.lock();
  if (!c.session.slot || c.session.slot->key != key) {
    auto name = lenient_text(c.params, "name");
    auto content = co_await messages::get_attachment_content(c.st, m->account.id, m->folder, m->uid, *index, name);
    if (!content) co_return std::unexpected(bridge_failed_error(content.error()));
    auto bytes = crypto::base64_decode(*content);
    if (!bytes) co_return std::unexpected(failed_text(bytes.error()));
    // Assigned only after fetching and decoding have both worked, so a failure leaves the earlier
    // slot as it was.
    c.session.slot = AttachmentSlot{std::move(key), std::move(*bytes)};
  }
  const auto& bytes = c.session.slot->bytes;
  const std::size_t size = bytes.size();
  const std::size_t from = *offset;
  // An offset equal to size passes and gives an empty piece with done set. An empty attachment is
  // answered the same way at offset 0.
  if (from > size) co_return std::unexpected(bridge_invalid_params("offset"));
  // With 150000 bytes, offset 0 gives 65536 bytes, offset 65536 the next 65536, and offset 131072
  // the last 18928; there 131072 + 65536 = 196608 reaches size, so done is true.
  const std::size_t to = std::min(size, from + kAttachmentChunk);
  const bool done = from + kAttachmentChunk >= size;
  // Each piece is encoded on its own, and 65536 is not a multiple of 3, so the receiver has to
  // decode every piece and join the bytes rather than join the texts.
  Json out{{"data", crypto::base64_encode(std::span<const std::uint8_t>(bytes.data() + from, to - from))},
           {"done", done},
           {"offset", from},
           {"size", size}};
  // Must come after out is built, because bytes refers into the slot. A request made after the
  // last piece fetches the attachment anew.
  if (done) c.session.slot.reset();
  co_return out;
}

asio::awaitable<Reply> m_search(Call c) {
  auto query = bridge_string_param(c.params, "query", 500);
  if (!query) co_return std::unexpected(query.error());
  std::optional<std::string> account_id;
  // A missing or null accountId searches without an account filter. The hits are narrowed to the
  // allowed accounts below in both cases.
  if (!member(c.params, "accountId").is_null()) {
    auto a = c.resolve_bridge_account(c.params);
    if (!a) co_return std::unexpected(a.error());
    account_id = a->id;
  }
  auto limit = bridge_u32_param(c.params, "limit", true, 50);
  if (!limit) co_return std::unexpected(limit.error());
  auto folder = lenient_text(c.params, "folder");
  auto d = c.db();
  if (!d) co_return std::unexpected(d.error());
  auto accounts = storage::account_list(**d);
  if (!accounts) co_return std::unexpected(bridge_failed_error(accounts.error()));
  // A Google account signed in through OAuth keeps its mail out of the
  // bridge's answers.
  const std::vector<std::string> allowed = collections::bridge_account_ids(*accounts);
  // A limit above 200 is lowered, not refused: 1000 becomes 200. It bounds the search itself, and
  // the account filter works on what was found, so the answer can hold fewer hits than the limit.
  storage::SearchQuery q{*query, account_id, folder, std::min<std::uint32_t>(*limit, 200)};
  auto hits = storage::messages_search(**d, q, search::embed_text_hashed);
  if (!hits) co_return std::unexpected(bridge_failed_error(hits.error()));
  collections::hits_of_accounts(*hits, allowed);
  Json out = Json::array();
  for (const auto& h : *hits) out.push_back(storage::search_hit_to_json(h));
  co_return out;
}

asio::awaitable<Reply> m_contacts(Call c) {
  // A missing or null q searches with empty text, but any other value that is not a string is
  // refused, unlike the members read through lenient_text.
  const Json& q = member(c.params, "q");
  std::string typed;
  if (q.is_string()) {
    typed = q.get<std::string>();
    // size() counts bytes, so UTF-8 text with accented letters reaches the bound before it has 200
    // characters.
    if (typed.size() > 200) co_return std::unexpected(bridge_invalid_params("q"));
  } else if (!q.is_null()) {
    co_return std::unexpected(bridge_invalid_params("q"));
  }
  auto limit = bridge_u32_param(c.params, "limit", true, 8);
  if (!limit) co_return std::unexpected(limit.error());
  auto d = c.db();
  if (!d) co_return std::unexpected(d.error());
  auto found = storage::contacts_search_shareable(**d, typed, std::min<std::uint32_t>(*limit, 20));
  if (!found) co_return std::unexpected(bridge_failed_error(found.error()));
  std::vector<collections::BridgeAddress> addresses;
  for (const auto& f : *found) addresses.push_back({f.email, f.name});
  co_return collections::bridge_address_records(addresses);
}

asio::awaitable<Reply> m_prefs(Call c) {
  auto d = c.db();
  if (!d) co_return std::unexpected(d.error());
  co_return bridge_prefs_view(bridge_load_prefs(**d));
}

asio::awaitable<Reply> bridge_thread(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto id = bridge_thread_id_param(c.params);
  if (!id) co_return std::unexpected(id.error());
  // held is set at this point, because resolve_bridge_account opened the handle through db() and
  // would have failed otherwise. Other handlers that use *c.held rest on the same order.
  auto rows = storage::thread_messages(*c.held, a->id, *id);
  if (!rows) co_return std::unexpected(bridge_failed_error(rows.error()));
  co_return conversation_rows(std::move(*rows));
}

// Reads one page of a conversation. "before" names a message by folder and uid as the anchor; when
// it is missing or null, the page is read without one.
asio::awaitable<Reply> bridge_thread_page(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto id = bridge_thread_id_param(c.params);
  if (!id) co_return std::unexpected(id.error());
  std::optional<storage::Anchor> anchor;
  const Json& before = member(c.params, "before");
  if (!before.is_null()) {
    if (!before.is_object()) co_return std::unexpected(bridge_invalid_params("before"));
    auto folder = bridge_string_param(before, "folder", 1000);
    if (!folder) co_return std::unexpected(folder.error());
    auto uid = bridge_u32_param(before, "uid", false);
    if (!uid) co_return std::unexpected(uid.error());
    anchor = storage::Anchor{*folder, *uid};
  }
  auto limit = bridge_u32_param(c.params, "limit", true, 50);
  if (!limit) co_return std::unexpected(limit.error());
  // Limits out of range are pulled in, not refused: 0 becomes 1 and 2000 becomes 500, so the store
  // is never asked for an empty page.
  const std::uint32_t n = std::clamp<std::uint32_t>(*limit, 1, 500);
  auto page = storage::thread_page(*c.held, a->id, *id, anchor, n);
  if (!page) co_return std::unexpected(bridge_failed_error(page.error()));
  try {
    co_return records::thread_page_to_json({thread_records(std::move(page->first)), page->second});
  } catch (const std::exception& e) {
    co_return std::unexpected(failed_text(e.what()));
  }
}

asio::awaitable<Reply> m_receipts(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto r = storage::receipts_for_account(*c.held, a->id);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  Json out = Json::array();
  for (const auto& x : *r) out.push_back(receipt_json(x));
  co_return out;
}

asio::awaitable<Reply> m_unread_extras(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto r = storage::unread_threads_by_folder(*c.held, a->id);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  // Starts as an object because a default Json is null: with no folder to report, the browser
  // reads {} and needs no special case.
  Json out = Json::object();
  for (const auto& [folder, n] : *r) out[folder] = n;
  co_return out;
}

asio::awaitable<Reply> m_drafts(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto r = storage::reply_drafts_list(*c.held, a->id);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  co_return records_reply(*r);
}

asio::awaitable<Reply> m_draft_losses(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto r = co_await messages::server_draft_losses(c.st, m->account.id, m->folder, m->uid);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  co_return records::reply_value(*r);
}

asio::awaitable<Reply> m_reactions(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto ids = bridge_string_list_param(c.params, "messageIds");
  if (!ids) co_return std::unexpected(ids.error());
  auto r = co_await commands::invitations::message_reactions(c.st, a->id, std::move(*ids));
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  co_return reactions_json(*r);
}

// All three keys are in a successful answer even when there is nothing to tell: mine and previous
// are then null, and replies is [].
asio::awaitable<Reply> m_calendar_status(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto event_uid = bridge_string_param(c.params, "eventUid", 1000);
  if (!event_uid) co_return std::unexpected(event_uid.error());
  auto folder = bridge_string_param(c.params, "folder", 1000);
  if (!folder) co_return std::unexpected(folder.error());
  auto uid = bridge_u32_param(c.params, "uid", false);
  if (!uid) co_return std::unexpected(uid.error());
  const std::optional<commands::invitations::ShownInvitation> shown =
      commands::invitations::ShownInvitation{*folder, *uid};
  auto r = co_await commands::invitations::invitation_replies(c.st, a->id, *event_uid, shown);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  Json replies = Json::array();
  for (const auto& x : r->replies) {
    replies.push_back(Json{{"at", x.at},
                           {"email", x.email},
                           {"name", x.name ? Json(*x.name) : Json()},
                           {"partstat", x.partstat}});
  }
  // Stays null when there is no previous version. Within a version, start and end are null
  // independently, so one with a start but no end is still reported.
  Json previous;
  if (const auto& version = r->previous) {
    try {
      previous = Json{{"end", version->end ? records::to_json_value(*version->end) : Json()},
                      {"sequence", version->sequence},
                      {"start", version->start ? records::to_json_value(*version->start) : Json()}};
    } catch (const std::exception& e) {
      co_return std::unexpected(failed_text(e.what()));
    }
  }
  const auto& mine = r->mine;
  co_return Json{{"mine", mine ? Json(*mine) : Json()}, {"previous", std::move(previous)}, {"replies", std::move(replies)}};
}

// ---- the changing methods ----

asio::awaitable<Reply> m_calendar_respond(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto partstat = bridge_partstat_param(c.params);
  if (!partstat) co_return std::unexpected(partstat.error());
  auto r = co_await commands::invitations::answer_invitation(c.st, m->account.id, m->folder, m->uid, *partstat);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  auto outcome = record_reply(*r);
  if (!outcome) co_return outcome;
  // m_calendar_send and send_with answer with the same sentCopy member, so the browser can read
  // the three alike.
  co_return Json{{"sentCopy", std::move(*outcome)}};
}

asio::awaitable<Reply> m_calendar_send(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto event = records::read_json_value<records::NewEvent>(member(c.params, "event"));
  // The reader's own error is dropped, and the browser learns only that "event" is wrong. A
  // missing event reaches the reader as null.
  if (!event) co_return std::unexpected(bridge_invalid_params("event"));
  auto method = bridge_string_param(c.params, "method", 10);
  // The match is exact, so "request" in small letters is refused. A missing or overlong method
  // gives the same answer, because the reader's error is replaced here.
  if (!method || (*method != "REQUEST" && *method != "CANCEL")) co_return std::unexpected(bridge_invalid_params("method"));
  auto r = co_await commands::send::send_calendar_invitation(c.st, a->id, std::move(*event), *method);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  auto outcome = record_reply(*r);
  if (!outcome) co_return outcome;
  co_return Json{{"sentCopy", std::move(*outcome)}};
}

// Common end of m_send and m_send_forward. sender is a reference into the caller's frame, which
// holds because both callers await this coroutine at once; starting it without awaiting would
// leave the reference dangling. email and forward come by value so that they can be moved on.
asio::awaitable<Reply> send_with(Call c, const records::Account& sender, records::NewEmail email,
                                 std::optional<records::ForwardRef> forward) {
  const std::optional<records::Scheme> scheme;
  auto sent = co_await commands::send::send_email(c.app, c.st, sender.id, std::move(email), std::move(forward), scheme);
  if (!sent) co_return std::unexpected(bridge_failed_error(sent.error()));
  // A failed send has already returned above, so sentCopy speaks about the copy and not about
  // whether the sending worked.
  auto outcome = record_reply(sent->sent_copy);
  if (!outcome) co_return outcome;
  co_return Json{{"sentCopy", std::move(*outcome)}};
}

asio::awaitable<Reply> m_send(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto email = bridge_email_param(c.params);
  if (!email) co_return std::unexpected(email.error());
  co_return co_await send_with(c, *a, std::move(*email), std::nullopt);
}

asio::awaitable<Reply> m_send_forward(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto email = bridge_email_param(c.params);
  if (!email) co_return std::unexpected(email.error());
  const Json& forward = member(c.params, "forward");
  // Two accounts can take part: the sender from the parameters and the owner of the forwarded
  // message from "forward". Both pass the same account check, so the source is held to the same
  // conditions as the sender.
  auto source = c.resolve_bridge_account(forward);
  if (!source) co_return std::unexpected(source.error());
  auto folder = bridge_string_param(forward, "folder", 1000);
  if (!folder) co_return std::unexpected(folder.error());
  auto uid = bridge_u32_param(forward, "uid", false);
  if (!uid) co_return std::unexpected(uid.error());
  auto as_attachment = bridge_bool_param(forward, "asAttachment");
  if (!as_attachment) co_return std::unexpected(as_attachment.error());
  records::ForwardRef ref{source->id, *folder, *uid, *as_attachment};
  co_return co_await send_with(c, *a, std::move(*email), std::move(ref));
}

asio::awaitable<Reply> m_move(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto target = bridge_string_param(c.params, "target", 1000);
  if (!target) co_return std::unexpected(target.error());
  auto r = co_await messages::move_emails(c.app, c.st, m->account.id, m->folder, m->uid, *target);
  co_return void_reply(r);
}

asio::awaitable<Reply> m_archive_folder(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto from = bridge_string_param(c.params, "from", 1000);
  if (!from) co_return std::unexpected(from.error());
  auto r = co_await messages::archive_emails(c.st, a->id, *from);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  const auto& folder = *r;
  // folder is null when the command succeeded without naming a folder.
  co_return Json{{"folder", folder ? Json(*folder) : Json()}};
}

asio::awaitable<Reply> m_delete(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto r = co_await commands::mailbox::delete_emails(c.app, m->account.id, m->folder, m->uid);
  co_return void_reply(r);
}

// One body for three methods that differ in the boolean's name and the command behind it. which is
// 0 for seen and 1 for flagged; any other value sets a reply mark.
asio::awaitable<Reply> m_flag_like(Call c, const char* name, int which) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto value = bridge_bool_param(c.params, name);
  if (!value) co_return std::unexpected(value.error());
  Result<void> r;
  if (which == 0) {
    r = co_await messages::set_seen(c.app, c.st, m->account.id, m->folder, m->uid, *value);
  } else if (which == 1) {
    r = co_await messages::set_flagged(c.app, c.st, m->account.id, m->folder, m->uid, *value);
  } else {
    // The boolean chooses between two marks and clears neither: {"forwarded": false} marks the
    // message as answered.
    const auto mark = *value ? messages::ReplyMark::Forwarded : messages::ReplyMark::Answered;
    r = co_await messages::mark_answered_or_forwarded(c.st, m->account.id, m->folder, m->uid, mark);
  }
  co_return void_reply(r);
}

// These wrappers give m_flag_like the one-parameter signature that the method table requires.
asio::awaitable<Reply> m_mark_read(Call c) { co_return co_await m_flag_like(c, "read", 0); }
asio::awaitable<Reply> m_flag(Call c) { co_return co_await m_flag_like(c, "flagged", 1); }
asio::awaitable<Reply> m_replied(Call c) { co_return co_await m_flag_like(c, "forwarded", 2); }

asio::awaitable<Reply> m_category(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto category = lenient_text(c.params, "category");
  auto sender = lenient_text(c.params, "forSender");
  // An overlong sender counts as not given: 320 bytes are kept, while 321 drop it and the command
  // runs without a sender.
  if (sender && sender->size() > 320) sender.reset();
  auto folder = bridge_string_param(c.params, "folder", 1000);
  if (!folder) co_return std::unexpected(folder.error());
  auto uid = bridge_u32_param(c.params, "uid", false);
  if (!uid) co_return std::unexpected(uid.error());
  co_return void_reply(commands::smart::set_email_category(c.st, a->id, *folder, *uid, category, sender));
}

asio::awaitable<Reply> m_label(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto label = bridge_string_param(c.params, "labelId", 64);
  if (!label) co_return std::unexpected(label.error());
  auto on = bridge_bool_param(c.params, "on");
  if (!on) co_return std::unexpected(on.error());
  co_return void_reply(commands::smart::set_email_labels(c.st, m->account.id, m->folder, m->uid, *label, *on));
}

asio::awaitable<Reply> m_react(Call c) {
  auto m = message_ref(c);
  if (!m) co_return std::unexpected(m.error());
  auto emoji = bridge_emoji_param(c.params);
  if (!emoji) co_return std::unexpected(emoji.error());
  auto r = co_await commands::invitations::react_to_message(c.st, m->account.id, m->folder, m->uid, *emoji);
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  co_return reactions_json(*r);
}

asio::awaitable<Reply> m_save_draft(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  auto draft = bridge_reply_draft_param(c.params);
  if (!draft) co_return std::unexpected(draft.error());
  auto r = co_await messages::save_reply_draft(c.st, a->id, std::move(*draft));
  if (!r) co_return std::unexpected(bridge_failed_error(r.error()));
  // A save without a server copy is still a successful call, and its status goes into "copy". An
  // error from save_reply_draft itself has already returned above.
  auto copy = record_reply(draft_copy(*r));
  if (!copy) co_return copy;
  co_return Json{{"copy", std::move(*copy)}};
}

asio::awaitable<Reply> m_discard_draft(Call c) {
  auto a = c.resolve_bridge_account(c.params);
  if (!a) co_return std::unexpected(a.error());
  std::optional<std::string> message_id;
  const Json& mid = member(c.params, "messageId");
  // Stricter than lenient_text: 998 bytes pass, 999 bytes or a number are refused, and only a
  // missing or null messageId means that there is none.
  if (mid.is_string() && mid.get_ref<const std::string&>().size() <= 998) message_id = mid.get<std::string>();
  else if (!mid.is_null()) co_return std::unexpected(bridge_invalid_params("messageId"));
  auto key = bridge_string_param(c.params, "key", 998);
  if (!key) co_return std::unexpected(key.error());
  auto r = co_await messages::discard_draft(c.st, a->id, *key, message_id);
  co_return void_reply(r);
}

// Call this only after the change is stored, since whoever hears of it may read the preferences at
// once. The result of emit is ignored, so a failed announcement does not fail the call.
void announce_prefs_change(const Call& c) {
  (void)c.app.emit("sync:changed", prefs_changed_summary());
  // The callback is empty by default, and calling an empty std::function throws, hence the test.
  if (c.session.request_settings_sync) c.session.request_settings_sync();
}

asio::awaitable<Reply> m_set_prefs(Call c) {
  auto d = c.db();
  if (!d) co_return std::unexpected(d.error());
  // Loading, merging and storing run without a co_await between them, so no other coroutine on
  // this thread can store preferences in the middle and have its change overwritten.
  auto merged = bridge_prefs_merge(bridge_load_prefs(**d), member(c.params, "prefs"));
  if (!merged) co_return std::unexpected(merged.error());
  auto stored = storage::kv_setting_set(**d, "prefs", merged->dump());
  if (!stored) co_return std::unexpected(bridge_failed_error(stored.error()));
  announce_prefs_change(c);
  co_return ok();
}

asio::awaitable<Reply> m_block(Call c) {
  const Json& entries = member(c.params, "entries");
  // An empty array and up to 50 entries pass; 51 are refused before the database is opened.
  if (!entries.is_array() || entries.size() > 50) co_return std::unexpected(bridge_invalid_params("entries"));
  auto d = c.db();
  if (!d) co_return std::unexpected(d.error());
  auto list = commands::rules::add_blocked_sender(**d, collections::bridge_block_entries(entries));
  if (!list) co_return std::unexpected(bridge_failed_error(list.error()));
  // Comes before the sweep because the list is already stored: if the sweep fails, the call
  // answers an error, but the change stays and has been announced.
  announce_prefs_change(c);
  auto moved = co_await messages::apply_blocked_senders(c.app, c.st, *list);
  if (!moved) co_return std::unexpected(bridge_failed_error(moved.error()));
  co_return Json{{"blocked", list->size()}, {"moved", *moved}, {"ok", true}};
}

using Method = asio::awaitable<Reply> (*)(Call);

// Names are matched exactly, case included. The table is built on first use and only read
// afterwards. Its keys are views of string literals, which last as long as the program; a key made
// from a temporary string would dangle.
const std::map<std::string_view, Method>& methods() {
  static const std::map<std::string_view, Method> table = {
      {"accounts", m_accounts},         {"folders", m_folders},
      {"emails", m_emails},             {"email", m_email},
      {"attachment", m_attachment},     {"search", m_search},
      {"contacts", m_contacts},         {"prefs", m_prefs},
      {"setPrefs", m_set_prefs},        {"block", m_block},
      {"thread", bridge_thread},             {"threadPage", bridge_thread_page},
      {"receipts", m_receipts},         {"unreadExtras", m_unread_extras},
      {"drafts", m_drafts},             {"draftLosses", m_draft_losses},
      {"reactions", m_reactions},       {"send", m_send},
      {"sendForward", m_send_forward},  {"move", m_move},
      {"archiveFolder", m_archive_folder}, {"delete", m_delete},
      {"markRead", m_mark_read},        {"flag", m_flag},
      {"replied", m_replied},           {"category", m_category},
      {"label", m_label},               {"react", m_react},
      {"saveDraft", m_save_draft},      {"discardDraft", m_discard_draft},
      {"calendarStatus", m_calendar_status}, {"calendarRespond", m_calendar_respond},
      {"calendarSend", m_calendar_send},
  };
  return table;
}

}  // namespace

// An unknown name counts as not changing, so a read-only session that sends one hears
// "unknown_method" and not "read_only".
bool bridge_method_changes(std::string_view method) {
  return std::find(kChangingMethods.begin(), kChangingMethods.end(), method) != kChangingMethods.end();
}

// The parameters come by value so that they live in this coroutine's frame until the handler is
// done. The Call refers to params there, and the shared pointer keeps the session state alive even
// if the host lets go of its own share meanwhile.
asio::awaitable<std::expected<Json, BridgeError>> execute_bridge_method(shim::AppHandle app, std::string method,
                                                                       Json params, bool read_only,
                                                                       std::shared_ptr<BridgeSessionState> session) {
  // Tested before the lookup, so nothing of a changing handler runs for a read-only session, not
  // even its parameter checks.
  if (read_only && bridge_method_changes(method)) co_return std::unexpected(BridgeError{"read_only", "read_only"});
  const auto& table = methods();
  auto it = table.find(method);
  if (it == table.end()) co_return std::unexpected(BridgeError{"unknown_method", "unknown_method"});
  // held starts empty. The handler receives a copy of the Call and opens the database handle in
  // that copy.
  Call call{app, app.state<state::AppState>(), params, *session, {}};
  co_return co_await it->second(call);
}

// Each step that fails, be it the state, the database or the account list, answers [], so an empty
// result does not prove that no account is excluded.
Json bridge_excluded_accounts(const shim::AppHandle& app) {
  auto* st = app.state_lookup<state::AppState>();
  if (!st) return Json::array();
  auto db = state::database_handle(*st);
  if (!db) return Json::array();
  auto list = storage::account_list(**db);
  if (!list) return Json::array();
  Json out = Json::array();
  for (const auto& a : *list) {
    if (account_excluded_from_bridge(a)) out.push_back(Json{{"email", a.email}, {"reason", "google_oauth"}});
  }
  return out;
}

HostServices bridge_host_services(shim::AppHandle app, std::function<void()> request_settings_sync) {
  // One state for each set of services: the calls made through the returned object share its slot
  // and lock, while a second set has its own.
  auto session = std::make_shared<BridgeSessionState>();
  session->request_settings_sync = std::move(request_settings_sync);
  HostServices s;
  // The lambda is not a coroutine itself. It hands app and session on by value, so a call already
  // running does not depend on the lambda staying alive.
  s.run_call = [app, session](std::string method, Json params, bool read_only) {
    return execute_bridge_method(app, std::move(method), std::move(params), read_only, session);
  };
  s.excluded_accounts = [app] { return bridge_excluded_accounts(app); };
  return s;
}

}  // namespace kelv::bridge
