/*
 * Runs one web session as an event loop. A reader coroutine, timers, call tasks and command
 * senders push events into a shared queue, and the loop handles them one at a time, so the session
 * state needs no lock of its own. A browser frame goes from the reader through decryption to a
 * call task, whose answer comes back as an event and is sealed by the loop. The order is hello,
 * verification, acceptance, then calls. Once an end reason is recorded the loop stops, the queue
 * is closed and the status is ended.
 */
#include "bridge/host.h"

#include <deque>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bridge/session_crypto.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::bridge {

using Json = nlohmann::json;
using Duration = shim::Clock::Duration;
using namespace std::chrono_literals;

namespace {

struct Event {
  enum class Kind : std::uint8_t { Frame, Lost, Reply, Command, Idle, VerifyLimit, ResumeWake, ResumeDone };
  Kind kind = Kind::Frame;
  // Number of the reader, idle timer or resume attempt that made the event. The loop compares it
  // with its current counter, so an event already queued when its source was replaced has no
  // effect. Reply, Command and VerifyLimit are handled without looking at it.
  std::uint64_t gen = 0;
  RelayFrame frame;
  std::string error;
  Json value;
  HostCommand command;
  RelaySocketPtr socket;
};

// Many producers (the reader, call tasks, timers, the session controls), one
// consumer (the loop). Once closed, pushes are dropped.
class EventQueue {
 public:
  void push(Event e) {
    std::optional<asio::any_completion_handler<void(Event)>> w;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      // A parked consumer implies an empty queue, since pop() parks its handler only when it finds
      // nothing. Handing the event straight over therefore cannot overtake an older one.
      if (waiter_) {
        w = std::move(waiter_);
        waiter_.reset();
      } else {
        queue_.push_back(std::move(e));
        return;
      }
    }
    // Done after the lock is released, so a consumer that comes straight back to pop() does not
    // meet a mutex still held here.
    shim::detail::complete_later(std::move(*w), std::move(e));
  }

  asio::awaitable<Event> pop() {
    return asio::async_initiate<decltype(asio::use_awaitable), void(Event)>(
        [this](auto handler) {
          std::unique_lock lock(mutex_);
          if (!queue_.empty()) {
            Event e = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            shim::detail::complete_later(std::move(handler), std::move(e));
          } else {
            // There is room for one parked handler. A second pop() started while one is pending
            // would replace the first handler, hence the single consumer.
            waiter_.emplace(std::move(handler));
          }
        },
        asio::use_awaitable);
  }

  // A parked pop() is not woken by this, so the loop closes the queue only once it has stopped
  // popping. Timers, readers and call tasks may outlive the loop and still push.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }

 private:
  std::mutex mutex_;
  std::deque<Event> queue_;
  std::optional<asio::any_completion_handler<void(Event)>> waiter_;
  bool closed_ = false;
};

}  // namespace

namespace detail {

struct CommandChannel {
  std::mutex mutex;
  std::deque<HostCommand> early;  // sent before the host attached
  // Null before the host attaches and again after it detaches. While it is null and host_gone is
  // false, commands collect in `early`.
  std::shared_ptr<EventQueue> queue;
  bool host_gone = false;
  std::size_t senders = 0;
};

}  // namespace detail

HostCommandSender::HostCommandSender(std::shared_ptr<detail::CommandChannel> c) : c_(std::move(c)) {
  std::lock_guard lock(c_->mutex);
  ++c_->senders;
}

HostCommandSender::HostCommandSender(const HostCommandSender& o) : c_(o.c_) {
  std::lock_guard lock(c_->mutex);
  ++c_->senders;
}

HostCommandSender::~HostCommandSender() {
  std::lock_guard lock(c_->mutex);
  --c_->senders;
}

// True means the command was taken, not that it was carried out: the host may end before reaching
// it. The queue pointer is copied under the channel lock and used after its release; the copy
// keeps the queue alive if the host detaches in between.
bool HostCommandSender::send(HostCommand command) const {
  std::shared_ptr<EventQueue> q;
  {
    std::lock_guard lock(c_->mutex);
    if (c_->host_gone) return false;
    if (!c_->queue) {
      c_->early.push_back(std::move(command));
      return true;
    }
    q = c_->queue;
  }
  Event e;
  e.kind = Event::Kind::Command;
  e.command = std::move(command);
  q->push(std::move(e));
  return true;
}

