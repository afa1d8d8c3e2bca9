/*
 * Runs an IMAP session over one mail stream as coroutines. A command builds its line with the cmd
 * helpers and passes through guarded, which adds the silence deadline and decides whether the
 * connection outlives an error. Inside it, run sends the line and finish_command reads up to the
 * tagged completion, handing untagged responses to the command's callback or to the bounded sink.
 * The framer, the charge for the parsed copy, stop_ and broken_ are shared, so only one operation
 * may read at a time. Once broken_ is set, guarded answers ConnectionLost without sending.
 */
#include "core/mail/imap/protocol/client.h"

#include <algorithm>
#include <unordered_set>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/mail/imap/protocol/commands.h"
#include "core/mail/session/sasl.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "shim/clock.h"
#include "core/net/mail_error.h"
#include "core/records/client_errors.h"
#include "base/texts/core_texts.h"

namespace kelv::core::mail::imap {

using boost::system::error_code;

// TooLarge renders its coded text when it has one and falls back to the plain detail. For Timeout
// the detail is the step name given to guarded, so "select" reads "select — timed out".
std::string ImapError::text() const {
  using records::ImapFailure;
  switch (kind) {
    case Kind::Io: return records::imap_failure_text(ImapFailure::Io, detail);
    case Kind::Bad: return records::imap_failure_text(ImapFailure::Bad, detail);
    case Kind::No: return records::imap_failure_text(ImapFailure::No, detail);
    case Kind::ConnectionLost: return records::imap_failure_text(ImapFailure::ConnectionLost, detail);
    case Kind::Parse: return records::imap_failure_text(ImapFailure::Parse, detail);
    case Kind::Validate: return records::imap_failure_text(ImapFailure::Validate, detail);
    case Kind::Append: return records::imap_failure_text(ImapFailure::Append, detail);
    case Kind::Timeout: return detail + " — timed out";
    case Kind::TooLarge: return code ? code->render() : detail;
    case Kind::Unframed: return "parse: " + detail;
  }
  return detail;
}

// A refusal by the server (NO or BAD) keeps its response code in imap_code, so a caller can tell
// refusals apart without reading their text. Unframed and Timeout get error kinds of their own;
// the rest keep their coded text when there is one.
CoreError imap_error_text(const ImapError& e) {
  using net::MailErrorKind;
  switch (e.kind) {
    case ImapError::Kind::Bad:
    case ImapError::Kind::No: {
      CoreError refused = net::mail_error(MailErrorKind::Refused, "IMAP: " + e.text());
      refused.imap_code = e.response_code;
      return refused;
    }
    case ImapError::Kind::Unframed: return net::unframed_answer(e.text());
    case ImapError::Kind::Timeout:
      return net::mail_error(MailErrorKind::Timeout,
                             base::texts::coded(base::texts::CoreText::ImapProtocol_imap_step_timed_out, e.detail));
    default: return e.code ? CoreError::imap(*e.code) : CoreError::imap(e.text());
  }
}

namespace {

// Runs its work when the scope ends, also when a coroutine frame is
// destroyed without resuming.
struct Disarm {
  // Must hold a callable that does not throw: it runs in a destructor, where an exception ends the
  // program, and calling an empty std::function throws.
  std::function<void()> work;
  ~Disarm() { work(); }
};

ImapError err(ImapError::Kind k, std::string d = {}) { return ImapError{k, std::move(d)}; }

ImapError err(ImapError::Kind k, base::texts::CodedText t) { return ImapError{k, std::move(t)}; }

// The byte cap is shown in whole units of 1024 * 1024, rounded down: 10,000,000 bytes read as 9.
ImapError too_large(std::string_view command, std::size_t count, std::size_t bytes) {
  return err(ImapError::Kind::TooLarge, base::texts::coded(base::texts::CoreText::ImapProtocol_answer_too_large_over_results_or,
                                                     command, count, bytes / (1024 * 1024)));
}

// The word a command is known by in its errors: "FETCH" for "UID FETCH 1:5
// (FLAGS)", "LIST" for "LIST "" *".
std::string command_word(std::string_view command) {
  // Each call cuts one word off the front of `command`, which is why a second call after "UID"
  // yields the verb itself. Only that verb is kept, so the arguments of a LOGIN do not reach error
  // texts.
  auto word = [&] {
    const auto sp = command.find(' ');
    std::string_view w = command.substr(0, sp);
    command.remove_prefix(sp == std::string_view::npos ? command.size() : sp + 1);
    return w;
  };
  std::string_view w = word();
  if (ascii_iequals(w, "UID")) w = word();
  return w.empty() ? std::string("IMAP") : ascii_upper(w);
}

// Runs of spaces give no empty words, and a trailing line end is dropped first. All words come
// back in upper case, so callers compare them with upper-case literals; text whose case matters
// must not go through here.
std::vector<std::string> words(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < s.size()) {
    auto sp = s.find(' ', p);
    if (sp == std::string_view::npos) sp = s.size();
    if (sp > p) out.push_back(ascii_upper(s.substr(p, sp - p)));
    p = sp + 1;
  }
  return out;
}


// The limit field sets this apart from the count and byte caps, which use the same error kind.
ImapError too_large_memory(std::string_view command, std::uint64_t cap) {
  auto e = err(ImapError::Kind::TooLarge,
               base::texts::coded(base::texts::CoreText::ImapProtocol_answer_too_large_over_mb_memory, command,
                                  cap / (1024 * 1024)));
  e.limit = ImapError::Limit::Memory;
  return e;
}

constexpr std::uint64_t kKeptPerItem = 64;  // its entry among those delivered

// What a parsed item holds in memory: its record twice (the list it is
// gathered into grows by doubling, and holds both lists while it moves),
// the texts it carries, and for the parts parsed into structures
// (envelope, body structure, flags) several times their bytes on the wire.
std::uint64_t held_bytes(const FetchItem& item, std::size_t wire_bytes) {
  // With 5000 bytes on the wire and 4000 of them section names and data, the result is the two
  // records, 64, 4000, and four times the remaining 1000.
  std::uint64_t texts = 0;
  for (const auto& s : item.sections) texts += s.section.size() + (s.data ? s.data->size() : 0);
  // Held at 0 when the texts outweigh the wire bytes, since the unsigned subtraction would wrap to
  // a huge cost.
  const std::uint64_t rest = wire_bytes > texts ? wire_bytes - texts : 0;
  return 2 * sizeof(FetchOutcome) + kKeptPerItem + texts + 4 * rest;
}

ImapError too_large_bytes(std::uint64_t cap) {
  return err(ImapError::Kind::TooLarge,
             base::texts::coded(base::texts::CoreText::ImapProtocol_answer_too_large_over_mb_command, cap / (1024 * 1024)));
}

std::optional<std::uint64_t> number64(std::string_view w) {
  // Nineteen digits reach at most 9,999,999,999,999,999,999, which is below 2^64, so the loop
  // cannot overflow. Twenty digits are refused even where the value would fit.
  if (w.empty() || w.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// The UIDs of an ESEARCH answer's ALL set ("* ESEARCH (TAG "K3") UID ALL
// 1:3,7"); nothing when it has no ALL (no match). At most `cap` UIDs.
std::expected<std::vector<std::uint32_t>, std::string> esearch_all(std::string_view line, std::size_t cap) {
  auto w = words(line);
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i] != "ALL") continue;
    std::string set = w[i + 1];
    while (!set.empty() && (set.back() == '\r' || set.back() == '\n')) set.pop_back();
    auto ranges = NumberRanges::parse(set);
    if (!ranges) return std::unexpected(ranges.error());
    // Counted before it is expanded: a set such as 1:4294967295 is a few bytes on the wire but
    // billions of numbers in memory. uid_search compares this exact text to tell a cap from a
    // malformed set, so the two must change together.
    if (ranges->count() > cap) return std::unexpected(std::string("too many"));
    auto all = expand_sequence_set(set, cap);
    if (!all) return std::unexpected(all.error());
    return std::move(*all);
  }
  return std::vector<std::uint32_t>{};
}

}  // namespace

