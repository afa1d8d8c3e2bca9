// The IMAP client: one connection, one command at a time, on Asio
// coroutines. Responses are cut by the framer (limits enforced while
// reading), parsed, and routed: the tagged completion ends a command and is
// returned whole with its [CODE]; data that belongs to the running command
// (FETCH items of a FETCH, LIST entries of a LIST, ...) goes to that
// command's result; everything else lands in a bounded sink of unsolicited
// responses. Every operation runs under a deadline that measures silence:
// it starts again whenever bytes arrive, so a slow transfer that is still
// receiving is never cut, while a stalled one ends at the deadline and
// leaves the connection closed. Every command's answer is bounded by bytes
// (max_command_bytes) besides the caps on items, and the FETCH items it
// gathers by the memory they hold parsed, against one budget for the whole
// process; passing any of them ends the command with a TooLarge error.
// Every copy of a literal the client holds weighs on that budget while it
// is held: the framer's buffer from the literal's announcement, the
// response handed out, its parsed copy, the item a command keeps. A
// literal that does not fit ends the command the same way, before it is
// read. Unsolicited FETCH responses are kept without their sections' data.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/mail/imap/protocol/framing.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/mail/imap/protocol/response_budget.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/net/tls_stream.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::mail::imap {

namespace asio = boost::asio;
using std::chrono::milliseconds;

// The client library's errors; text() gives the wording the callers show
// after "IMAP: ".
struct ImapError {
  // TooLarge: a result passed its cap; the command was abandoned and the
  // connection closed (what was left of the answer is never read).
  // Unframed: one response the framer refused (nested too deeply, a line or
  // the whole too long); the connection is closed, but the fault lies in
  // that response's data, so a caller may ask for the messages one by one.
  enum class Kind : std::uint8_t { Io, Bad, No, ConnectionLost, Parse, Validate, Append, Timeout, TooLarge, Unframed };
  ImapError() = default;
  ImapError(Kind k, std::string d = {}) : kind(k), detail(std::move(d)) {}
  ImapError(Kind k, base::texts::CodedText t) : kind(k), code(std::move(t)) {}
  Kind kind = Kind::Io;
  std::string detail;
  // The table text the error says instead of `detail` (a passed cap),
  // rendered where it is shown.
  std::optional<base::texts::CodedText> code;
  // Which limit a TooLarge or Unframed error ran into, for a caller that
  // answers a message too large for the memory budget (Memory: it may fit
  // once the other sessions' answers are read) or for the framer (Literal:
  // it never will) in words of its own.
  enum class Limit : std::uint8_t { Other, Memory, Literal };
  Limit limit = Limit::Other;
  // Bad and No: the response code of the server's status line.
  ImapResponseCode response_code = ImapResponseCode::None;
  std::string text() const;
};

template <class T>
using ImapResult = std::expected<T, ImapError>;

struct ClientLimits {
  FramingLimits framing;
  std::size_t max_unsolicited = 4096;  // responses kept in the sink; older ones are dropped
  // Caps on what one command may gather. Passing one ends the command with
  // a TooLarge error instead of letting a hostile server fill the memory.
  std::size_t max_list_entries = 100'000;
  std::size_t max_list_bytes = 16u * 1024 * 1024;  // names and attributes together
  std::size_t max_search_results = 4'000'000;       // 16 MB of UIDs
  // FETCH by a set with "*" (whose size the client cannot know): items kept.
  std::size_t max_fetch_items = 1'000'000;
  // Everything one command receives before its completion, literals
  // included.
  std::uint64_t max_command_bytes = 512ull * 1024 * 1024;
  // The memory the answers being read hold (literals as they arrive, FETCH
  // items being gathered), shared with the other clients of the process
  // (see response_budget.h); none: the process's.
  ResponseBudget* memory = nullptr;
};

struct MailboxInfo {
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uid_validity, uid_next, unseen;
  // CONDSTORE: the folder's highest mod-sequence, unless the server keeps
  // none for it (NOMODSEQ).
  std::optional<std::uint64_t> highest_modseq;
  std::vector<std::string> flags;
  bool read_only = false;
};

// The flag changes since a mod-sequence (CONDSTORE), with the UIDs removed
// meanwhile when QRESYNC is enabled (VANISHED).
struct ChangedSince {
  std::vector<FetchItem> items;
  std::vector<std::uint32_t> vanished;
};

// A FETCH result as the stream delivers it: the item, or why that one
// response could not be read (the connection stays usable).
using FetchOutcome = std::expected<FetchItem, std::string>;
using ListOutcome = std::expected<ListEntry, std::string>;