HostCommandReceiver::~HostCommandReceiver() {
  // A moved-from receiver has no channel and must not mark the host as gone. The receiver is moved
  // into the task arguments and on into the host, so several such empty ones are destroyed while
  // the host lives.
  if (!c_) return;
  std::lock_guard lock(c_->mutex);
  c_->host_gone = true;
  c_->early.clear();
}

std::pair<HostCommandSender, HostCommandReceiver> make_host_command_channel() {
  auto c = std::make_shared<detail::CommandChannel>();
  return {HostCommandSender(c), HostCommandReceiver(c)};
}

namespace {

class Host {
 public:
  explicit Host(HostTaskArgs a) : a_(std::move(a)), q_(std::make_shared<EventQueue>()) {}

  asio::awaitable<void> run() {
    ex_ = co_await asio::this_coro::executor;
    attach_commands();
    socket_ = a_.socket;
    start_reader();
    while (!end_reason_) {
      Event e = co_await q_->pop();
      co_await handle(std::move(e));
    }
    co_await finish(*end_reason_);
  }

  // The loop failed: the status still ends, and nothing more is served.
  void crashed() {
    // Detaching first makes later sends return false; closing the queue then discards what
    // detached call tasks still push.
    detach_commands();
    q_->close();
    a_.status->end_after_crash(a_.app);
  }

 private:
  void step(std::string_view what) {
    if (a_.services.on_step) a_.services.on_step(what);
  }

  void attach_commands() {
    std::deque<HostCommand> early;
    {
      std::lock_guard lock(a_.commands.channel()->mutex);
      a_.commands.channel()->queue = q_;
      early.swap(a_.commands.channel()->early);
    }
    for (auto& c : early) {
      Event e;
      e.kind = Event::Kind::Command;
      e.command = std::move(c);
      q_->push(std::move(e));
    }
  }

  void detach_commands() {
    std::lock_guard lock(a_.commands.channel()->mutex);
    a_.commands.channel()->host_gone = true;
    a_.commands.channel()->queue.reset();
    a_.commands.channel()->early.clear();
  }

  // Raising the generation retires the previous reader, whose late events carry the older number.
  // The coroutine captures the socket and the queue by value and nothing of the Host, so it may
  // outlive it; it stops at the first failed read.
  void start_reader() {
    const std::uint64_t gen = ++gen_;
    auto socket = socket_;
    auto q = q_;
    asio::co_spawn(
        ex_,
        [socket, q, gen]() -> asio::awaitable<void> {
          for (;;) {
            auto frame = co_await socket->read();
            Event e;
            e.gen = gen;
            if (!frame) {
              e.kind = Event::Kind::Lost;
              e.error = frame.error();
              q->push(std::move(e));
              co_return;
            }
            e.kind = Event::Kind::Frame;
            e.frame = std::move(*frame);
            q->push(std::move(e));
          }
        },
        asio::detached);
  }

  // Runs `fn` after `d` on the loop's queue as an event of `kind`.
  shim::TimerHandle after(Duration d, Event::Kind kind, std::uint64_t gen) {
    // Weak, so a pending timer does not keep the queue alive. One that fires after the queue is
    // gone does nothing.
    std::weak_ptr<EventQueue> weak = q_;
    return shim::clock().call_after(ex_, d, [weak, kind, gen]() {
      if (auto q = weak.lock()) {
        Event e;
        e.kind = kind;
        e.gen = gen;
        q->push(std::move(e));
      }
    });
  }

  void arm_idle() {
    // Cancelling cannot take back an Idle event already in the queue; the new number does that. If
    // Idle number 4 is queued behind a call, handling the call arms number 5, and event 4 then
    // fails the test in handle().
    idle_timer_.cancel();
    idle_timer_ = after(kIdleLimit, Event::Kind::Idle, ++idle_gen_);
  }

