// The POP3 reply reader, free of any I/O: a buffer that cuts lines out of
// the bytes a server sends and enforces a line's size while the line is
// still arriving (a server that never sends LF cannot grow it past the
// cap), the status check of one reply line, and the decoder of a
// multi-line data block (dot-unstuffing, CR LF line ends, a size limit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/pop3/entries.h"
#include "core/mail/pop3/errors.h"
#include "base/error.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::pop3 {

// A status line may be this long, its line end included.
inline constexpr std::size_t kMaxReplyLine = 65536;
// The largest UIDL listing and the largest message.
inline constexpr std::size_t kMaxListing = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxMessage = 64 * 1024 * 1024;

class LineBuffer {
 public:
  enum class Status : std::uint8_t { Line, NeedMore, TooLong };

  void feed(std::string_view bytes);
  // Cuts the next line, its LF (and whatever precedes it) included, when
  // it is at most `max` bytes long. TooLong as soon as the line (complete
  // or not) is known to pass `max`; NeedMore when no LF arrived yet.
  Status next_line(std::size_t max, std::string& line);
  std::size_t pending() const { return buf_.size() - pos_; }
  // The bytes not cut yet (a line the server ended by closing).
  std::string take_rest();

 private:
  void compact();
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t scanned_ = 0;  // bytes after pos_ known to hold no LF
};

// The line without its trailing CRs and LFs.
std::string_view strip_line_end(std::string_view line KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(strip_line_end)

// "+OK text" → the trimmed text; anything else → the Refused error under
// `name`, its detail the text after "-ERR" (or the whole line), trimmed.
Result<std::string> pop3_expect_ok(std::string_view line, const StepName& name);

// Builds the data block of a multi-line reply line by line.
class BlockDecoder {
 public:
  explicit BlockDecoder(std::size_t limit) : limit_(limit) {}
  // Adds one line as read (LF included, or the last bytes before the
  // server closed). True once the terminating "." arrived; `message
  // trop volumineux` when the result would pass the limit.
  Result<bool> add_line(std::string_view raw);
  // The longest raw line that could still fit the limit (the reader's cap
  // for the next line).
  std::size_t max_raw_line() const;
  std::size_t size() const { return out_.size(); }
  std::string take() { return std::move(out_); }

 private:
  std::size_t limit_;
  std::string out_;
};

// The UIDL listing: lossy UTF-8, lines split at LF (a CR before it
// dropped), unreadable lines skipped, the server's order kept.
std::vector<Pop3Entry> parse_uidl_listing(std::string_view block);

}  // namespace kelv::core::mail::pop3