// Any status other than BAD becomes kind No, the BYE that read_greeting passes in included.
ImapError status_refusal(const StatusText& st) {
  ImapError e = err(st.status == Status::Bad ? ImapError::Kind::Bad : ImapError::Kind::No, st.text);
  e.response_code = st.response_code;
  return e;
}

// The framer and the parsed copy draw on the same budget, so a response counts in both of its
// forms against one limit.
ImapClient::ImapClient(net::MailStream stream, ClientLimits limits)
    : stream_(std::move(stream)), limits_(limits), framer_(limits.framing, &memory()), parsed_(&memory()) {}

// As fresh as the last list read: read_response replaces caps_ from CAPABILITY responses and
// status codes, and starttls empties it.
bool ImapClient::has_capability(std::string_view name) const {
  for (const auto& c : caps_)
    if (ascii_iequals(c, name)) return true;
  return false;
}

// The counter only goes up, so tags run K1, K2, K3 and a late completion cannot be taken for that
// of a newer command.
std::string ImapClient::next_tag() { return "K" + std::to_string(++tag_counter_); }

void ImapClient::to_sink(Untagged&& u) {
  // What the sink's readers look at in a FETCH is its number and flags: the
  // sections' data (literals of any size) is not kept for them.
  if (auto* f = std::get_if<FetchResponse>(&u))
    for (auto& section : f->item.sections) section.data.reset();
  // At the cap the oldest entry makes room for the new one, and dropped_ keeps count of the loss.
  if (sink_.size() >= limits_.max_unsolicited) {
    sink_.pop_front();
    ++dropped_;
  }
  sink_.push_back(std::move(u));
}

// An unreadable response is the running command's concern only when it is of the kind that command
// asked for; one of another kind goes to the sink like any other unsolicited data.
void ImapClient::unreadable_or_sink(Untagged&& u, std::string_view what,
                                    const std::function<void(std::string&&)>& on_unreadable) {
  if (auto* x = std::get_if<UnreadableResponse>(&u); x && x->what == what) on_unreadable(std::move(x->reason));
  else to_sink(std::move(u));
}

template <class T>
asio::awaitable<ImapResult<T>> ImapClient::guarded(milliseconds timeout, std::string_view step,
                                                   asio::awaitable<ImapResult<T>> op) {
  // An awaitable does not start until it is awaited, so returning here means that nothing of `op`
  // has run or been sent.
  if (broken_) co_return std::unexpected(err(ImapError::Kind::ConnectionLost));
  struct Flags {
    bool fired = false;
    bool armed = true;
    shim::Clock::Instant armed_at;
    shim::TimerHandle timer;
    // The timer's own callback, held weakly by itself.
    std::function<void()> on_deadline;
  };
  // Shared rather than kept in the frame, because a callback that was already posted can still run
  // after this coroutine has ended.
  auto flags = std::make_shared<Flags>();
  // The deadline runs on the core's clock (a manual one in tests); its
  // callback is posted to this task's executor, so it never races the
  // operation's own handlers. It measures silence: the operation is cut
  // once `timeout` has passed since the last byte received (or since the
  // start, when none came), never later; when bytes arrived meanwhile, the
  // timer waits only for what is left of the timeout after the last one.
  auto* socket = &stream_.socket();
  // Not inside the co_await expression: g++ 12 mishandles lambda
  // temporaries there.
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  flags->armed_at = shim::clock().now();
  // on_deadline is stored inside Flags, so a strong pointer captured by it would form a cycle and
  // keep Flags alive.
  std::weak_ptr<Flags> weak = flags;
  flags->on_deadline = [weak, socket, last_byte = last_byte_at_, ex, timeout]() {
    auto f = weak.lock();
    if (!f || !f->armed) return;
    // The last byte may date from an earlier command, hence the later of the two times. With a
    // timeout of 30 s, armed at 0 and the last byte at 20 s, the call at 30 s finds 50 s due and
    // waits 20 s more.
    const auto quiet_since = std::max(f->armed_at, *last_byte);
    const auto due = quiet_since + std::chrono::duration_cast<shim::Clock::Duration>(timeout);
    if (const auto now = shim::clock().now(); now < due) {
      f->timer = shim::clock().call_after(ex, due - now, f->on_deadline);
      return;
    }
    // Set before the cancel, so that the aborted read or write is reported below as a timeout and
    // not as an Io error.
    f->fired = true;
    error_code ignore;
    socket->cancel(ignore);
  };
  flags->timer = shim::clock().call_after(ex, timeout, flags->on_deadline);
  // Disarmed however the operation ends, the task's own destruction
  // included: the socket may be gone once this frame is.
  const Disarm disarm{[flags]() mutable {
    flags->armed = false;
    flags->timer.cancel();
    flags->on_deadline = nullptr;
  }};
  auto r = co_await std::move(op);
  flags->armed = false;
  // A fired deadline wins even when `op` came back with a result. The cancelled stream may have
  // stopped halfway through a command or an answer, so the connection is not used again.
  if (flags->fired) {
    drop_connection();
    co_return std::unexpected(err(ImapError::Kind::Timeout, std::string(step)));
  }
  // The parsed copy of the last response was consumed by the operation.
  parsed_.release();
  if (!r && r.error().kind == ImapError::Kind::TooLarge) {
    // The rest of the answer is still on its way: the connection cannot be
    // used for another command.
    drop_connection();
  }
  if (!r && r.error().kind == ImapError::Kind::Unframed) {
    // The rest of the refused response is still on its way.
    drop_connection();
  }
  // These kinds mark the connection broken and discard buffered bytes, but leave closing the
  // stream to others, unlike the three cases above. Other kinds, such as No and Bad, change
  // nothing here, and the next command may follow.
  if (!r && (r.error().kind == ImapError::Kind::Io || r.error().kind == ImapError::Kind::ConnectionLost ||
             r.error().kind == ImapError::Kind::Parse)) {
    broken_ = true;
    framer_.discard();
  }
  co_return r;
}

// A command line may carry a password (LOGIN): its buffers are cleared once
// sent, so that the process's memory does not keep it after the sign-in.
using session::wipe;

// `bytes` is only a view, so its buffer has to live until the await ends; a temporary in the
// caller's co_await expression does. A write cancelled by guarded's deadline comes out as Io here,
// and guarded replaces it with Timeout.
asio::awaitable<ImapResult<void>> ImapClient::send(std::string_view bytes) {
  error_code ec;
  co_await stream_.write_all(asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec) {
    if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe)
      co_return std::unexpected(err(ImapError::Kind::ConnectionLost));
    co_return std::unexpected(err(ImapError::Kind::Io, ec.message()));
  }
  co_return ImapResult<void>{};
}

// For the cases where the rest of an old answer may still arrive: read later, it would be taken
// for the next command's. Setting broken_ makes guarded refuse whatever follows.
void ImapClient::drop_connection() {
  broken_ = true;
  stream_.close();
  framer_.discard();
  parsed_.release();
}

// Moves the share that parsed_ already holds for this response into `to` and books only the
// difference, so the item is not counted twice. With a cost of 9000 and 5000 taken over, 4000 more
// are asked for. The subtraction relies on adopt not returning more than the cost it is given.
// False means the budget refused.
bool ImapClient::charge_item(ResponseCharge& to, std::uint64_t cost) {
  const std::uint64_t rest = cost - to.adopt(parsed_, cost);
  return to.add(rest);
}

