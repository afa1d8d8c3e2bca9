#include "core/mail/pop3/reply.h"

#include "core/mail/pop3/errors.h"
#include "base/text/charsets.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::pop3 {

void LineBuffer::feed(std::string_view bytes) {
  compact();
  buf_.append(bytes);
}

void LineBuffer::compact() {
  // Consumed bytes are dropped once they make up half the buffer, so the
  // buffer stays near one line plus one read.
  if (pos_ > 0 && pos_ * 2 >= buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
}

LineBuffer::Status LineBuffer::next_line(std::size_t max, std::string& line) {
  const std::size_t from = pos_ + scanned_;
  const std::size_t lf = buf_.find('\n', from);
  if (lf == std::string::npos) {
    scanned_ = buf_.size() - pos_;
    // Without its LF yet, a line already `max` bytes long can only end longer.
    return pending() >= max ? Status::TooLong : Status::NeedMore;
  }
  const std::size_t len = lf + 1 - pos_;
  if (len > max) return Status::TooLong;
  line.assign(buf_, pos_, len);
  pos_ += len;
  scanned_ = 0;
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  return Status::Line;
}

std::string LineBuffer::take_rest() {
  std::string rest = buf_.substr(pos_);
  buf_.clear();
  pos_ = 0;
  scanned_ = 0;
  return rest;
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

Result<std::string> pop3_expect_ok(std::string_view line, const StepName& name) {
  const std::string text = base::text::utf8_lossy_decoder(line);
  std::string_view t = text;
  if (t.size() >= 3 && t.substr(0, 3) == "+OK") return std::string(base::text::trim_unicode_space(t.substr(3)));
  std::string_view detail = t;
  if (t.size() >= 4 && t.substr(0, 4) == "-ERR") detail = t.substr(4);
  return fail(refused(name, base::text::trim_unicode_space(detail)));
}

Result<bool> BlockDecoder::add_line(std::string_view raw) {
  std::string_view line = raw;
  if (line.ends_with("\r\n")) {
    line.remove_suffix(2);
  } else if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  if (line == ".") return true;
  if (line.starts_with("..")) line.remove_prefix(1);
  if (out_.size() + line.size() + 2 > limit_) return fail(message_too_large());
  out_.append(line);
  out_.append("\r\n");
  return false;
}

std::size_t BlockDecoder::max_raw_line() const {
  // A raw line of n bytes gives at least n - 1 bytes (one dot and a bare LF
  // dropped, CR LF added), and the terminator takes three.
  const std::size_t room = limit_ > out_.size() ? limit_ - out_.size() : 0;
  return room + 3;
}

std::vector<Pop3Entry> parse_uidl_listing(std::string_view block) {
  const std::string text = base::text::utf8_lossy_decoder(block);
  std::vector<Pop3Entry> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto e = parse_uidl_line(line)) out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace kelv::core::mail::pop3