// How long a streamed FETCH's items weigh on the memory budget
// (response_budget.h). Kept: `on_item` may keep what it is handed, so each
// item stays charged until the command ends. Read: `on_item` reads each
// item and lets it go before it returns, so an item is charged only while
// it is handed over (its entry among those delivered stays), and an answer
// of any size passes as long as each item fits.
enum class ItemHolding { Kept, Read };

class ImapClient {
 public:
  explicit ImapClient(net::MailStream stream, ClientLimits limits = {});
  ImapClient(ImapClient&&) noexcept = default;

  net::MailStream& stream() { return stream_; }
  bool broken() const { return broken_; }
  const std::vector<std::string>& capabilities() const { return caps_; }
  bool has_capability(std::string_view name) const;
  // Whether the known list came from the server once the sign-in was sent
  // (in its answer, as most servers give it, or asked since): the list
  // before it may lack what signing in adds, so a caller that needs the
  // full list asks CAPABILITY only when this is false.
  bool capabilities_since_sign_in() const { return caps_since_sign_in_; }

  // Unsolicited responses, oldest first, at most max_unsolicited.
  std::deque<Untagged>& unsolicited() { return sink_; }
  std::size_t dropped_unsolicited() const { return dropped_; }
  // For a command's own handler (execute's `on_untagged`): a response that
  // is not the command's goes to the sink as if no handler had seen it.
  void pass_unsolicited(Untagged&& u) { to_sink(std::move(u)); }

  // The greeting (OK, PREAUTH or BYE as a `No` error).
  asio::awaitable<ImapResult<StatusText>> read_greeting(milliseconds timeout);

  // Raw send-and-read: sends "<tag> <command>" and reads to the tagged
  // completion, which comes back whatever its status. Untagged responses go
  // to `on_untagged` when given, else to the sink.
  asio::awaitable<ImapResult<Tagged>> execute(std::string command, milliseconds timeout,
                                              std::function<void(Untagged&&)> on_untagged = {});
  // execute in its two halves, for a caller that tells a command it could
  // not send from an answer it could not read: send_tagged sends
  // "<tag> <command>" (no literal) and gives the tag; read_tagged reads up
  // to that tag's completion, `timeout` being the longest silence.
  asio::awaitable<ImapResult<std::string>> send_tagged(std::string command, milliseconds timeout);
  asio::awaitable<ImapResult<Tagged>> read_tagged(std::string tag, milliseconds timeout,
                                                  std::function<void(Untagged&&)> on_untagged = {});