asio::awaitable<ImapResult<Response>> ImapClient::read_response() {
  // Allocated at the first read and reused afterwards.
  if (read_buf_.empty()) read_buf_.resize(64 * 1024);
  // The response read before this one was consumed by its reader.
  parsed_.release();
  for (;;) {
    // The framer is asked before the socket because one read can bring several responses. Reading
    // first could wait for bytes that never come while a complete response is already buffered.
    auto next = framer_.next();
    if (!next) {
      if (next.error() == FramingError::OverBudget)
        co_return std::unexpected(too_large_memory(answering_, memory().limit()));
      auto e = err(ImapError::Kind::Unframed, std::string(framing_error_text(next.error())));
      if (next.error() == FramingError::LiteralTooLarge) e.limit = ImapError::Limit::Literal;
      co_return std::unexpected(std::move(e));
    }
    if (auto& framed_text = *next; framed_text.has_value()) {
      // Three copies of a literal meet here: the response as framed (which
      // holds the framer's share), its parsed copy, and none other. The
      // parsed copy takes its share before it is made; the framed one is
      // freed and its share given back once parsed.
      std::string frame = std::move(framed_text).value();
      ResponseCharge framed = framer_.take_frame_charge();
      last_response_bytes_ = frame.size();
      // Both shares are held during the parse: a response charged at 10 MB needs 20 MB of the
      // budget at this moment. A refusal here comes before the parser has allocated anything.
      if (!parsed_.add(framed.taken())) co_return std::unexpected(too_large_memory(answering_, memory().limit()));
      auto r = parse_response(frame);
      // Swapping with an empty string frees the buffer, where clear() would keep its capacity. It
      // is freed while `r` is still in use, so a parsed response must own its text and not point
      // into the frame.
      std::string().swap(frame);
      framed.release();
      if (!r)
        co_return std::unexpected(
            err(ImapError::Kind::Parse, r.error().reason + " at offset " + std::to_string(r.error().offset)));
      if (auto* u = std::get_if<Untagged>(&*r)) {
        if (auto* c = std::get_if<Capabilities>(u)) {
          caps_ = c->names;
          // Records whether this list came after a sign-in command was sent, since servers often
          // announce more once the user is known.
          caps_since_sign_in_ = sign_in_sent_;
        }
      }
      // [CAPABILITY ...] in a status response replaces the known list.
      const StatusText* st = status_text_of(*r);
      if (st && st->response_code == ImapResponseCode::Capability) {
        auto w = words(st->code);
        // The first word is CAPABILITY itself: "CAPABILITY IMAP4rev1 IDLE" leaves IMAP4rev1 and
        // IDLE. The matching response code is what guarantees that the word is there to skip.
        caps_.assign(w.begin() + 1, w.end());
        caps_since_sign_in_ = sign_in_sent_;
      }
      co_return std::move(*r);
    }
    error_code ec;
    // Bytes that arrive here move last_byte_at_ forward, and guarded's deadline counts from it. A
    // slow but steady download therefore does not time out, however long it takes in all.
    std::size_t n = co_await stream_.read_some(asio::buffer(read_buf_), ec);
    if (ec) {
      if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::ssl::error::stream_truncated)
        co_return std::unexpected(err(ImapError::Kind::ConnectionLost));
      co_return std::unexpected(err(ImapError::Kind::Io, ec.message()));
    }
    *last_byte_at_ = shim::clock().now();
    framer_.feed(std::string_view(read_buf_.data(), n));
  }
}

// Reads up to the completion that carries `tag`. Without a callback, untagged responses go to the
// sink. The tag is held by reference, so it must stay unchanged until this returns.
asio::awaitable<ImapResult<Tagged>> ImapClient::finish_command(const std::string& tag,
                                                               std::function<void(Untagged&&)> on_untagged) {
  std::uint64_t bytes = 0;
  for (;;) {
    auto r = co_await read_response();
    if (!r) co_return std::unexpected(r.error());
    bytes += last_response_bytes_;
    // The cap covers all responses of the command together, skipped ones included; the framer's
    // limits apply to one response at a time.
    if (bytes > limits_.max_command_bytes)
      co_return std::unexpected(too_large_bytes(limits_.max_command_bytes));
    if (auto* t = std::get_if<Tagged>(&*r)) {
      if (t->tag == tag) co_return std::move(*t);
      continue;  // a completion for nothing we sent: ignored
    }
    // The whole command has been sent by now, so there is nothing left to answer a continuation
    // with. The Parse kind makes guarded mark the connection broken.
    if (std::holds_alternative<Continuation>(*r))
      co_return std::unexpected(err(ImapError::Kind::Parse, "unexpected continuation request"));
    auto& u = std::get<Untagged>(*r);
    if (on_untagged) on_untagged(std::move(u));
    else to_sink(std::move(u));
    // A callback cannot end this coroutine, so it calls stop_command and the error waiting in
    // stop_ is picked up once the callback has returned. stop_ is emptied first, or the next
    // command would end with this one's error. TooLarge then makes guarded close the connection,
    // as the rest of the answer is unread.
    if (stop_) {
      auto stopped = std::move(*stop_);
      stop_.reset();
      co_return std::unexpected(std::move(stopped));
    }
  }
}

// Each CRLF inside `command` is taken as the end of a literal's announcement, after which the
// server has to agree. "LOGIN {4}", "user {4}" and "pass", joined by CRLF, go out in three writes
// with a wait for "+" after the first two. A returned Tagged means the server completed the
// command early; an empty optional means all of it was sent.
asio::awaitable<ImapResult<std::optional<Tagged>>> ImapClient::send_command(const std::string& tag,
                                                                            std::string_view command) {
  std::string pending = tag + " ";
  for (;;) {
    auto brk = command.find("\r\n");
    if (brk == std::string_view::npos) break;
    pending.append(command.substr(0, brk + 2));
    command.remove_prefix(brk + 2);
    auto s = co_await send(pending);
    // The loop goes on appending to `pending`, so wipe has to leave it empty as well as
    // overwritten.
    wipe(pending);
    if (!s) co_return std::unexpected(s.error());
    for (;;) {
      auto r = co_await read_response();
      if (!r) co_return std::unexpected(r.error());
      if (std::holds_alternative<Continuation>(*r)) break;
      if (auto* t = std::get_if<Tagged>(&*r)) {
        // The server refused the literal. The remaining pieces must not be sent, as it would read
        // them as new commands.
        if (t->tag == tag) co_return std::optional<Tagged>(std::move(*t));
        continue;
      }
      to_sink(std::move(std::get<Untagged>(*r)));
    }
  }
  // The last piece, or the whole command when it holds no literal.
  pending.append(command);
  pending.append("\r\n");
  auto s = co_await send(pending);
  wipe(pending);
  if (!s) co_return std::unexpected(s.error());
  co_return std::optional<Tagged>{};
}

// `command` is taken by value so that the coroutine's frame owns the text while it is being sent.
// answering_ is set before the first read because read_response names the command in its memory
// errors.
asio::awaitable<ImapResult<Tagged>> ImapClient::run(std::string command, std::function<void(Untagged&&)> on_untagged) {
  answering_ = command_word(command);
  std::string tag = next_tag();
  auto s = co_await send_command(tag, command);
  // Cleared before the result is looked at, so a failed send clears it too.
  wipe(command);
  if (!s) co_return std::unexpected(s.error());
  // The completion has already been read. Going on to finish_command would wait for a second one
  // until the deadline.
  if (auto& done = *s) co_return std::move(*done);
  co_return co_await finish_command(tag, std::move(on_untagged));
}

