#include "core/mail/pop3/session.h"

#include <string.h>

#include <memory>
#include <optional>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/mail/pop3/errors.h"
#include "shim/clock.h"

namespace kelv::core::mail::pop3 {

namespace {

using boost::system::error_code;

constexpr std::size_t kReadChunk = 8 * 1024;

// The state a pending deadline shares with its timer: the timer cancels the
// socket only while the step it guards is still running.
struct DeadlineState {
  bool armed = true;
  bool expired = false;
  asio::ip::tcp::socket* socket = nullptr;
  asio::any_io_executor ex;
  shim::Clock::Instant step_start;
  shim::TimerHandle handle;
};

// Fires at the step's end unless a newer step started meanwhile; then it
// waits again for what is left of the newer step's time.
void schedule(const std::shared_ptr<DeadlineState>& s, shim::Clock::Duration after) {
  s->handle = shim::clock().call_after(s->ex, after, [s] {
    if (!s->armed) return;
    const auto used = shim::clock().now() - s->step_start;
    if (used < kLineTimeout) {
      schedule(s, kLineTimeout - used);
      return;
    }
    s->expired = true;
    error_code ignore;
    s->socket->cancel(ignore);
  });
}

// 60 s on the core's clock for each step (a reply line, a data line, a
// write); when a step's time passes, the socket's pending operation is
// cancelled. The data lines of a block share one timer that moves on with
// them (next_step), rather than one timer per line.
class Deadline {
 public:
  Deadline(asio::any_io_executor ex, asio::ip::tcp::socket& socket) : state_(std::make_shared<DeadlineState>()) {
    state_->socket = &socket;
    state_->ex = std::move(ex);
    state_->step_start = shim::clock().now();
    schedule(state_, kLineTimeout);
  }
  ~Deadline() {
    state_->armed = false;
    state_->handle.cancel();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  void next_step() { state_->step_start = shim::clock().now(); }
  const bool& expired() const { return state_->expired; }

 private:
  std::shared_ptr<DeadlineState> state_;
};

bool is_closed_by_peer(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset;
}

}  // namespace

Pop3Session::Pop3Session(net::MailStream stream) : stream_(std::move(stream)) {}

void Pop3Session::close() {
  if (closed_) return;
  closed_ = true;
  stream_.close();
}

asio::awaitable<Pop3Session::Fill> Pop3Session::fill(CoreError& error, const bool& expired) {
  chunk_.resize(kReadChunk);
  error_code ec;
  const std::size_t n = co_await stream_.read_some(asio::buffer(chunk_.data(), chunk_.size()), ec);
  if (expired) {
    error = timed_out();
    close();
    co_return Fill::Failed;
  }
  if (n > 0) {
    in_.feed(std::string_view(chunk_.data(), n));
    co_return Fill::Data;
  }
  if (!ec || is_closed_by_peer(ec)) co_return Fill::Closed;
  error = io_error(ec);
  close();
  co_return Fill::Failed;
}

asio::awaitable<Result<std::string>> Pop3Session::pop3_read_line() {
  if (closed_) co_return fail(closed_by_server());
  Deadline deadline(co_await asio::this_coro::executor, stream_.socket());
  std::string line;
  for (;;) {
    switch (in_.next_line(kMaxReplyLine, line)) {
      case LineBuffer::Status::Line: co_return std::string(strip_line_end(line));
      case LineBuffer::Status::TooLong: close(); co_return fail(line_too_long());
      case LineBuffer::Status::NeedMore: break;
    }
    CoreError error;
    const Fill f = co_await fill(error, deadline.expired());
    if (f == Fill::Failed) co_return fail(std::move(error));
    if (f == Fill::Closed) {
      close();
      co_return fail(closed_by_server());
    }
  }
}

asio::awaitable<Result<void>> Pop3Session::pop3_send_line(std::string_view line, bool bounded) {
  if (closed_) co_return fail(closed_by_server());
  std::string out;
  out.reserve(line.size() + 2);
  out.append(line);
  out.append("\r\n");
  std::optional<Deadline> deadline;
  if (bounded) deadline.emplace(co_await asio::this_coro::executor, stream_.socket());
  error_code ec;
  co_await stream_.write_all(asio::buffer(out), ec);
  // A line may carry the password (PASS) or a token (AUTH XOAUTH2): our
  // copy goes from memory once sent.
  ::explicit_bzero(out.data(), out.size());
  if (deadline && deadline->expired()) {
    close();
    co_return fail(timed_out());
  }
  if (ec) {
    close();
    co_return fail(io_error(ec));
  }
  co_return Result<void>{};
}

asio::awaitable<Result<std::string>> Pop3Session::pop3_read_multiline(std::size_t limit) {
  if (closed_) co_return fail(closed_mid_reply());
  BlockDecoder block(limit);
  std::string line;
  Deadline deadline(co_await asio::this_coro::executor, stream_.socket());
  for (;;) {
    // Each data line has its own 60 s.
    deadline.next_step();
    bool have_line = false;
    while (!have_line) {
      switch (in_.next_line(block.max_raw_line(), line)) {
        case LineBuffer::Status::Line: have_line = true; break;
        case LineBuffer::Status::TooLong: close(); co_return fail(message_too_large());
        case LineBuffer::Status::NeedMore: {
          CoreError error;
          const Fill f = co_await fill(error, deadline.expired());
          if (f == Fill::Failed) co_return fail(std::move(error));
          if (f == Fill::Closed) {
            // The last bytes before the close count as a line of their own.
            close();
            if (in_.pending() == 0) co_return fail(closed_mid_reply());
            line = in_.take_rest();
            have_line = true;
          }
          break;
        }
      }
    }
    auto done = block.add_line(line);
    if (!done) {
      close();
      co_return fail(std::move(done.error()));
    }
    if (*done) co_return block.take();
    if (closed_) co_return fail(closed_mid_reply());
  }
}

Result<void> check_command_argument(std::string_view arg) {
  if (arg.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return fail(unsafe_command_argument());
  return {};
}

asio::awaitable<Result<std::string>> pop3_command(Pop3Session& session, std::string_view line, StepName name) {
  if (auto c = check_command_argument(line); !c) co_return fail(std::move(c.error()));
  if (auto w = co_await session.pop3_send_line(line); !w) co_return fail(std::move(w.error()));
  auto reply = co_await session.pop3_read_line();
  if (!reply) co_return fail(std::move(reply.error()));
  co_return pop3_expect_ok(*reply, name);
}

asio::awaitable<Result<void>> pop3_quit(Pop3Session session) {
  auto r = co_await pop3_command(session, "QUIT", "QUIT");
  session.close();
  if (!r) co_return fail(std::move(r.error()));
  co_return Result<void>{};
}

}  // namespace kelv::core::mail::pop3
