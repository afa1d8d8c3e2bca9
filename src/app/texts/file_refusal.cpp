/*
 * Carries the reason a file was refused through three forms: a system error number, a compact word
 * and a sentence. file_refusal_of_errno makes the reason, file_refusal_word writes it as text,
 * file_refusal_of_word parses that text back, and file_refusal_text words it for display. They
 * share the table kRows, so a kind's word and its sentence are found the same way. The system's
 * error number is not written into the word and is 0 after reading back.
 */
#include "app/texts/file_refusal.h"

#include <cerrno>
#include <charconv>

#include "app/texts/catalogue.h"

namespace kelv::app::texts {

namespace {

constexpr std::string_view kPrefix = "refusal:";

struct Row {
  FileRefusal kind;
  std::string_view word;
  TextKey text;
};

constexpr Row kRows[] = {
    {FileRefusal::TooLarge, "too_large", TextKey::FileRefusalTexts_too_large},
    {FileRefusal::NotAMessage, "not_a_message", TextKey::FileRefusalTexts_not_a_message},
    {FileRefusal::NotFound, "not_found", TextKey::FileRefusalTexts_not_found},
    {FileRefusal::AccessDenied, "access_denied", TextKey::FileRefusalTexts_access_denied},
    {FileRefusal::IsAFolder, "is_a_folder", TextKey::FileRefusalTexts_is_a_folder},
    {FileRefusal::ReadFailed, "read_failed", TextKey::FileRefusalTexts_read_failed},
    {FileRefusal::WindowFailed, "window_failed", TextKey::FileRefusalTexts_window_failed},
};

// Null for a kind without a row; both callers then use the read_failed wording.
const Row* row_of(FileRefusal kind) {
  for (const Row& r : kRows)
    if (r.kind == kind) return &r;
  return nullptr;
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The entire text must be one number that fits: "12a", "-1", an empty text and a value beyond 64
  // bits are each refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

// Size and limit stay 0, as an error number tells neither. EFBIG therefore becomes a plain
// "refusal:too_large" without figures.
FileRefusalReason file_refusal_of_errno(int error) {
  FileRefusalReason reason{FileRefusal::ReadFailed};
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      reason.kind = FileRefusal::NotFound;
      break;
    case EACCES:
    case EPERM:
      reason.kind = FileRefusal::AccessDenied;
      break;
    case EISDIR:
      reason.kind = FileRefusal::IsAFolder;
      break;
    case EFBIG:
      reason.kind = FileRefusal::TooLarge;
      break;
    default:
      break;
  }
  reason.error = error;
  return reason;
}

std::string file_refusal_word(const FileRefusalReason& reason) {
  const Row* r = row_of(reason.kind);
  std::string out(kPrefix);
  out += r ? r->word : "read_failed";
  // A size of 0 means the figures are unknown. A 300-byte file against a limit of 200 gives
  // "refusal:too_large:300:200".
  if (reason.kind == FileRefusal::TooLarge && reason.size > 0)
    out += ":" + std::to_string(reason.size) + ":" + std::to_string(reason.limit);
  return out;
}

std::optional<FileRefusalReason> file_refusal_of_word(std::string_view text) {
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // Without a colon, find returns npos and the word is the whole remaining text, which the size
  // comparison below detects.
  const std::string_view word = text.substr(0, text.find(':'));
  for (const Row& r : kRows) {
    if (r.word != word) continue;
    FileRefusalReason reason{r.kind};
    if (word.size() == text.size()) return reason;
    // Only the size refusal carries numbers: its size and its limit.
    if (r.kind != FileRefusal::TooLarge) return std::nullopt;
    const std::string_view numbers = text.substr(word.size() + 1);
    const auto colon = numbers.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto size = number(numbers.substr(0, colon));
    // Takes everything after the second colon, so a third colon makes the number invalid and the
    // whole text is rejected.
    const auto limit = number(numbers.substr(colon + 1));
    if (!size || !limit) return std::nullopt;
    reason.size = *size;
    reason.limit = *limit;
    return reason;
  }
  return std::nullopt;
}

std::string file_refusal_text(Lang lang, const FileRefusalReason& reason) {
  const Row* r = row_of(reason.kind);
  const std::string_view out = text(r ? r->text : TextKey::FileRefusalTexts_read_failed, lang);
  // Same condition as in file_refusal_word: the figures are shown when a size is known, otherwise
  // the plain sentence is used.
  if (reason.kind == FileRefusal::TooLarge && reason.size > 0) {
    return format(TextKey::FileRefusalTexts_size_limit, lang, out, static_cast<long long>(reason.size),
                  static_cast<long long>(reason.limit));
  }
  return std::string(out);
}

}  // namespace kelv::app::texts