asio::awaitable<ImapResult<StatusText>> ImapClient::read_greeting(milliseconds timeout) {
  // Kept in a named local on purpose: a coroutine lambda reaches its captures through the closure
  // object, which must therefore outlive the await below. The other `op` lambdas in this file rely
  // on the same.
  auto op = [this]() -> asio::awaitable<ImapResult<StatusText>> {
    for (;;) {
      auto r = co_await read_response();
      if (!r) co_return std::unexpected(r.error());
      auto* u = std::get_if<Untagged>(&*r);
      if (!u) co_return std::unexpected(err(ImapError::Kind::Parse, "greeting expected"));
      if (auto* st = std::get_if<UntaggedStatus>(u)) {
        // BYE is the server turning the client away. Any other status is returned as it is, so the
        // caller can tell a PREAUTH greeting from an OK.
        if (st->status.status == Status::Bye) co_return std::unexpected(status_refusal(st->status));
        co_return st->status;
      }
      to_sink(std::move(*u));
    }
  };
  co_return co_await guarded<StatusText>(timeout, "greeting", op());
}

// The caller's text is checked before anything is sent, so a refused one leaves the connection as
// it was. The completion is returned whatever its status: a NO is not an error here, unlike in
// simple.
asio::awaitable<ImapResult<Tagged>> ImapClient::execute(std::string command, milliseconds timeout,
                                                        std::function<void(Untagged&&)> on_untagged) {
  if (auto ok = cmd::check_atom_text(command, "command"); !ok)
    co_return std::unexpected(err(ImapError::Kind::Validate, ok.error()));
  co_return co_await guarded<Tagged>(timeout, "command", run(std::move(command), std::move(on_untagged)));
}

// Sends without waiting for the answer, so that several commands can be under way. The tags have
// to be passed to read_tagged in the order they were sent: finish_command skips completions with
// another tag, so waiting for K2 first would lose that of K1.
asio::awaitable<ImapResult<std::string>> ImapClient::send_tagged(std::string command, milliseconds timeout) {
  if (auto ok = cmd::check_atom_text(command, "command"); !ok)
    co_return std::unexpected(err(ImapError::Kind::Validate, ok.error()));
  answering_ = command_word(command);
  auto op = [this, line = std::move(command)]() -> asio::awaitable<ImapResult<std::string>> {
    std::string tag = next_tag();
    auto s = co_await send(tag + " " + line + "\r\n");
    if (!s) co_return std::unexpected(s.error());
    co_return tag;
  };
  co_return co_await guarded<std::string>(timeout, "command", op());
}

asio::awaitable<ImapResult<Tagged>> ImapClient::read_tagged(std::string tag, milliseconds timeout,
                                                            std::function<void(Untagged&&)> on_untagged) {
  co_return co_await guarded<Tagged>(timeout, "command", finish_command(tag, std::move(on_untagged)));
}

// The shared path of commands whose only result is success. It takes the builder's result
// unopened, so a name or set that the builder refused becomes a Validate error with nothing sent.
// Untagged responses go to the sink.
asio::awaitable<ImapResult<void>> ImapClient::simple(std::expected<std::string, std::string> command,
                                                     milliseconds timeout) {
  if (!command) co_return std::unexpected(err(ImapError::Kind::Validate, command.error()));
  auto t = co_await guarded<Tagged>(timeout, "command", run(std::move(*command), {}));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  co_return ImapResult<void>{};
}

asio::awaitable<ImapResult<void>> ImapClient::login(std::string_view user, std::string_view password,
                                                    milliseconds timeout) {
  auto c = cmd::login(user, password);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  // Set before sending, because the completion itself may carry a new capability list, which
  // read_response must record as learnt after the sign-in.
  sign_in_sent_ = true;
  auto t = co_await guarded<Tagged>(timeout, "login", run(std::move(*c), {}));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  co_return ImapResult<void>{};
}

asio::awaitable<ImapResult<void>> ImapClient::authenticate(std::string_view mechanism,
                                                           std::function<std::string(std::string_view)> respond,
                                                           milliseconds timeout) {
  std::string_view mech = mechanism;
  // `mechanism` may carry an initial response after a space: "PLAIN abc=" is split into PLAIN and
  // abc=. Without one, the server asks for it with a continuation.
  std::optional<std::string_view> ir;
  if (auto sp = mechanism.find(' '); sp != std::string_view::npos) {
    mech = mechanism.substr(0, sp);
    ir = mechanism.substr(sp + 1);
  }
  auto c = cmd::authenticate(mech, ir);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  sign_in_sent_ = true;
  // The command may carry a token (XOAUTH2's initial response) and each
  // answer a secret: every buffer of ours that held one is cleared once sent.
  auto op = [this, command = std::move(*c),
             respond = std::move(respond)]() mutable -> asio::awaitable<ImapResult<Tagged>> {
    std::string tag = next_tag();
    // Built in one step: chaining + would leave copies of the command in temporary strings that
    // the wipe calls here cannot reach.
    std::string line = session::joined_line({tag, " ", command, "\r\n"});
    wipe(command);
    auto s = co_await send(line);
    wipe(line);
    if (!s) co_return std::unexpected(s.error());
    // Bounds the exchange with a server that keeps sending challenges. `round` goes up with each
    // response read, and a challenge that finds it above 64 ends as a Parse error, which marks the
    // connection broken.
    for (int round = 0;; ++round) {
      auto r = co_await read_response();
      if (!r) co_return std::unexpected(r.error());
      if (auto* t = std::get_if<Tagged>(&*r)) {
        if (t->tag == tag) co_return std::move(*t);
        continue;
      }
      if (auto* k = std::get_if<Continuation>(&*r)) {
        if (round > 64) co_return std::unexpected(err(ImapError::Kind::Parse, "too many SASL rounds"));
        auto challenge = session::base64_decode(k->text);
        // A challenge that is not base64 is answered with "*" (cancel).
        std::string raw = challenge ? respond(*challenge) : std::string();
        std::string encoded = challenge ? session::base64_encode(raw) : std::string("*");
        std::string answer = session::joined_line({encoded, "\r\n"});
        wipe(raw);
        wipe(encoded);
        auto w = co_await send(answer);
        wipe(answer);
        if (!w) co_return std::unexpected(w.error());
        continue;
      }
      to_sink(std::move(std::get<Untagged>(*r)));
    }
  };
  auto t = co_await guarded<Tagged>(timeout, "authenticate", op());
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  co_return ImapResult<void>{};
}

// The callback is empty because read_response has already stored the list in caps_ by the time the
// completion arrives. After an OK that brought no list, the previous one is returned.
asio::awaitable<ImapResult<std::vector<std::string>>> ImapClient::capability(milliseconds timeout) {
  auto t = co_await guarded<Tagged>(timeout, "capability", run("CAPABILITY", {}));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  co_return caps_;
}

asio::awaitable<Result<void>> ImapClient::starttls(std::string host, std::uint16_t port, net::TlsOptions tls,
                                                   milliseconds timeout) {
  auto t = co_await guarded<Tagged>(timeout, "starttls", run("STARTTLS", {}));
  if (!t) co_return fail(imap_error_text(t.error()));
  if (t->status.status != Status::Ok) co_return fail(imap_error_text(status_refusal(t->status)));
  if (!framer_.idle()) {
    // Anything after the OK arrived before the handshake, in clear, and
    // would be taken as protected data (CVE-2011-0411 class): refuse.
    broken_ = true;
    stream_.close();
    co_return fail(CoreError::tls(base::texts::CoreText::ImapProtocol_data_received_before_the_tls_handshake));
  }
  // A failed handshake ends the connection. Falling back to clear text here would expose the
  // sign-in that follows.
  auto h = co_await stream_.tls_connect(std::move(host), port, std::move(tls));
  if (!h) {
    broken_ = true;
    co_return h;
  }
  // From here has_capability finds nothing, so a caller has to fetch the list again, now over TLS,
  // before it chooses how to sign in.
  caps_.clear();  // capabilities learnt in clear are forgotten
  co_return Result<void>{};
}

