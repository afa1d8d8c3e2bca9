/*
 * Assembles SMTP replies from a buffer of received bytes and reads the extensions out of EHLO
 * lines. The caller appends bytes and calls feed until it reports Done, then must call take before
 * feeding again, since the collected lines stay in the reader until then. Bytes behind a finished
 * reply remain in the buffer for the next one.
 */
#include "core/mail/smtp/reply.h"

#include "core/mail/mime/encode.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::smtp {

std::string SmtpReply::text() const {
  std::string out = std::to_string(code);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += i == 0 ? " " : " / ";
    out += lines[i];
  }
  return out;
}

ReplyStatus ReplyReader::feed(std::string& buffer) {
  while (true) {
    auto nl = buffer.find('\n');
    if (nl == std::string::npos) {
      // An unfinished line is held to the limit too; otherwise a peer that never sends a newline
      // could make the buffer grow without end.
      if (buffer.size() > limits_.max_line) {
        error_ = "reply line too long";
        return ReplyStatus::Malformed;
      }
      return ReplyStatus::Incomplete;
    }
    std::string_view line(buffer.data(), nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > limits_.max_line) {
      error_ = "reply line too long";
      return ReplyStatus::Malformed;
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The first digit must be 2 to 5, so 199 and 600 are refused. A bare "250" passes, while
    // "2500" fails on its fourth character.
    if (line.size() < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2]) || line[0] < '2' || line[0] > '5' ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
      error_ = "malformed reply line";
      return ReplyStatus::Malformed;
    }
    int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // Code 0 marks that no line was taken yet; an accepted code is at least 200, so the two cannot
    // be confused.
    if (current_.code != 0 && code != current_.code) {
      error_ = "reply code changed within a reply";
      return ReplyStatus::Malformed;
    }
    if (current_.lines.size() >= limits_.max_lines) {
      error_ = "too many reply lines";
      return ReplyStatus::Malformed;
    }
    current_.code = code;
    bool last = line.size() == 3 || line[3] == ' ';
    current_.lines.emplace_back(line.size() > 4 ? mime::utf8_lossy(line.substr(4)) : std::string());
    // `line` is a view into `buffer`, so the erase has to wait until the text is copied and `last`
    // is worked out.
    buffer.erase(0, nl + 1);
    if (last) return ReplyStatus::Done;
  }
}

SmtpReply ReplyReader::take() {
  SmtpReply r = std::move(current_);
  // Moving leaves the integer code as it was. Without this reset, a 354 following a 250 would be
  // refused as a code changed within one reply.
  current_ = {};
  return r;
}

namespace {

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::string_view ehlo_first_word(std::string_view line) {
  std::size_t pos = 0, start = 0;
  bool in_word = false;
  while (pos < line.size()) {
    // next_code_point moves `pos` past the character, so its start is kept: a word begins at, or
    // ends before, that byte.
    const std::size_t at = pos;
    const bool space = base::text::is_white_space(base::text::next_code_point(line, pos));
    if (!in_word && !space) {
      start = at;
      in_word = true;
    } else if (in_word && space) {
      return line.substr(start, at - start);
    }
  }
  return in_word ? line.substr(start) : std::string_view();
}

bool server_supports_dsn(const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    if (mime::iequals(ehlo_first_word(l), "DSN")) return true;
  }
  return false;
}

Extensions parse_ehlo(const SmtpReply& reply) {
  Extensions e;
  for (std::size_t i = 1; i < reply.lines.size(); ++i) {
    auto w = words(reply.lines[i]);
    if (w.empty()) continue;
    auto key = mime::ascii_lower(w[0]);
    if (key == "starttls") e.starttls = true;
    else if (key == "8bitmime") e.eightbitmime = true;
    else if (key == "smtputf8") e.smtputf8 = true;
    else if (key == "dsn") e.dsn = true;
    else if (key == "pipelining") e.pipelining = true;
    else if (key == "size" && w.size() > 1) {
      std::size_t n = 0;
      // At most 18 digits keep the value below 10^18, which fits a 64-bit size_t. Longer or
      // non-digit values leave `size` unset; the loop still runs over them, but its result is
      // dropped.
      bool ok = !w[1].empty() && w[1].size() <= 18;
      for (char c : w[1]) {
        if (c < '0' || c > '9') ok = false;
        else n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (ok) e.size = n;
    } else if (key == "auth") {
      // The limit of 64 covers all AUTH lines of the reply together, and a repeated mechanism
      // counts once because `auth` is a set.
      for (std::size_t k = 1; k < w.size() && e.auth.size() < 64; ++k) {
        e.auth.insert(base::text::ascii_upper(w[k]));
      }
    }
  }
  return e;
}

}  // namespace kelv::core::mail::smtp
