// Splits the server's byte stream into whole responses: one line, or a line
// whose end announces a literal ({N}), the N bytes, and the rest of the line,
// as many times as the server chains them. The limits are enforced while the
// bytes arrive: an over-long line, a literal announcement above the cap or a
// parenthesis nesting past the cap fails as soon as it is seen, so a hostile
// server never makes us buffer what we would refuse anyway.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::imap {

struct FramingLimits {
  std::size_t max_line = 256 * 1024;             // one line segment, literals excluded
  std::uint64_t max_literal = 64ull * 1024 * 1024;
  std::size_t max_depth = 32;                    // nested parenthesised lists
  std::size_t max_response = 96ull * 1024 * 1024;  // a whole response, literals included
};

enum class FramingError : std::uint8_t { LineTooLong, LiteralTooLarge, TooDeep, ResponseTooLarge };

std::string_view framing_error_text(FramingError e);

class ResponseFramer {
 public:
  explicit ResponseFramer(FramingLimits limits = {});

  void feed(std::string_view bytes);

  // The next complete response (with its CRLF), nothing when more bytes are
  // needed, or the limit that was broken. After an error the framer stays
  // broken: the connection must be dropped.
  std::expected<std::optional<std::string>, FramingError> next();

  // Bytes received but not yet part of a returned response.
  std::size_t pending() const { return buf_.size() - head_; }
  bool idle() const { return pending() == 0; }

 private:
  void reset_scan();

  FramingLimits limits_;
  // Bytes before head_ were handed out already; they are dropped in bulk
  // when more arrive, so cutting many small responses stays linear.
  std::string buf_;
  std::size_t head_ = 0;       // start of the current response
  std::size_t pos_ = 0;        // next byte to scan
  std::size_t seg_start_ = 0;  // start of the current line segment
  std::uint64_t literal_left_ = 0;
  std::size_t depth_ = 0;
  bool in_quote_ = false;
  bool escape_ = false;
  std::optional<FramingError> broken_;
  std::array<bool, 256> special_{};
};

}  // namespace kelv::core::mail::imap