// Shared by SELECT and EXAMINE. The callback fills `info` by reference, which works because
// guarded is awaited in this same frame. Data that belongs to neither the counts, the flags nor a
// status goes to the sink.
asio::awaitable<ImapResult<MailboxInfo>> ImapClient::select_like(std::string command, milliseconds timeout) {
  MailboxInfo info;
  auto on = [&info, this](Untagged&& u) {
    if (auto* n = std::get_if<NumberData>(&u)) {
      if (n->kind == NumberData::Kind::Exists) info.exists = n->number;
      return;
    }
    if (auto* f = std::get_if<FlagsList>(&u)) {
      info.flags = f->flags;
      return;
    }
    if (auto* s = std::get_if<UntaggedStatus>(&u)) {
      const auto name = s->status.response_code;
      auto w = words(s->status.code);
      auto num = [&]() -> std::optional<std::uint32_t> {
        if (w.size() < 2) return std::nullopt;
        // stoull throws on text that does not start with a number and on one too large for its
        // type; both then count as a value not given. So does anything above 32 bits, such as
        // 4294967296.
        try {
          auto v = std::stoull(w[1]);
          if (v > 0xffffffffull) return std::nullopt;
          return static_cast<std::uint32_t>(v);
        } catch (...) {
          return std::nullopt;
        }
      };
      switch (name) {
        case ImapResponseCode::HighestModSeq:
          // Mod-sequences are wider than 32 bits, so they take number64 and not num().
          if (w.size() >= 2) info.highest_modseq = number64(w[1]);
          break;
        case ImapResponseCode::NoModSeq: info.highest_modseq.reset(); break;
        case ImapResponseCode::UidValidity: info.uid_validity = num(); break;
        case ImapResponseCode::UidNext: info.uid_next = num(); break;
        case ImapResponseCode::Unseen: info.unseen = num(); break;
        default: break;
      }
      return;
    }
    to_sink(std::move(u));
  };
  auto t = co_await guarded<Tagged>(timeout, "select", run(std::move(command), on));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  // Read from the tagged completion, where the server states the access mode, and therefore only
  // after the command has succeeded.
  info.read_only = t->status.response_code == ImapResponseCode::ReadOnly;
  co_return info;
}

asio::awaitable<ImapResult<MailboxInfo>> ImapClient::select(std::string_view mailbox, milliseconds timeout,
                                                            bool condstore) {
  auto c = cmd::select(mailbox);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  // Appended after the builder has checked the mailbox name; the text added is fixed.
  if (condstore) *c += " (CONDSTORE)";
  co_return co_await select_like(std::move(*c), timeout);
}

asio::awaitable<ImapResult<MailboxInfo>> ImapClient::examine(std::string_view mailbox, milliseconds timeout) {
  auto c = cmd::examine(mailbox);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  co_return co_await select_like(std::move(*c), timeout);
}

asio::awaitable<ImapResult<StatusData>> ImapClient::status(std::string_view mailbox, std::string_view items,
                                                           milliseconds timeout) {
  auto c = cmd::status(mailbox, items);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  std::optional<StatusData> data;
  auto t = co_await guarded<Tagged>(timeout, "status", run(std::move(*c), [&](Untagged&& u) {
                                      // Only the answer for the name asked, byte for byte.
                                      if (auto* d = std::get_if<StatusData>(&u); d && d->mailbox == mailbox)
                                        data = std::move(*d);
                                      else to_sink(std::move(u));
                                    }));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  // Raised after guarded has returned, so unlike a Parse error from inside `op` it does not mark
  // the connection broken: the command was read to its end.
  if (!data) co_return std::unexpected(err(ImapError::Kind::Parse, "STATUS response missing"));
  co_return std::move(*data);
}

asio::awaitable<ImapResult<std::vector<ListOutcome>>> ImapClient::list(std::string_view reference,
                                                                       std::string_view pattern,
                                                                       milliseconds timeout) {
  auto c = cmd::list(reference, pattern);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  co_return co_await run_list(std::move(*c), timeout);
}

asio::awaitable<ImapResult<std::vector<ListOutcome>>> ImapClient::list_every(std::string_view reference,
                                                                             milliseconds timeout) {
  auto c = cmd::list_every(reference);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  co_return co_await run_list(std::move(*c), timeout);
}

// Gathers LIST answers under two caps, entries and bytes. Passing either ends the command with an
// error, so a shortened list is not taken for the full one.
asio::awaitable<ImapResult<std::vector<ListOutcome>>> ImapClient::run_list(std::string command,
                                                                           milliseconds timeout) {
  std::vector<ListOutcome> out;
  std::size_t bytes = 0;
  auto t = co_await guarded<Tagged>(timeout, "list", run(std::move(command), [&](Untagged&& u) {
                                      if (auto* e = std::get_if<ListEntry>(&u)) {
                                        // Every name and attribute counts as its length plus 16,
                                        // so many empty strings use up the cap too. INBOX with one
                                        // attribute of 9 characters counts 21 + 25 = 46.
                                        bytes += e->name.size() + 16;
                                        for (const auto& a : e->attributes) bytes += a.size() + 16;
                                        if (out.size() >= limits_.max_list_entries || bytes > limits_.max_list_bytes) {
                                          stop_command(too_large("LIST", limits_.max_list_entries,
                                                                 limits_.max_list_bytes));
                                          return;
                                        }
                                        out.emplace_back(std::move(*e));
                                      } else {
                                        unreadable_or_sink(std::move(u), "LIST", [&](std::string&& r) {
                                          // Kept as an error entry in its place in the list, so
                                          // the caller sees that a mailbox was announced that
                                          // could not be read.
                                          out.emplace_back(std::unexpected(std::move(r)));
                                        });
                                      }
                                    }));
  if (!t) co_return std::unexpected(t.error());
  co_return out;
}

// Drops the tagged completion along with its status; uid_fetch_each calls fetch_each_tagged
// directly because it needs that status.
asio::awaitable<ImapResult<void>> ImapClient::fetch_each(std::string_view set, std::string_view items, bool uid,
                                                         std::function<void(FetchOutcome&&)> on_item,
                                                         milliseconds timeout, ItemHolding holding) {
  auto t = co_await fetch_each_tagged(set, items, uid, std::move(on_item), timeout, holding);
  if (!t) co_return std::unexpected(t.error());
  co_return ImapResult<void>{};
}

asio::awaitable<ImapResult<void>> ImapClient::uid_fetch_each(std::span<const std::uint32_t> uids,
                                                             std::string_view items,
                                                             std::function<void(FetchOutcome&&)> on_item,
                                                             milliseconds timeout, ItemHolding holding) {
  // Checked over the whole span first, so a bad UID is refused before the first chunk has been
  // sent and delivered.
  if (std::find(uids.begin(), uids.end(), 0u) != uids.end())
    co_return std::unexpected(err(ImapError::Kind::Validate, "UID 0"));
  const std::string rest = " " + std::string(items);
  // A long UID list is spread over several commands to keep each line within the length that
  // uid_set_budget leaves beside the fixed words. The timeout applies to each chunk by itself, and
  // items of earlier chunks stay delivered when a later one fails. on_item is copied, not moved,
  // as the next round needs it again.
  for (const auto& set : uid_set_chunks(uids, uid_set_budget("UID FETCH ", rest))) {
    auto t = co_await fetch_each_tagged(set, items, true, on_item, timeout, holding);
    if (!t) co_return std::unexpected(t.error());
    // A refused part would otherwise read as messages that are not there.
    if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  }
  co_return ImapResult<void>{};
}

