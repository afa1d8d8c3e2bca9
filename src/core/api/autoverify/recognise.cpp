#include "core/api/autoverify/recognise.h"

#include <algorithm>

#include <re2/re2.h>

#include "core/log_targets.h"
#include "base/text/charsets.h"
#include "base/text/header_text.h"
#include "core/records/record_helpers.h"
#include "base/text/unicode.h"
#include "shim/log.h"

namespace kelv::core::api::autoverify {

namespace text = kelv::base::text;

namespace {

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool contains_kelvaran(std::string_view subject) {
  return text::lower_full(subject).find("kelvaran") != std::string::npos;
}

}  // namespace

std::string mailbox_address_of(std::string_view s) {
  std::string_view inner = s;
  const auto lt = s.find('<');
  if (lt != std::string_view::npos) {
    const auto gt = s.rfind('>');
    if (gt != std::string_view::npos && gt > lt) inner = s.substr(lt + 1, gt - lt - 1);
  }
  return text::ascii_lower(text::trim_unicode_space(inner));
}

std::optional<std::string> raw_header_value(std::string_view raw_header, std::string_view name) {
  const std::string decoded = text::utf8_lossy_decoder(raw_header);
  std::string_view rest = decoded;
  std::optional<std::string> value;
  while (true) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (value) {
        *value += ' ';
        *value += trim_ascii(line);
      }
    } else {
      if (value) break;
      const auto colon = line.find(':');
      if (colon != std::string_view::npos &&
          text::ascii_lower(trim_ascii(line.substr(0, colon))) == text::ascii_lower(name)) {
        value = std::string(trim_ascii(line.substr(colon + 1)));
      }
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (value) return std::string(trim_ascii(*value));
  return std::nullopt;
}

std::optional<std::string> code_from_headers(std::string_view raw_header, const std::optional<std::string>& nonce) {
  const auto sent = raw_header_value(raw_header, "X-Kelvaran-Verify-Nonce");
  if (!nonce || !sent || *sent != *nonce) return std::nullopt;
  auto code = raw_header_value(raw_header, "X-Kelvaran-Code");
  if (!code || code->size() != 6 || !std::all_of(code->begin(), code->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return code;
}

bool is_reply_or_forward(std::string_view subject) {
  const std::string_view trimmed = text::trim_unicode_space(subject);
  const std::string s =
      text::lower_full(trimmed.empty() ? std::string_view() : subject.substr(trimmed.data() - subject.data()));
  if (s.size() < 3) return false;
  for (std::string_view p : {"re:", "fw:", "tr:", "aw:", "wg:", "rv:"}) {
    if (s.starts_with(p)) return true;
  }
  return s.size() >= 4 && (s.starts_with("re :") || s.starts_with("fwd:"));
}

std::vector<std::string> find_verification_codes(std::string_view input) {
  const std::string valid = text::utf8_lossy_decoder(input);
  // Matched within the whole text so that "^" holds only at its start: a
  // character shared by two codes belongs to the first match alone.
  const re2::StringPiece whole(valid);
  re2::StringPiece groups[3];
  std::vector<std::string> out;
  std::size_t pos = 0;
  const RE2& pattern = records::VERIFICATION_CODE_PATTERN();
  while (pos <= whole.size() && pattern.Match(whole, pos, whole.size(), RE2::UNANCHORED, groups, 3)) {
    std::string code = std::string(groups[1]) + std::string(groups[2]);
    if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(std::move(code));
    pos = static_cast<std::size_t>(groups[0].data() - whole.data()) + groups[0].size();
  }
  return out;
}

std::optional<std::string> code_from_subject(std::string_view subject) {
  if (is_reply_or_forward(subject) || !contains_kelvaran(subject)) return std::nullopt;
  auto codes = find_verification_codes(subject);
  if (codes.size() != 1) return std::nullopt;
  return codes.front();
}

std::optional<std::string> single_code_in_text(std::string_view input) {
  std::size_t chars = 0, end = 0;
  while (end < input.size() && chars < 4000) {
    ++end;
    while (end < input.size() && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  auto codes = find_verification_codes(input.substr(0, end));
  if (codes.size() != 1) return std::nullopt;
  return codes.front();
}

std::string masked_for_log(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= '0' && c <= '9') c = '#';
  }
  return out;
}

void classify_verification_candidate(const VerificationRequest& request, const VerificationCandidate& candidate,
                                     std::string_view folder, const std::set<std::string>& tried,
                                     std::vector<CodeCandidate>& kept) {
  if (!candidate.sender || mailbox_address_of(*candidate.sender) != request.sender) return;
  const std::string subject = candidate.subject.value_or("");
  const char* reason = nullptr;
  if (!candidate.date) {
    reason = "sans date";
  } else if (*candidate.date < request.requested_at - 600) {
    reason = "trop ancien";
  } else if (is_reply_or_forward(subject)) {
    reason = "réponse ou transfert";
  } else if (!contains_kelvaran(subject)) {
    reason = "objet sans « Kelvaran »";
  } else if (auto code = code_from_subject(subject)) {
    if (!tried.contains(*code)) kept.push_back({candidate.date, *code, std::string(folder), candidate.uid, false});
    return;
  } else if (find_verification_codes(subject).size() >= 2) {
    reason = "plusieurs codes dans l'objet";
  } else {
    kept.push_back({candidate.date, "", std::string(folder), candidate.uid, true});
    return;
  }
  // Codes are secrets until used: the subject is logged with its digits masked.
  const std::string shown = candidate.subject ? "Some(\"" + masked_for_log(*candidate.subject) + "\")" : "None";
  ::kelv::log::get(log_targets::kAutoverify)
      ->debug("vérification auto de {} : message {}/{} écarté ({}) : {}", request.email, folder, candidate.uid, reason,
              shown);
}

}  // namespace kelv::core::api::autoverify
