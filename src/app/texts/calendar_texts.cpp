#include "app/texts/calendar_texts.h"

#include "app/texts/builders.h"

namespace kelv::app::texts {

namespace {

// The row of `code` among 0..rows-1, or `fallback`.
template <std::size_t N>
const Tri& pick(const Tri (&rows)[N], double code, const Tri& fallback) {
  for (std::size_t i = 0; i < N; ++i) {
    if (same_code(code, static_cast<double>(i))) return rows[i];
  }
  return fallback;
}

}  // namespace

std::string event_kind_label(Lang lang, double kind) {
  static constexpr Tri kKinds[] = {
      {"Événement", "Event", "Termin"},
      {"Invitation", "Invitation", "Einladung"},
      {"Annulé", "Cancelled", "Abgesagt"},
      {"Invitation mise à jour", "Updated invitation", "Einladung aktualisiert"},
      {"Réponse à une invitation", "Reply to an invitation", "Antwort auf eine Einladung"},
      {"Nouvel horaire proposé", "New time proposed", "Neue Zeit vorgeschlagen"},
      {"Événement envoyé", "Event sent", "Gesendeter Termin"},
  };
  return std::string(pick(kKinds, kind, kKinds[0]).in(lang));
}

std::string untitled_event_label(Lang lang) {
  return std::string(Tri{"Événement sans titre", "Untitled event", "Termin ohne Titel"}.in(lang));
}

std::string all_day_label(Lang lang) { return std::string(Tri{"Toute la journée", "All day", "Ganztägig"}.in(lang)); }

std::string calendar_answer_text(Lang lang, double code) {
  static constexpr Tri kAnswers[] = {
      {"Vous avez accepté.", "You accepted.", "Sie haben zugesagt."},
      {"Vous avez répondu « peut-être ».", "You replied \u201cmaybe\u201d.", "Sie haben mit \u201evielleicht\u201c geantwortet."},
      {"Vous avez refusé.", "You declined.", "Sie haben abgesagt."},
  };
  static constexpr Tri kNone{"Vous n'avez pas encore répondu.", "You haven't replied yet.",
                             "Sie haben noch nicht geantwortet."};
  return std::string(pick(kAnswers, code, kNone).in(lang));
}

std::string attendee_answer_text(Lang lang, double code, std::string_view name) {
  static constexpr Tri kAnswers[] = {
      {" a accepté", " accepted", " hat zugesagt"},
      {" participera peut-être", " might attend", " nimmt vielleicht teil"},
      {" a refusé", " declined", " hat abgesagt"},
      {" n'a pas répondu", " hasn't replied", " hat noch nicht geantwortet"},
      {" a délégué", " delegated", " hat delegiert"},
  };
  return around(lang, {"", "", ""}, name, pick(kAnswers, code, kAnswers[3]));
}

std::string accepted_count_text(Lang lang, int count) {
  return count_text(lang, count, {" a accepté", " accepted", " hat zugesagt"}, {" ont accepté", " accepted", " haben zugesagt"});
}

std::string maybe_count_text(Lang lang, int count) {
  return count_text(lang, count, {" peut-être", " maybe", " vielleicht"}, {" peut-être", " maybe", " vielleicht"});
}

std::string declined_count_text(Lang lang, int count) {
  return count_text(lang, count, {" a refusé", " declined", " hat abgesagt"}, {" ont refusé", " declined", " haben abgesagt"});
}

std::string no_reply_count_text(Lang lang, int count) {
  return count_text(lang, count, {" sans réponse", " no reply", " ohne Antwort"}, {" sans réponse", " no reply", " ohne Antwort"});
}

std::string attendee_count_text(Lang lang, int count) {
  return count_text(lang, count, {" participant", " attendee", " Teilnehmer"}, {" participants", " attendees", " Teilnehmer"});
}

}  // namespace kelv::app::texts