asio::awaitable<ImapResult<Tagged>> ImapClient::fetch_each_tagged(std::string_view set, std::string_view items,
                                                                  bool uid,
                                                                  std::function<void(FetchOutcome&&)> on_item,
                                                                  milliseconds timeout, ItemHolding holding) {
  auto c = cmd::fetch(set, items, uid);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  // The numbers asked for; none known for a set with "*", which is bounded
  // by count alone.
  // (Number 0 does not parse: UID 0 is refused here, before sending.)
  std::optional<NumberRanges> asked;
  // Kept as ranges and not expanded, so a wide set costs little. For 1:3,7 an answer about 5 is
  // dropped below.
  if (set.find('*') == std::string_view::npos) {
    auto ranges = NumberRanges::parse(set);
    if (!ranges) co_return std::unexpected(err(ImapError::Kind::Validate, ranges.error()));
    asked.emplace(std::move(*ranges));
  }
  std::unordered_set<std::uint32_t> delivered;
  bool unreadable_passed = false;
  ResponseBudget& memory = limits_.memory ? *limits_.memory : ResponseBudget::process();
  ResponseCharge charge(memory);
  auto t = co_await guarded<Tagged>(
      timeout, "fetch", run(std::move(*c), [&](Untagged&& u) {
        if (auto* f = std::get_if<FetchResponse>(&u)) {
          // A UID FETCH answer without its UID is another client's flag
          // change; UID 0 does not exist.
          std::optional<std::uint32_t> key = uid ? f->item.uid : std::optional<std::uint32_t>(f->item.seq);
          if (!key || *key == 0) return;
          if (asked && !asked->contains(*key)) return;
          // The first answer for a number wins; a repeated one, such as a later flag change, is
          // dropped. For a set without "*", this and the test above bound the deliveries by the
          // numbers asked for, so the count cap below applies only when `asked` is empty.
          if (delivered.contains(*key)) return;
          // Past a cap the command ends with an error: the items after it
          // are not silently left out.
          if (!asked && delivered.size() >= limits_.max_fetch_items) {
            stop_command(too_large("FETCH", limits_.max_fetch_items, limits_.max_command_bytes));
            return;
          }
          // last_response_bytes_ still belongs to this item: read_response set it just before
          // finish_command made this call.
          const std::uint64_t cost = held_bytes(f->item, last_response_bytes_);
          if (!charge_item(charge, cost)) {
            stop_command(too_large_memory("FETCH", memory.limit()));
            return;
          }
          delivered.insert(*key);
          on_item(std::move(f->item));
          // With Read the consumer is done with the item once on_item returns, so only its entry
          // in `delivered` stays charged: of a cost of 9000, 8936 go back. held_bytes includes
          // those 64, so the difference cannot wrap. In the other mode the costs add up over the
          // command.
          if (holding == ItemHolding::Read) charge.give_back(cost - kKeptPerItem);
        } else {
          unreadable_or_sink(std::move(u), "FETCH", [&](std::string&& r) {
            // Only the first unreadable answer is passed on. Such answers carry no number that
            // could bound them, so a stream of them would otherwise grow the caller's list without
            // limit.
            if (!std::exchange(unreadable_passed, true)) on_item(std::unexpected(std::move(r)));
          });
        }
      }));
  co_return t;
}

// Collects the items into a list. On an error the items received so far are discarded with it; a
// caller that wants to keep them uses fetch_each.
asio::awaitable<ImapResult<std::vector<FetchOutcome>>> ImapClient::fetch(std::string_view set,
                                                                         std::string_view items, bool uid,
                                                                         milliseconds timeout) {
  std::vector<FetchOutcome> out;
  auto r = co_await fetch_each(set, items, uid, [&](FetchOutcome&& o) { out.push_back(std::move(o)); }, timeout);
  if (!r) co_return std::unexpected(r.error());
  co_return out;
}

asio::awaitable<ImapResult<std::vector<FetchOutcome>>> ImapClient::uid_fetch(std::span<const std::uint32_t> uids,
                                                                             std::string_view items,
                                                                             milliseconds timeout) {
  std::vector<FetchOutcome> out;
  auto r = co_await uid_fetch_each(uids, items, [&](FetchOutcome&& o) { out.push_back(std::move(o)); }, timeout);
  if (!r) co_return std::unexpected(r.error());
  co_return out;
}

asio::awaitable<ImapResult<std::vector<std::uint32_t>>> ImapClient::uid_search(std::string_view criteria,
                                                                               milliseconds timeout) {
  auto c = cmd::uid_search(criteria);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  const bool esearch = has_capability("ESEARCH");
  // The criteria were checked by the builder above, even though its text is replaced here. An
  // ESEARCH answer gives ranges, so 1:5000 takes a few bytes where a plain SEARCH lists each
  // number.
  if (esearch) *c = "UID SEARCH RETURN (ALL) " + std::string(criteria);
  std::vector<std::uint32_t> out;
  std::optional<std::string> bad;
  auto t = co_await guarded<Tagged>(timeout, "search", run(std::move(*c), [&](Untagged&& u) {
                                      if (auto* s = std::get_if<SearchResult>(&u)) {
                                        // `out` never grows past the cap in either branch, so the
                                        // subtraction cannot wrap. With a cap of 1000 and 900
                                        // held, an answer of 101 numbers stops the command.
                                        if (s->numbers.size() > limits_.max_search_results - out.size()) {
                                          stop_command(too_large("SEARCH", limits_.max_search_results,
                                                                 limits_.max_search_results * 4));
                                          return;
                                        }
                                        out.insert(out.end(), s->numbers.begin(), s->numbers.end());
                                      } else if (auto* o = std::get_if<OtherData>(&u);
                                                 esearch && o && ascii_iequals(o->line.substr(0, 10), "* ESEARCH ")) {
                                        auto all = esearch_all(o->line, limits_.max_search_results - out.size());
                                        if (!all && all.error() == "too many") {
                                          stop_command(too_large("SEARCH", limits_.max_search_results,
                                                                 limits_.max_search_results * 4));
                                          return;
                                        }
                                        // Only noted, not stopped: the command is read to its
                                        // completion, so the connection stays usable when the
                                        // error is returned afterwards.
                                        if (!all) bad = all.error();
                                        else out.insert(out.end(), all->begin(), all->end());
                                      } else {
                                        unreadable_or_sink(std::move(u), "SEARCH",
                                                           [&](std::string&& r) { bad = std::move(r); });
                                      }
                                    }));
  if (!t) co_return std::unexpected(t.error());
  if (bad) co_return std::unexpected(err(ImapError::Kind::Parse, *bad));
  co_return out;
}

asio::awaitable<ImapResult<bool>> ImapClient::enable(std::string_view extension, milliseconds timeout) {
  if (auto ok = cmd::check_atom_text(extension, "ENABLE"); !ok || extension.empty())
    co_return std::unexpected(err(ImapError::Kind::Validate, "ENABLE"));
  bool enabled = false;
  // words() gives upper case, so the name looked for has to be in upper case too.
  const std::string wanted = ascii_upper(extension);
  auto t = co_await guarded<Tagged>(timeout, "enable", run("ENABLE " + std::string(extension), [&](Untagged&& u) {
                                      if (auto* o = std::get_if<OtherData>(&u);
                                          o && ascii_iequals(o->line.substr(0, 10), "* ENABLED ")) {
                                        // An OK alone does not prove that the extension is on, as
                                        // a server may ignore names it does not know. The result
                                        // is true only when the ENABLED response lists the name.
                                        for (const auto& w : words(o->line))
                                          if (w == wanted) enabled = true;
                                      } else {
                                        to_sink(std::move(u));
                                      }
                                    }));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  co_return enabled;
}

