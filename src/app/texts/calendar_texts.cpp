/*
 * Maps the numeric codes of an invitation card to catalogue texts. The code tables are arrays in
 * which the position is the code, and key_for_code searches them and supplies a fallback, so an
 * unknown code still gives a readable label. Counts go through count_text, and refused calendar
 * files get a sentence stating the limit.
 */
#include "app/texts/calendar_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

namespace {

// The key of `code` among 0..rows-1, or `fallback`.
template <std::size_t N>
TextKey key_for_code(const TextKey (&rows)[N], double code, TextKey fallback) {
  // The code is compared with each index instead of being cast to one, so a negative or too large
  // value matches no row and never indexes outside the array.
  for (std::size_t i = 0; i < N; ++i) {
    if (same_code(code, static_cast<double>(i))) return rows[i];
  }
  return fallback;
}

}  // namespace

std::string event_kind_label(Lang lang, double kind) {
  static constexpr TextKey kKinds[] = {
      TextKey::CalendarTexts_kind_event,
      TextKey::CalendarTexts_kind_invitation,
      TextKey::CalendarTexts_kind_cancelled,
      TextKey::CalendarTexts_kind_updated,
      TextKey::CalendarTexts_kind_reply,
      TextKey::CalendarTexts_kind_counter,
      TextKey::CalendarTexts_kind_sent,
  };
  // Row 0 doubles as the fallback, so code 0 and unknown codes both read as a plain event.
  // Reordering the rows changes what codes mean.
  return std::string(text(key_for_code(kKinds, kind, kKinds[0]), lang));
}

std::string untitled_event_label(Lang lang) { return std::string(text(TextKey::CalendarTexts_untitled_event, lang)); }

std::string all_day_label(Lang lang) { return std::string(text(TextKey::CalendarTexts_all_day, lang)); }

std::string calendar_answer_text(Lang lang, double code) {
  static constexpr TextKey kAnswers[] = {
      TextKey::CalendarTexts_answer_accepted,
      TextKey::CalendarTexts_answer_maybe,
      TextKey::CalendarTexts_answer_declined,
  };
  // The unanswered text is not in the table: code 3 gets it by falling through, like any other
  // unlisted code.
  return std::string(text(key_for_code(kAnswers, code, TextKey::CalendarTexts_answer_none), lang));
}

std::string attendee_answer_text(Lang lang, double code, std::string_view name) {
  static constexpr TextKey kAnswers[] = {
      TextKey::CalendarTexts_attendee_accepted,
      TextKey::CalendarTexts_attendee_maybe,
      TextKey::CalendarTexts_attendee_declined,
      TextKey::CalendarTexts_attendee_no_reply,
      TextKey::CalendarTexts_attendee_delegated,
  };
  // Row 3, no reply, is also the fallback: codes 3 and 9 give the same text, while 4 is delegated.
  return format(key_for_code(kAnswers, code, kAnswers[3]), lang, name);
}

std::string accepted_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::CalendarTexts_accepted_one, TextKey::CalendarTexts_accepted_many);
}

std::string maybe_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::CalendarTexts_maybe_one, TextKey::CalendarTexts_maybe_many);
}

std::string declined_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::CalendarTexts_declined_one, TextKey::CalendarTexts_declined_many);
}

std::string no_reply_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::CalendarTexts_no_reply_one, TextKey::CalendarTexts_no_reply_many);
}

std::string attendee_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::CalendarTexts_attendees_one, TextKey::CalendarTexts_attendees_many);
}

std::string calendar_refused_text(Lang lang, std::string_view limit, std::uint64_t max) {
  // The shift divides by 1 048 576 and drops the remainder: a limit of 5 242 880 bytes is shown as
  // 5. The other limits are plain counts.
  if (limit == "bytes") return format(TextKey::CalendarTexts_refused_bytes, lang, std::to_string(max >> 20));
  if (limit == "lines") return format(TextKey::CalendarTexts_refused_lines, lang, std::to_string(max));
  if (limit == "depth") return format(TextKey::CalendarTexts_refused_depth, lang, std::to_string(max));
  return {};
}

}  // namespace kelv::app::texts
