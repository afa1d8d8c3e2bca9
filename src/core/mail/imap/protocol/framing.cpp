#include "core/mail/imap/protocol/framing.h"

#include <algorithm>

#include "base/text/header_text.h"

namespace kelv::core::mail::imap {

std::string_view framing_error_text(FramingError e) {
  switch (e) {
    case FramingError::LineTooLong: return "response line too long";
    case FramingError::LiteralTooLarge: return "literal too large";
    case FramingError::TooDeep: return "response nested too deeply";
    case FramingError::ResponseTooLarge: return "response too large";
    case FramingError::OverBudget: return "literal past the memory budget";
  }
  return "framing error";
}

namespace {

// A response of this size or more leaves in the framer's buffer itself: a
// copy would hold it twice, and the buffer would keep its capacity.
constexpr std::size_t kHandOverBytes = 1u << 20;
// A literal of this size or more has its room made at its announcement, so
// that the buffer never grows by doubling (holding the old and the new one
// while it copies) as the literal arrives; the slack is for the bytes that
// come with its last piece.
constexpr std::uint64_t kRoomFrom = 256u << 10;
constexpr std::size_t kRoomSlack = 128u << 10;

// When the segment [start, end) — end just past its LF — ends with
// "{N}" or "{N+}" before the line end, the announced size. A size with more
// than 19 digits is reported as the largest value so the cap refuses it.
std::optional<std::uint64_t> literal_announcement(std::string_view seg) {
  std::size_t end = seg.size();
  if (end == 0 || seg[end - 1] != '\n') return std::nullopt;
  --end;
  if (end > 0 && seg[end - 1] == '\r') --end;
  if (end == 0 || seg[end - 1] != '}') return std::nullopt;
  --end;
  if (end > 0 && seg[end - 1] == '+') --end;
  std::size_t digits_end = end;
  while (end > 0 && seg[end - 1] >= '0' && seg[end - 1] <= '9') --end;
  if (end == digits_end || end == 0 || seg[end - 1] != '{') return std::nullopt;
  std::string_view digits = seg.substr(end, digits_end - end);
  if (digits.size() > 19) return UINT64_MAX;
  std::uint64_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

}  // namespace

ResponseFramer::ResponseFramer(FramingLimits limits, ResponseBudget* budget)
    : limits_(limits), charge_(budget), frame_charge_(budget) {
  for (unsigned char c : {'\n', '"', '\\', '(', ')'}) special_[c] = true;
}

void ResponseFramer::feed(std::string_view bytes) {
  if (head_ > 0 && head_ >= buf_.size() / 2) {
    buf_.erase(0, head_);
    pos_ -= head_;
    seg_start_ -= head_;
    head_ = 0;
  }
  buf_.append(bytes);
}

bool ResponseFramer::in_search_line() const {
  constexpr std::string_view kWord = "* SEARCH ";
  if (seg_start_ != head_ || depth_ != 0 || in_quote_ || buf_.size() - head_ < kWord.size()) return false;
  return base::text::ascii_iequals(std::string_view(buf_).substr(head_, kWord.size()), kWord);
}

std::optional<std::string> ResponseFramer::search_piece() {
  if (pos_ - head_ < limits_.search_piece || (pos_ < buf_.size() && buf_[pos_] == '\n') || !in_search_line())
    return std::nullopt;
  constexpr std::size_t kWordLen = 8;  // "* SEARCH" before the space kept
  const std::size_t space = buf_.rfind(' ', pos_ - 1);
  if (space == std::string::npos || space < head_ + 2 * kWordLen + 2) return std::nullopt;
  std::string out = buf_.substr(head_, space - head_);
  out += "\r\n";
  // The rest starts again as a SEARCH line: the word is written over the
  // bytes just handed out, before the space.
  head_ = space - kWordLen;
  buf_.replace(head_, kWordLen, "* SEARCH");
  seg_start_ = head_;
  return out;
}

std::string ResponseFramer::hand_out() {
  const std::size_t size = pos_ - head_;
  if (size < kHandOverBytes) {
    std::string out = buf_.substr(head_, size);
    head_ = pos_;
    return out;
  }
  std::string rest = buf_.substr(pos_);
  std::string out = std::move(buf_);
  out.resize(pos_);
  out.erase(0, head_);
  buf_ = std::move(rest);
  head_ = 0;
  pos_ = 0;
  return out;
}

void ResponseFramer::discard() {
  buf_ = std::string();
  head_ = 0;
  reset_scan();
  charge_.release();
  frame_charge_.release();
}

void ResponseFramer::reset_scan() {
  pos_ = head_;
  seg_start_ = head_;
  literal_left_ = 0;
  depth_ = 0;
  in_quote_ = false;
  escape_ = false;
}

std::expected<std::optional<std::string>, FramingError> ResponseFramer::next() {
  if (broken_) return std::unexpected(*broken_);
  auto fail = [&](FramingError e) -> std::expected<std::optional<std::string>, FramingError> {
    broken_ = e;
    discard();
    return std::unexpected(e);
  };
  while (pos_ < buf_.size()) {
    if (literal_left_ > 0) {
      std::uint64_t avail = buf_.size() - pos_;
      std::uint64_t take = avail < literal_left_ ? avail : literal_left_;
      pos_ += static_cast<std::size_t>(take);
      literal_left_ -= take;
      if (literal_left_ == 0) seg_start_ = pos_;
      continue;
    }
    // Plain bytes are skipped in one run; only line ends, quotes, escapes
    // and parentheses need a look. The run stops where the line would pass
    // its cap, so the cap is still met while reading.
    const std::size_t line_cap = seg_start_ + limits_.max_line;
    const std::size_t resp_cap = head_ + limits_.max_response;
    std::size_t stop = std::min({buf_.size(), line_cap + 1, resp_cap + 1});
    if (!escape_)
      while (pos_ < stop && !special_[static_cast<unsigned char>(buf_[pos_])]) ++pos_;
    if (auto piece = search_piece()) return std::optional<std::string>(std::move(*piece));
    if (pos_ >= stop) {
      if (pos_ > line_cap) return fail(FramingError::LineTooLong);
      if (pos_ > resp_cap) return fail(FramingError::ResponseTooLarge);
      continue;
    }
    char c = buf_[pos_++];
    if (c == '\n') {
      std::string_view seg(buf_.data() + seg_start_, pos_ - seg_start_);
      in_quote_ = false;
      escape_ = false;
      if (auto n = literal_announcement(seg)) {
        if (*n > limits_.max_literal) return fail(FramingError::LiteralTooLarge);
        if (pos_ - head_ + *n > limits_.max_response) return fail(FramingError::ResponseTooLarge);
        if (!charge_.add(*n)) return fail(FramingError::OverBudget);
        if (*n >= kRoomFrom) buf_.reserve(std::max(buf_.capacity(), pos_ + static_cast<std::size_t>(*n) + kRoomSlack));
        literal_left_ = *n;
        seg_start_ = pos_;
        continue;
      }
      std::string out = hand_out();
      frame_charge_ = std::move(charge_);
      reset_scan();
      return std::optional<std::string>(std::move(out));
    }
    if (in_quote_) {
      if (escape_) escape_ = false;
      else if (c == '\\') escape_ = true;
      else if (c == '"') in_quote_ = false;
    } else if (c == '"') {
      in_quote_ = true;
    } else if (c == '(') {
      if (++depth_ > limits_.max_depth) return fail(FramingError::TooDeep);
    } else if (c == ')') {
      if (depth_ > 0) --depth_;
    }
    if (pos_ - seg_start_ > limits_.max_line) return fail(FramingError::LineTooLong);
    if (pos_ - head_ > limits_.max_response) return fail(FramingError::ResponseTooLarge);
  }
  return std::optional<std::string>();
}

}  // namespace kelv::core::mail::imap
