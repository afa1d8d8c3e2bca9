/*
 * Runs the composer's delayed focus moves and timed notices, and reads what the recipient fields
 * hold. Focus requests and notices each take the next number of their own counter, and a timer
 * acts only if its number is still the current one, so a newer request overrides an older one
 * without cancelling its timer.
 */
#include "app/composer/composer_state.h"

#include <chrono>

#include "app/composer/view_helpers.h"
#include "app/runtime/ui_timer.h"
#include "app/ui/globals.h"

namespace kelv::app::composer {

using namespace std::chrono_literals;
using namespace view;

namespace {

constexpr auto kFocusDelay = 80ms;

}  // namespace

std::uint8_t ComposerState::lang() const {
  return static_cast<std::uint8_t>(env.language ? env.language() : 0);
}

void ComposerState::note_draft_window(const ComposeDraft& saved) {
  auto place = std::pair{saved.account_id, draft_key(saved)};
  // The latest save decides: a reply saved from the window, then again under its message, is taken
  // out.
  if (saved.inline_reply) full_window_drafts.erase(place);
  else full_window_drafts.insert(std::move(place));
}

void ComposerState::request_focus(ui::FocusTarget kind, int offset) {
  const auto serial = ++focus_request;
  runtime::ui_call_after(kFocusDelay, [this, alive = alive, serial, kind, offset] {
    // The captured flag is tested first, because `this` may be gone when the timer fires.
    if (!*alive || serial != focus_request) return;
    view.set_focus_target(kind);
    view.set_focus_target_index(offset);
    view.set_focus_request_serial(static_cast<int>(serial));
  });
}

void ComposerState::show_notice(NoticeKind kind, const std::string& text, int duration_ms, bool cancellable,
                                   int count) {
  const auto generation = ++notice_generation;
  view.set_notice(notice_of(kind, text, {}, count));
  view.set_notice_cancellable(cancellable);
  view.set_notice_visible(true);
  // Zero or less keeps the notice up until it is replaced or hidden; the new generation already
  // stops an earlier notice's timer from ending it.
  if (duration_ms <= 0) return;
  runtime::ui_call_after(std::chrono::milliseconds(duration_ms), [this, alive = alive, generation] {
    if (*alive) composer_notice_expiry(generation);
  });
}

void ComposerState::composer_notice_expiry(std::uint64_t generation) {
  // A newer notice keeps its own time.
  if (generation == notice_generation) view.set_notice_visible(false);
}

void ComposerState::hide_transient_notice() {
  ++notice_generation;
  view.set_notice_visible(false);
  view.set_notice_cancellable(false);
}

std::string ComposerState::read_composer_field_text(int field) const {
  return u(field == 0 ? view.get_to_text() : field == 1 ? view.get_cc_text() : view.get_bcc_text());
}

std::vector<std::string> ComposerState::field_recipients(int field) const {
  std::vector<std::string> out;
  if (draft) out = draft->field(field);
  // The field's text is held here: the trimmed view points into it.
  const std::string text = read_composer_field_text(field);
  const auto typed = base::text::trim_unicode_space(text);
  // Two chips and " c " typed give three entries, the last "c"; blanks alone add none, and
  // duplicates stay.
  if (!typed.empty()) out.emplace_back(typed);
  return out;
}

}  // namespace kelv::app::composer