  // Sends (or, while the connection is being resumed, keeps for later) one
  // frame. A failed send is ignored: the reader reports the broken
  // connection.
  asio::awaitable<void> send_frame(bool text, std::vector<std::uint8_t> bytes) {
    if (resuming_) {
      held_.emplace_back(text, std::move(bytes));
      co_return;
    }
    (void)co_await socket_->write(text, std::move(bytes));
  }

  asio::awaitable<void> send_sealed(const Json& message) {
    // Before the handshake there is no key to seal with, so the message is dropped. A Refuse that
    // comes before the hello thus ends the session without a sealed message to the browser.
    if (!session_) co_return;
    auto frame = seal_bridge_message(session_->send, message);
    co_await send_frame(false, std::move(frame));
  }

  // Only records the reason, and keeps one already set. The loop tests it after the current
  // handler has returned, so callers still have to return by themselves; events queued behind the
  // current one are not handled.
  void end(std::string reason) {
    if (!end_reason_) end_reason_ = std::move(reason);
  }

  asio::awaitable<void> handle(Event e) {
    switch (e.kind) {
      case Event::Kind::Frame:
        // The generation rejects frames of a replaced socket. The resuming_ test covers the time
        // between the loss and the new socket, when gen_ is still the number of the lost reader.
        if (e.gen == gen_ && !resuming_) co_await on_frame(std::move(e.frame));
        break;
      case Event::Kind::Lost:
        if (e.gen == gen_ && !resuming_) begin_resume();
        break;
      case Event::Kind::Reply:
        co_await on_reply(std::move(e.value));
        break;
      case Event::Kind::Command:
        step("command");
        co_await on_command(std::move(e.command));
        break;
      case Event::Kind::Idle:
        if (e.gen == idle_gen_ && accepted_) {
          const Json bye{{"reason", "idle"}, {"t", "bye"}};
          co_await send_sealed(bye);
          end("idle");
        }
        break;
      case Event::Kind::VerifyLimit:
        // The state decides here, not a generation: a limit that was already queued when
        // acceptance cancelled its timer finds accepted_ set and does nothing.
        if (session_ && !accepted_) end("expired");
        break;
      case Event::Kind::ResumeWake:
        if (resuming_ && e.gen == resume_gen_) start_resume_attempt();
        break;
      case Event::Kind::ResumeDone:
        if (resuming_ && e.gen == resume_gen_) co_await on_resume_done(std::move(e));
        break;
    }
  }

  asio::awaitable<void> on_frame(RelayFrame f) {
    // Text frames are read as unsealed JSON, and all they can do is end the session. The last
    // argument turns off parse exceptions: malformed text gives a discarded value, which fails
    // is_object() and is ignored.
    if (f.text) {
      auto v = Json::parse(f.bytes.begin(), f.bytes.end(), nullptr, false);
      if (v.is_object() && v.value("t", Json()) == "ended") {
        auto r = v.find("reason");
        end(r != v.end() && r->is_string() ? r->get<std::string>() : std::string("ended"));
      }
      co_return;
    }
    // Tested before the session check, so that a repeated hello also reaches on_hello(), which
    // ends the session with "protocol".
    if (!f.bytes.empty() && f.bytes[0] == kHelloType) {
      co_await on_hello(std::span<const std::uint8_t>(f.bytes));
      co_return;
    }
    if (!session_) {
      end("protocol");
      co_return;
    }
    auto message = open_bridge_message(session_->receive, f.bytes);
    if (!message) {
      end("protocol");
      co_return;
    }
    if (!message->is_object() || message->value("t", Json()) != "call") co_return;
    // A missing id is answered as null, and a missing or non-string method is passed on as an
    // empty name for the executor to judge.
    Json id = message->contains("id") ? (*message)["id"] : Json();
    std::string method;
    if (auto m = message->find("m"); m != message->end() && m->is_string()) method = m->get<std::string>();
    Json params = message->contains("p") ? (*message)["p"] : Json();
    if (!accepted_) {
      const Json refusal{{"e", {{"code", "not_accepted"}, {"message", "not_accepted"}}},
                         {"id", std::move(id)},
                         {"t", "error"}};
      co_await send_sealed(refusal);
      co_return;
    }
    // Any call on an accepted session restarts the 900-second idle countdown, even one refused
    // below for lack of room.
    arm_idle();
    a_.status->record_activity(a_.app, shim::clock().unix_millis());
    Call call{std::move(id), std::move(method), std::move(params)};
    // With 8 calls running and 64 waiting, the next one is refused. A new call cannot overtake a
    // waiting one, because on_reply() refills the free slots before the loop takes another event:
    // while waiting_ holds anything, running_ is at its limit.
    if (running_ < kMaxRunningCalls) {
      start_call(std::move(call));
    } else if (waiting_.size() < kMaxWaitingCalls) {
      waiting_.push_back(std::move(call));
    } else {
      const Json refusal{{"e", {{"code", "failed"}, {"message", "trop d'appels en attente"}}},
                         {"id", std::move(call.id)},
                         {"t", "error"}};
      co_await send_sealed(refusal);
    }
  }