// Asks about the whole mailbox (1:*), leaving it to the server to send only messages changed after
// `modseq`. CHANGEDSINCE needs a server with CONDSTORE, and VANISHED is valid only once QRESYNC
// has been enabled on this connection.
asio::awaitable<ImapResult<ChangedSince>> ImapClient::changed_since(std::uint64_t modseq, bool vanished,
                                                                    milliseconds timeout) {
  std::string command = "UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE " + std::to_string(modseq) +
                        (vanished ? " VANISHED)" : ")");
  ChangedSince out;
  std::optional<std::string> bad;
  auto t = co_await guarded<Tagged>(timeout, "fetch", run(std::move(command), [&](Untagged&& u) {
                                      if (auto* f = std::get_if<FetchResponse>(&u)) {
                                        // Without a UID the change cannot be tied to a message the
                                        // caller knows, and 0 is not a valid UID.
                                        if (!f->item.uid || *f->item.uid == 0) return;
                                        if (out.items.size() >= limits_.max_fetch_items) {
                                          stop_command(too_large("FETCH", limits_.max_fetch_items,
                                                                 limits_.max_command_bytes));
                                          return;
                                        }
                                        out.items.push_back(std::move(f->item));
                                      } else if (auto* o = std::get_if<OtherData>(&u);
                                                 vanished && o && ascii_iequals(o->line.substr(0, 11), "* VANISHED ")) {
                                        // "* VANISHED (EARLIER) 3:5,9": the set is the last word.
                                        auto w = words(o->line);
                                        std::string set = w.empty() ? std::string() : w.back();
                                        while (!set.empty() && (set.back() == '\r' || set.back() == '\n'))
                                          set.pop_back();
                                        // The space left for vanished UIDs over all such lines:
                                        // with a cap of 1000 and 400 held, 600. The min keeps the
                                        // unsigned subtraction from wrapping.
                                        const std::size_t room = limits_.max_search_results - std::min(
                                            limits_.max_search_results, out.vanished.size());
                                        auto ranges = NumberRanges::parse(set);
                                        // Counted before expansion, for the reason given in
                                        // esearch_all. Setting `bad` lets the command run to its
                                        // completion, where stop_command would cost the
                                        // connection.
                                        if (!ranges || ranges->count() > room) {
                                          bad = "VANISHED";
                                          return;
                                        }
                                        auto uids = expand_sequence_set(set, room);
                                        if (uids) out.vanished.insert(out.vanished.end(), uids->begin(), uids->end());
                                        else bad = uids.error();
                                      } else {
                                        unreadable_or_sink(std::move(u), "FETCH",
                                                           [&](std::string&& r) { bad = std::move(r); });
                                      }
                                    }));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  // A refusal by the server is reported ahead of a line that could not be read.
  if (bad) co_return std::unexpected(err(ImapError::Kind::Parse, *bad));
  co_return out;
}

// Returns message sequence numbers, not UIDs, in the order the server sent them. Each one counts
// after the removals before it: expunging messages 3, 4 and 5 can arrive as 3, 3, 3, so they have
// to be applied in order.
asio::awaitable<ImapResult<std::vector<std::uint32_t>>> ImapClient::uid_expunge(std::string_view set,
                                                                                milliseconds timeout) {
  auto c = cmd::uid_expunge(set);
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  std::vector<std::uint32_t> out;
  auto t = co_await guarded<Tagged>(timeout, "expunge", run(std::move(*c), [&](Untagged&& u) {
                                      if (auto* n = std::get_if<NumberData>(&u);
                                          n && n->kind == NumberData::Kind::Expunge)
                                        out.push_back(n->number);
                                      else to_sink(std::move(u));
                                    }));
  if (!t) co_return std::unexpected(t.error());
  // A server without UIDPLUS answers BAD: nothing was removed.
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  co_return out;
}

// The server's FETCH responses with the new flags are not returned; they go to the sink.
asio::awaitable<ImapResult<void>> ImapClient::uid_store(std::string_view set, std::string_view operation,
                                                        std::string_view flags, milliseconds timeout) {
  co_return co_await simple(cmd::uid_store(set, operation, flags), timeout);
}
asio::awaitable<ImapResult<std::optional<CopyUid>>> ImapClient::copy_like(
    std::expected<std::string, std::string> command, milliseconds timeout,
    std::function<void(const CopyUid&)> on_copied) {
  if (!command) co_return std::unexpected(err(ImapError::Kind::Validate, command.error()));
  std::optional<CopyUid> copied;
  auto on_untagged = [this, &copied, &on_copied](Untagged&& u) {
    // A MOVE usually reports its COPYUID in an untagged OK ahead of the expunges, a COPY in its
    // completion. on_copied is called at once, so the caller keeps the mapping even if the
    // connection fails before the command completes.
    if (auto* st = std::get_if<UntaggedStatus>(&u); st && st->status.status == Status::Ok)
      if (auto c = parse_copyuid(st->status.code)) {
        copied = std::move(c);
        if (on_copied) on_copied(*copied);
        return;
      }
    to_sink(std::move(u));
  };
  auto t = co_await guarded<Tagged>(timeout, "command", run(std::move(*command), on_untagged));
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  // A mapping in the completion replaces an untagged one. When a server sends both, on_copied runs
  // twice, so it must bear repetition.
  if (auto c = parse_copyuid(t->status.code)) {
    copied = std::move(c);
    if (on_copied) on_copied(*copied);
  }
  // Empty after a success when the server named no UIDs: the messages were copied, but their new
  // numbers are not known.
  co_return copied;
}
asio::awaitable<ImapResult<std::optional<CopyUid>>> ImapClient::copy(std::string_view set, std::string_view mailbox,
                                                                     bool uid, milliseconds timeout,
                                                                     std::function<void(const CopyUid&)> on_copied) {
  co_return co_await copy_like(cmd::copy(set, mailbox, uid), timeout, std::move(on_copied));
}
asio::awaitable<ImapResult<std::optional<CopyUid>>> ImapClient::move(std::string_view set, std::string_view mailbox,
                                                                     bool uid, milliseconds timeout,
                                                                     std::function<void(const CopyUid&)> on_copied) {
  co_return co_await copy_like(cmd::move(set, mailbox, uid), timeout, std::move(on_copied));
}
asio::awaitable<ImapResult<void>> ImapClient::create(std::string_view mailbox, milliseconds timeout) {
  co_return co_await simple(cmd::create(mailbox), timeout);
}
asio::awaitable<ImapResult<void>> ImapClient::create_special_use(std::string_view mailbox, std::string_view attribute,
                                                                 milliseconds timeout) {
  co_return co_await simple(cmd::create_special_use(mailbox, attribute), timeout);
}
asio::awaitable<ImapResult<void>> ImapClient::subscribe(std::string_view mailbox, milliseconds timeout) {
  co_return co_await simple(cmd::subscribe(mailbox), timeout);
}