  asio::awaitable<ImapResult<void>> login(std::string_view user, std::string_view password, milliseconds timeout);
  // SASL: `mechanism` may carry the initial response after a space
  // ("XOAUTH2 dXNlc..."). Each continuation's challenge is base64-decoded
  // and handed to `respond`, whose answer is base64-encoded and sent.
  asio::awaitable<ImapResult<void>> authenticate(std::string_view mechanism,
                                                 std::function<std::string(std::string_view)> respond,
                                                 milliseconds timeout);
  asio::awaitable<ImapResult<std::vector<std::string>>> capability(milliseconds timeout);
  // STARTTLS then the handshake. Bytes the server sent after its OK and
  // before the handshake are refused (they would be read as if protected).
  // Errors are core errors: the client's own mapped, or the TLS ones.
  asio::awaitable<Result<void>> starttls(std::string host, std::uint16_t port, net::TlsOptions tls,
                                         milliseconds timeout);
  // `condstore` asks for the folder's mod-sequences (SELECT ... (CONDSTORE)).
  asio::awaitable<ImapResult<MailboxInfo>> select(std::string_view mailbox, milliseconds timeout,
                                                  bool condstore = false);
  asio::awaitable<ImapResult<MailboxInfo>> examine(std::string_view mailbox, milliseconds timeout);
  asio::awaitable<ImapResult<StatusData>> status(std::string_view mailbox, std::string_view items,
                                                 milliseconds timeout);
  // Stream commands: they end at the tagged completion without looking at
  // its status, so NO or BAD gives what arrived before it and no error.
  asio::awaitable<ImapResult<std::vector<ListOutcome>>> list(std::string_view reference, std::string_view pattern,
                                                             milliseconds timeout);
  // The same with the pattern * written bare (LIST "" *).
  asio::awaitable<ImapResult<std::vector<ListOutcome>>> list_every(std::string_view reference, milliseconds timeout);
  //
  // FETCH results never exceed what was asked: only items whose number (UID
  // for a UID FETCH, sequence number otherwise) belongs to the set reach
  // `on_item`, each number once; a set with "*" keeps at most
  // max_fetch_items. Of the unreadable responses only the first is passed on
  // (it fails the gathering anyway). Everything else is dropped as it
  // arrives, so a flood of answers costs time, not memory.
  asio::awaitable<ImapResult<void>> fetch_each(std::string_view set, std::string_view items, bool uid,
                                               std::function<void(FetchOutcome&&)> on_item, milliseconds timeout,
                                               ItemHolding holding = ItemHolding::Kept);
  asio::awaitable<ImapResult<std::vector<FetchOutcome>>> fetch(std::string_view set, std::string_view items,
                                                               bool uid, milliseconds timeout);
  // UID FETCH of exactly these UIDs, sent as ranges in as many commands as
  // keep each line within kMaxCommandLine, items handed over as they
  // arrive. UID 0 is refused (Validate) before anything is sent; no UID
  // gives nothing, unsent. Unlike the stream commands, a NO or BAD to any
  // of the commands is an error (what came before it was handed over).
  asio::awaitable<ImapResult<void>> uid_fetch_each(std::span<const std::uint32_t> uids, std::string_view items,
                                                   std::function<void(FetchOutcome&&)> on_item,
                                                   milliseconds timeout, ItemHolding holding = ItemHolding::Kept);
  // uid_fetch_each gathered into one list.
  asio::awaitable<ImapResult<std::vector<FetchOutcome>>> uid_fetch(std::span<const std::uint32_t> uids,
                                                                   std::string_view items, milliseconds timeout);
  // The UIDs matching `criteria`. With ESEARCH the answer comes as ranges
  // (RETURN (ALL)); without it the server's one SEARCH line is read in
  // pieces as it arrives (the framer cuts it), never as one huge line.
  asio::awaitable<ImapResult<std::vector<std::uint32_t>>> uid_search(std::string_view criteria,
                                                                     milliseconds timeout);
  // ENABLE with the given extensions ("QRESYNC"); true when the server
  // reported them enabled.
  asio::awaitable<ImapResult<bool>> enable(std::string_view extension, milliseconds timeout);
  // UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE m [VANISHED]) in the selected
  // folder: the messages whose flags changed after `modseq`, and (with
  // QRESYNC enabled and `vanished`) the UIDs expunged since.
  asio::awaitable<ImapResult<ChangedSince>> changed_since(std::uint64_t modseq, bool vanished, milliseconds timeout);
  // UID EXPUNGE: the sequence numbers expunged; NO or BAD is an error.
  asio::awaitable<ImapResult<std::vector<std::uint32_t>>> uid_expunge(std::string_view set, milliseconds timeout);
  // Commands that fail on NO or BAD.
  asio::awaitable<ImapResult<void>> uid_store(std::string_view set, std::string_view operation,
                                              std::string_view flags, milliseconds timeout);
  // COPY and MOVE give the server's COPYUID (UIDPLUS) when it sent one, in
  // the completion or, as MOVE does, in an untagged OK before it.
  // `on_copied` hears it as soon as it is read: a MOVE whose completion is
  // lost has still told where the message went.
  asio::awaitable<ImapResult<std::optional<CopyUid>>> copy(std::string_view set, std::string_view mailbox, bool uid,
                                                           milliseconds timeout,
                                                           std::function<void(const CopyUid&)> on_copied = {});
  asio::awaitable<ImapResult<std::optional<CopyUid>>> move(std::string_view set, std::string_view mailbox, bool uid,
                                                           milliseconds timeout,
                                                           std::function<void(const CopyUid&)> on_copied = {});
  asio::awaitable<ImapResult<void>> create(std::string_view mailbox, milliseconds timeout);
  // CREATE with a special-use attribute such as "\\Archive".
  asio::awaitable<ImapResult<void>> create_special_use(std::string_view mailbox, std::string_view attribute,
                                                       milliseconds timeout);
  asio::awaitable<ImapResult<void>> subscribe(std::string_view mailbox, milliseconds timeout);
  // APPEND with a synchronising literal: waits for the continuation before
  // sending the message. Returns the tagged status (APPENDUID in its code).
  asio::awaitable<ImapResult<StatusText>> append(std::string_view mailbox, std::string_view flags,
                                                 std::optional<std::string> internal_date, std::string_view message,
                                                 milliseconds timeout);
  asio::awaitable<ImapResult<void>> logout(milliseconds timeout);

  // IDLE: start waits for the continuation; wait returns true when a
  // response arrived (it is in the sink) and false when `timeout` passed;
  // done sends DONE and reads the completion.
  asio::awaitable<ImapResult<void>> idle_start(milliseconds timeout);
  asio::awaitable<ImapResult<bool>> idle_wait(milliseconds timeout);
  asio::awaitable<ImapResult<void>> idle_done(milliseconds timeout);
  // The IDLE wait of a live session: Data when a response arrived (it is in
  // the sink), Quiet when `timeout` passed without one, Stopped when `stop`
  // fired first. Quiet and Stopped leave the connection usable for DONE.
  enum class IdleEvent : std::uint8_t { Data, Quiet, Stopped };
  asio::awaitable<ImapResult<IdleEvent>> idle_wait_event(milliseconds timeout, const shim::CancelToken& stop);