  asio::awaitable<void> on_hello(std::span<const std::uint8_t> frame) {
    // One handshake per session: a second hello must not replace the keys in use. The size
    // includes the type byte, which is cut off before the hello is read.
    if (frame.size() != 1 + kHelloSize || session_) {
      end("protocol");
      co_return;
    }
    const auto hello = frame.subspan(1);
    // Compared before the handshake runs, so a browser other than the announced one gets no reply.
    if (a_.expected_fingerprint && bridge_hello_fingerprint(hello) != *a_.expected_fingerprint) {
      end("fingerprint_mismatch");
      co_return;
    }
    auto h = bridge_handshake(hello);
    if (!h) {
      end("protocol");
      co_return;
    }
    std::vector<std::uint8_t> reply;
    reply.reserve(1 + kReplySize);
    reply.push_back(kReplyType);
    reply.insert(reply.end(), h->reply.begin(), h->reply.end());
    if (!resuming_) {
      auto sent = co_await socket_->write(false, std::move(reply));
      if (!sent) co_return;  // the handshake is dropped; the reader sees the loss
    } else {
      co_return;
    }
    // Stored only after the reply was written, so a set session_ means that the handshake got that
    // far and messages can be sealed.
    session_.emplace(BridgeSession::from(*h));
    // Without an announced fingerprint the six digits are all that ties the
    // browser to this session, and a relay can grind them: the session then
    // waits for the long code before it may change anything.
    needs_check_ = !a_.expected_fingerprint.has_value();
    // The limit runs before the state says so: whoever sees "verifying"
    // can count on the limit being set.
    verify_timer_ = after(kVerifyLimit, Event::Kind::VerifyLimit, 0);
    a_.status->begin_verification(a_.app, h->verification_code,
                                  needs_check_ ? std::optional<std::string>(h->check_code) : std::nullopt);
  }

  struct Call {
    Json id;
    std::string method;
    Json params;
  };

  // One call, a task of its own: the executor's answer, or its failure, goes
  // back to the loop as the sealed "result" or "error" message to send.
  static asio::awaitable<void> run_bridge_call(std::shared_ptr<EventQueue> q, decltype(HostServices::run_call) run,
                                               bool read_only, Call call) {
    Json answer;
    BridgeCallResult r = std::unexpected(BridgeError{"failed", "erreur interne du pont web"});
    // An exception derived from std::exception becomes an error answer with its own text. A Reply
    // has to follow in that case too, since on_reply() is where the running slot is given back.
    try {
      r = co_await run(std::move(call.method), std::move(call.params), read_only);
    } catch (const std::exception& e) {
      r = std::unexpected(BridgeError{"failed", e.what()});
    }
    if (r) {
      answer = Json{{"id", std::move(call.id)}, {"r", std::move(*r)}, {"t", "result"}};
    } else {
      answer = Json{{"e", {{"code", r.error().code}, {"message", r.error().message}}},
                    {"id", std::move(call.id)},
                    {"t", "error"}};
    }
    Event e;
    e.kind = Event::Kind::Reply;
    e.value = std::move(answer);
    q->push(std::move(e));
  }