asio::awaitable<ImapResult<StatusText>> ImapClient::append(std::string_view mailbox, std::string_view flags,
                                                           std::optional<std::string> internal_date,
                                                           std::string_view message, milliseconds timeout) {
  auto c = cmd::append(mailbox, flags, internal_date, message.size());
  if (!c) co_return std::unexpected(err(ImapError::Kind::Validate, c.error()));
  // `message` is captured as a view and not copied, so the caller's buffer has to stay valid until
  // append returns. Its size was already announced in the command and must match what is sent.
  auto op = [this, command = std::move(*c), message]() -> asio::awaitable<ImapResult<Tagged>> {
    std::string tag = next_tag();
    auto s = co_await send_command(tag, command);
    if (!s) co_return std::unexpected(s.error());
    // The server completed the command before its last line went out, so neither the message nor a
    // further wait follows.
    if (auto& done = *s) co_return std::move(*done);
    for (;;) {
      auto r = co_await read_response();
      if (!r) co_return std::unexpected(r.error());
      if (auto* t = std::get_if<Tagged>(&*r)) {
        if (t->tag == tag) co_return std::move(*t);  // refused before the literal
        continue;
      }
      if (std::holds_alternative<Continuation>(*r)) break;
      to_sink(std::move(std::get<Untagged>(*r)));
    }
    auto w = co_await send(message);
    if (!w) co_return std::unexpected(w.error());
    // Ends the command line after the literal. These two bytes are not part of the message and are
    // not in the announced size.
    w = co_await send("\r\n");
    if (!w) co_return std::unexpected(w.error());
    co_return co_await finish_command(tag, {});
  };
  auto t = co_await guarded<Tagged>(timeout, "append", op());
  if (!t) co_return std::unexpected(t.error());
  if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  // The whole status is returned because its code may carry the new message's UID (APPENDUID).
  co_return t->status;
}

asio::awaitable<ImapResult<void>> ImapClient::logout(milliseconds timeout) {
  auto t = co_await guarded<Tagged>(timeout, "logout", run("LOGOUT", {}));
  // Closed whatever the answer was, and only after the completion has been awaited. ConnectionLost
  // counts as success below, since the end of the connection is what was asked for.
  drop_connection();
  if (!t && t.error().kind != ImapError::Kind::ConnectionLost) co_return std::unexpected(t.error());
  co_return ImapResult<void>{};
}

asio::awaitable<ImapResult<void>> ImapClient::idle_start(milliseconds timeout) {
  auto op = [this]() -> asio::awaitable<ImapResult<void>> {
    // Kept in a member because the completion comes only after DONE, in a later call: idle_done
    // waits for this tag, and idle_wait_event recognises an early end by it. That is also why run
    // is not used here.
    idle_tag_ = next_tag();
    auto s = co_await send(idle_tag_ + " IDLE\r\n");
    if (!s) co_return s;
    for (;;) {
      auto r = co_await read_response();
      if (!r) co_return std::unexpected(r.error());
      if (std::holds_alternative<Continuation>(*r)) co_return ImapResult<void>{};
      if (auto* t = std::get_if<Tagged>(&*r)) {
        if (t->tag != idle_tag_) continue;
        // IDLE was refused and is over. With the tag empty, idle_done sends no DONE.
        idle_tag_.clear();
        co_return std::unexpected(status_refusal(t->status));
      }
      to_sink(std::move(std::get<Untagged>(*r)));
    }
  };
  co_return co_await guarded<void>(timeout, "idle", op());
}

// True only when something arrived; a quiet period gives false. The token is not fired by anything
// here, so Stopped does not occur.
asio::awaitable<ImapResult<bool>> ImapClient::idle_wait(milliseconds timeout) {
  static const shim::CancelToken never;
  auto r = co_await idle_wait_event(timeout, never);
  if (!r) co_return std::unexpected(r.error());
  co_return *r == IdleEvent::Data;
}

// Does not go through guarded, where a timeout would close the connection; broken_ is therefore
// tested here. After Quiet or Stopped the session is still idling, and idle_done has to follow
// before another command.
asio::awaitable<ImapResult<ImapClient::IdleEvent>> ImapClient::idle_wait_event(milliseconds timeout,
                                                                              const shim::CancelToken& stop) {
  if (broken_) co_return std::unexpected(err(ImapError::Kind::ConnectionLost));
  if (stop.fired()) co_return IdleEvent::Stopped;
  // A quiet period or a stop is a normal end of the wait here: they only
  // interrupt the read, and the connection stays usable for DONE.
  struct Wait {
    bool armed = true;
    bool quiet = false;
    bool stopped = false;
  };
  auto wait = std::make_shared<Wait>();
  auto* socket = &stream_.socket();
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  std::function<void()> on_quiet = [wait, socket]() {
    // Cancelling the timer does not recall a callback already posted; without this test it would
    // cancel whatever uses the socket next.
    if (!wait->armed) return;
    wait->quiet = true;
    error_code ignore;
    socket->cancel(ignore);
  };
  // The stop watcher runs on this executor, like the read it interrupts,
  // and is itself cancelled once the wait is over, however it ends.
  auto stop_signal = std::make_shared<asio::cancellation_signal>();
  const Disarm disarm{
      [wait, stop_signal, deadline = shim::clock().call_after(ex, timeout, std::move(on_quiet))]() mutable {
        wait->armed = false;
        deadline.cancel();
        // Ends the watcher's wait for the stop. With a token that never fires, as from idle_wait,
        // each call would otherwise leave one more waiting coroutine behind.
        stop_signal->emit(asio::cancellation_type::all);
      }};
  // The watcher owns copies of the token and of `wait`, so it does not depend on this frame, and
  // it touches the socket only while armed. The completion handler holds stop_signal, which keeps
  // the slot alive until the watcher has ended.
  asio::co_spawn(
      ex,
      [stop, wait, socket]() -> asio::awaitable<void> {
        co_await stop.wait();
        if (!wait->armed) co_return;
        wait->stopped = true;
        error_code ignore;
        socket->cancel(ignore);
      },
      asio::bind_cancellation_slot(stop_signal->slot(), [stop_signal](std::exception_ptr) {}));
  auto r = co_await read_response();
  wait->armed = false;
  // The flags matter only when the read failed: a response that arrived whole is still delivered,
  // even if the stop fired meanwhile. When both flags are set, the stop takes precedence.
  if (!r && wait->stopped) co_return IdleEvent::Stopped;
  if (!r && wait->quiet) co_return IdleEvent::Quiet;
  // A real failure. The marking that guarded does for other commands is repeated here, so that
  // later ones are refused.
  if (!r) {
    broken_ = true;
    framer_.discard();
    parsed_.release();
    co_return std::unexpected(r.error());
  }
  if (auto* u = std::get_if<Untagged>(&*r)) {
    // Kept in the sink without its literals: nothing of them is held while
    // the session goes on waiting.
    to_sink(std::move(*u));
    parsed_.release();
    co_return IdleEvent::Data;
  }
  // The server ended IDLE by itself. The tag is cleared before the status is tested, so idle_done
  // sends no DONE in either case.
  if (auto* t = std::get_if<Tagged>(&*r); t && t->tag == idle_tag_) {
    idle_tag_.clear();
    if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
  }
  co_return IdleEvent::Data;
}

asio::awaitable<ImapResult<void>> ImapClient::idle_done(milliseconds timeout) {
  // No IDLE is running, and a DONE outside of one would be read as a faulty command. Calling this
  // twice in a row is therefore harmless.
  if (idle_tag_.empty()) co_return ImapResult<void>{};
  auto op = [this]() -> asio::awaitable<ImapResult<void>> {
    auto s = co_await send("DONE\r\n");
    if (!s) co_return s;
    // finish_command reads the tag through a reference to idle_tag_, so it can be cleared only
    // afterwards. That happens before the result is tested, so a failed wait does not leave the
    // session marked as idling.
    auto t = co_await finish_command(idle_tag_, {});
    idle_tag_.clear();
    if (!t) co_return std::unexpected(t.error());
    if (t->status.status != Status::Ok) co_return std::unexpected(status_refusal(t->status));
    co_return ImapResult<void>{};
  };
  co_return co_await guarded<void>(timeout, "idle", op());
}

}  // namespace kelv::core::mail::imap
