// Splits the server's byte stream into whole responses: one line, or a line
// whose end announces a literal ({N}), the N bytes, and the rest of the line,
// as many times as the server chains them. The limits are enforced while the
// bytes arrive: an over-long line, a literal announcement above the cap or a
// parenthesis nesting past the cap fails as soon as it is seen, so a hostile
// server never makes us buffer what we would refuse anyway.
//
// Given a memory budget (response_budget.h), the framer takes each
// literal's announced size from it before buffering the literal, and hands
// that share out with the response (take_frame_charge): a server that
// announces more than the budget has left is refused at once
// (OverBudget), and so is one whose answers the other sessions leave no
// room for. A large response leaves in the framer's own buffer, never
// copied, and the framer starts a small one again: the memory a literal of
// megabytes needed is not kept for the rest of the connection.
//
// A SEARCH answer is one line holding every matching number (690 KB for a
// folder of 100,000 messages, several MB for a million): it is handed out in
// pieces of about search_piece bytes, each a complete "* SEARCH n n n" line
// cut at a space, so that it is read as it arrives and never bounded as one
// line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/imap/protocol/response_budget.h"

namespace kelv::core::mail::imap {

struct FramingLimits {
  // One line segment, literals excluded: a body structure of ten thousand
  // parts takes about 1 MB.
  std::size_t max_line = 8u * 1024 * 1024;
  std::uint64_t max_literal = 64ull * 1024 * 1024;
  // Nested parenthesised lists: real mail nests multiparts a few dozen
  // levels deep; each level costs a few bytes of scanning state only.
  std::size_t max_depth = 128;
  std::size_t search_piece = 64 * 1024;
  std::size_t max_response = 96ull * 1024 * 1024;  // a whole response, literals included
};

enum class FramingError : std::uint8_t { LineTooLong, LiteralTooLarge, TooDeep, ResponseTooLarge, OverBudget };

std::string_view framing_error_text(FramingError e);

class ResponseFramer {
 public:
  // `budget`: where the literals' sizes are taken from; none takes nothing.
  explicit ResponseFramer(FramingLimits limits = {}, ResponseBudget* budget = nullptr);

  void feed(std::string_view bytes);

  // The next complete response (with its CRLF), nothing when more bytes are
  // needed, or the limit that was broken. After an error the framer stays
  // broken, its buffer freed and its share given back: the connection must
  // be dropped.
  std::expected<std::optional<std::string>, FramingError> next();
  // The share of the budget the last response handed out holds (its
  // literals' sizes), for the caller to keep while it holds the response;
  // left here, it is given back with the next response.
  ResponseCharge take_frame_charge() { return std::move(frame_charge_); }
  // Frees the buffer and gives back every share, for a connection dropped.
  void discard();

  // Bytes received but not yet part of a returned response.
  std::size_t pending() const { return buf_.size() - head_; }
  bool idle() const { return pending() == 0; }

 private:
  void reset_scan();
  // The start of a long SEARCH line as a line of its own, when one is due.
  bool in_search_line() const;
  std::optional<std::string> search_piece();
  // The current response [head_, pos_) out of the buffer: copied when small,
  // the buffer itself when large.
  std::string hand_out();

  FramingLimits limits_;
  // Bytes before head_ were handed out already; they are dropped in bulk
  // when more arrive, so cutting many small responses stays linear.
  std::string buf_;
  std::size_t head_ = 0;       // start of the current response
  std::size_t pos_ = 0;        // next byte to scan
  std::size_t seg_start_ = 0;  // start of the current line segment
  std::uint64_t literal_left_ = 0;
  // The literals of the response being read, and those of the last one
  // handed out.
  ResponseCharge charge_;
  ResponseCharge frame_charge_;
  std::size_t depth_ = 0;
  bool in_quote_ = false;
  bool escape_ = false;
  std::optional<FramingError> broken_;
  std::array<bool, 256> special_{};
};

}  // namespace kelv::core::mail::imap