  void start_call(Call call) {
    // The loop alone changes this count, here and in on_reply(), though the call runs on the
    // runtime's task executor. read_only_ is copied at the start: a waiting call gets the rights
    // in force when it leaves the queue, and a running one keeps those it began with.
    ++running_;
    asio::co_spawn(shim::runtime_handle().task_executor(),
                   run_bridge_call(q_, a_.services.run_call, read_only_, std::move(call)), asio::detached);
  }

  asio::awaitable<void> on_reply(Json value) {
    if (running_ > 0) --running_;
    // Answers go out in the order the calls finish, not the order they came in; the id is what
    // ties an answer to its call.
    co_await send_sealed(value);
    while (running_ < kMaxRunningCalls && !waiting_.empty()) {
      Call next = std::move(waiting_.front());
      waiting_.pop_front();
      start_call(std::move(next));
    }
  }

  Json accept_message() const {
    Json excluded = a_.services.excluded_accounts ? a_.services.excluded_accounts() : Json::array();
    return Json{{"excluded", std::move(excluded)}, {"host", host_device_info()}, {"readOnly", read_only_}, {"t", "accept"}};
  }

  asio::awaitable<void> on_command(HostCommand c) {
    switch (c.kind) {
      case HostCommand::Kind::Accept: {
        // Needs a finished handshake and works once. An Accept that comes before the hello is
        // dropped, not kept for later.
        if (!session_ || accepted_) co_return;
        wanted_read_only_ = c.read_only;
        // Example: without an announced fingerprint, accepting with read_only false stores
        // wanted_read_only_ false and read_only_ true; ConfirmCheck then sets read_only_ to false.
        // Accepting with true leaves both true, and confirming widens nothing.
        read_only_ = c.read_only || needs_check_;
        const Json message = accept_message();
        co_await send_sealed(message);
        accepted_ = true;
        verify_timer_.cancel();
        arm_idle();
        // The last argument is true just when confirming the code would widen the rights: a check
        // is due and read-only was not asked for.
        a_.status->accept(a_.app, read_only_, needs_check_ && !wanted_read_only_);
        co_return;
      }
      case HostCommand::Kind::ConfirmCheck: {
        if (!accepted_ || !needs_check_) co_return;
        needs_check_ = false;
        read_only_ = wanted_read_only_;
        // The browser learns its new rights the way it learnt the first.
        const Json message = accept_message();
        co_await send_sealed(message);
        a_.status->confirm_check(a_.app, read_only_);
        co_return;
      }
      case HostCommand::Kind::Refuse: {
        const Json refuse{{"t", "refuse"}};
        co_await send_sealed(refuse);
        end("refused");
        co_return;
      }
      case HostCommand::Kind::End: {
        // Before acceptance the browser gets no "bye"; the reason then goes to the status alone.
        if (accepted_) {
          const Json bye{{"reason", c.reason}, {"t", "bye"}};
          co_await send_sealed(bye);
        }
        end(c.reason);
        co_return;
      }
    }
  }

  // Connection loss: attempts after 0.5, 1, 2, 4, 8, 8, ... seconds until
  // the window closes. Commands and answers are still served meanwhile;
  // frames for the browser are kept and sent once the channel is back.
  void begin_resume() {
    resuming_ = true;
    resume_deadline_ = shim::clock().now() + kResumeWindow;
    backoff_ = 500ms;
    schedule_resume();
  }

  void schedule_resume() {
    if (shim::clock().now() >= resume_deadline_) {
      end("lost");
      return;
    }
    // One number covers the wake-up and the attempt it starts, so a result from an earlier attempt
    // no longer matches. The delay is used first and doubled afterwards; from 8 s the doubled 16 s
    // is cut back to 8 s.
    resume_timer_ = after(backoff_, Event::Kind::ResumeWake, ++resume_gen_);
    backoff_ = std::min<Duration>(backoff_ * 2, 8s);
    step("resume_wait");
  }