 private:
  // fetch_each with the tagged completion.
  asio::awaitable<ImapResult<Tagged>> fetch_each_tagged(std::string_view set, std::string_view items, bool uid,
                                                        std::function<void(FetchOutcome&&)> on_item,
                                                        milliseconds timeout, ItemHolding holding);
  template <class T>
  asio::awaitable<ImapResult<T>> guarded(milliseconds timeout, std::string_view step,
                                         asio::awaitable<ImapResult<T>> op);
  asio::awaitable<ImapResult<Response>> read_response();
  asio::awaitable<ImapResult<void>> send(std::string_view bytes);
  // Sends "<tag> <command>\r\n"; each synchronising literal in the command
  // (a "\r\n" inside it ends a literal's announcement) waits for the
  // server's continuation. A completion of the tag instead of it comes back
  // (the command was refused early); nothing when all was sent.
  asio::awaitable<ImapResult<std::optional<Tagged>>> send_command(const std::string& tag, std::string_view command);
  asio::awaitable<ImapResult<Tagged>> run(std::string command, std::function<void(Untagged&&)> on_untagged);
  asio::awaitable<ImapResult<Tagged>> finish_command(const std::string& tag,
                                                     std::function<void(Untagged&&)> on_untagged);
  asio::awaitable<ImapResult<MailboxInfo>> select_like(std::string command, milliseconds timeout);
  asio::awaitable<ImapResult<void>> simple(std::expected<std::string, std::string> command, milliseconds timeout);
  asio::awaitable<ImapResult<std::optional<CopyUid>>> copy_like(std::expected<std::string, std::string> command,
                                                                milliseconds timeout,
                                                                std::function<void(const CopyUid&)> on_copied);
  void to_sink(Untagged&& u);
  // The end of a command's response handler: a response of the command's
  // own data (`what`: "FETCH", "LIST", ...) that could not be read goes to
  // `on_unreadable` with the reason, any other to the sink.
  void unreadable_or_sink(Untagged&& u, std::string_view what, const std::function<void(std::string&&)>& on_unreadable);
  ResponseBudget& memory() const { return limits_.memory ? *limits_.memory : ResponseBudget::process(); }
  // Charges a FETCH item that `to` keeps: what its parsed literals already
  // hold passes over, the rest is taken. False, the command to be ended,
  // when the rest does not fit.
  bool charge_item(ResponseCharge& to, std::uint64_t cost);
  // The connection cannot be used any more: closed, the framer's buffer
  // freed and every share of the budget it held given back.
  void drop_connection();
  // Called from a command's response handler: the command ends with `e` at
  // the next response boundary.
  void stop_command(ImapError e) { stop_ = std::move(e); }
  asio::awaitable<ImapResult<std::vector<ListOutcome>>> run_list(std::string command, milliseconds timeout);
  std::string next_tag();

  net::MailStream stream_;
  ClientLimits limits_;
  ResponseFramer framer_;
  std::vector<char> read_buf_;
  std::deque<Untagged> sink_;
  std::size_t dropped_ = 0;
  std::vector<std::string> caps_;
  bool sign_in_sent_ = false;
  bool caps_since_sign_in_ = false;
  // When the last bytes arrived, on the core's clock (kept on the heap:
  // deadlines look at it after a move of the client), and the size of the
  // last response read.
  std::shared_ptr<shim::Clock::Instant> last_byte_at_ = std::make_shared<shim::Clock::Instant>();
  std::size_t last_response_bytes_ = 0;
  // The parsed copy of the last response's literals, charged until the
  // next response is read or the operation ends (or a command takes it
  // over with an item it keeps).
  ResponseCharge parsed_;
  // The command word of the command running ("FETCH" for "UID FETCH ..."),
  // for the error of an answer past the memory budget.
  std::string answering_ = "IMAP";
  std::uint32_t tag_counter_ = 0;
  std::string idle_tag_;
  bool broken_ = false;
  std::optional<ImapError> stop_;
};

// The core error of a client error: NO and BAD become the `Mail` error of
// kind Refused ("IMAP: no response: ..."), a time-out the `Mail` time-out,
// everything else the `Imap` error with the client's text. A refusal keeps
// the response code of the server's status line.
CoreError imap_error_text(const ImapError& e);

// The client error of a status line that is not OK: Bad for BAD, No for
// NO and BYE, with the server's text and its response code.
ImapError status_refusal(const StatusText& st);

}  // namespace kelv::core::mail::imap