  void start_resume_attempt() {
    // Negative when the timer fires after the deadline. With 2 s left the attempt gets 5 s, with
    // 20 s left it gets all 20.
    const auto left = resume_deadline_ - shim::clock().now();
    // The last attempt may start just after the window closed; it still
    // gets a few seconds rather than none.
    const Duration limit = std::max<Duration>(left, 5s);
    // The attempt works on copies and does not touch the Host, so the session can end while it is
    // still connecting; its result then goes to a closed queue and is dropped.
    auto q = q_;
    const std::uint64_t gen = resume_gen_;
    auto config = a_.config;
    auto channel = a_.channel;
    auto secret = a_.resume_secret;
    asio::co_spawn(
        ex_,
        [q, gen, config, channel, secret, limit]() -> asio::awaitable<void> {
          auto r = co_await resume_bridge_channel(config, channel, secret, limit);
          Event e;
          e.kind = Event::Kind::ResumeDone;
          e.gen = gen;
          if (r) e.socket = std::move(*r);
          else e.error = r.error();
          q->push(std::move(e));
        },
        asio::detached);
  }

  asio::awaitable<void> on_resume_done(Event e) {
    if (!e.socket) {
      // These two errors end the session at once. After any other, schedule_resume() waits for the
      // next attempt or gives up when the window has passed.
      if (e.error == "not_found" || e.error == "not_authenticated") end("lost");
      else schedule_resume();
      co_return;
    }
    socket_ = std::move(e.socket);
    // Must be cleared before the held frames are replayed, or send_frame() would put them back
    // into held_.
    resuming_ = false;
    start_reader();
    auto held = std::move(held_);
    held_.clear();
    for (auto& [text, bytes] : held) co_await send_frame(text, std::move(bytes));
  }

  // Commands are detached before the queue closes, so later senders learn that the host is gone.
  // While resuming, socket_ is still the lost connection and is not closed. The status ends after
  // the close, which is given kCloseLimit.
  asio::awaitable<void> finish(std::string reason) {
    detach_commands();
    q_->close();
    idle_timer_.cancel();
    verify_timer_.cancel();
    resume_timer_.cancel();
    if (!resuming_) co_await socket_->close(kCloseLimit);
    a_.status->end(a_.app, reason);
    session_.reset();  // the cipher states wipe their keys
    held_.clear();
    waiting_.clear();
  }

  HostTaskArgs a_;
  std::shared_ptr<EventQueue> q_;
  asio::any_io_executor ex_;
  // While resuming_ is true this is still the lost socket; on_resume_done() replaces it.
  RelaySocketPtr socket_;
  std::uint64_t gen_ = 0;
  std::optional<BridgeSession> session_;
  bool accepted_ = false;
  bool read_only_ = false;
  // The choice made at acceptance, kept apart from read_only_ because a pending check forces the
  // latter to true.
  bool wanted_read_only_ = false;
  bool needs_check_ = false;
  std::optional<std::string> end_reason_;
  std::size_t running_ = 0;
  std::deque<Call> waiting_;
  shim::TimerHandle idle_timer_, verify_timer_, resume_timer_;
  std::uint64_t idle_gen_ = 0;
  bool resuming_ = false;
  shim::Clock::Instant resume_deadline_{};
  Duration backoff_ = 500ms;
  std::uint64_t resume_gen_ = 0;
  // Frames that were sealed during a resume, each with its text flag. They are sent in the order
  // in which they were sealed.
  std::vector<std::pair<bool, std::vector<std::uint8_t>>> held_;
};

}  // namespace

asio::awaitable<void> run_bridge_host_channel(HostTaskArgs args) {
  // This coroutine holds the Host until the loop has returned. crashed() is an ordinary function
  // because C++ does not allow co_await inside a catch handler.
  auto host = std::make_shared<Host>(std::move(args));
  try {
    co_await host->run();
  } catch (const std::exception& e) {
    log::get("bridge")->error("boucle du pont web interrompue : {}", e.what());
    host->crashed();
  }
}

void run_bridge_host_task(HostTaskArgs args) {
  // Read before the arguments are moved from, because the move takes the socket pointer with it.
  auto ex = args.socket->executor();
  asio::co_spawn(ex, run_bridge_host_channel(std::move(args)), asio::detached);
}

}  // namespace kelv::bridge
