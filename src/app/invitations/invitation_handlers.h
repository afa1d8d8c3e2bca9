// The invitation card's handlers in the reader (answering, changing the
// answer, the answers list, the video call) and the composer's event form
// (its dates, the all-day switch, a new invitation and its sending).
//
// An answer button holds its entry busy while the reply is under way; the
// flag is cleared by every outcome, sent or failed, so that the card never
// stays without buttons when nothing left. A button value other than
// accept, maybe or decline is refused: nothing is sent.
//
// The organiser of an event edits it in the composer's event form (the
// update keeps the event's UID with a higher sequence) or cancels it after
// a question; the cancellation leaves once per card, and a failed one can
// be tried again. Any card offers its calendar file to be saved.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/attachments/file_saving.h"
#include "app/composer/composer_handlers.h"
#include "app/invitations/event_form.h"
#include "app/texts/language.h"
#include "app/reader/reader_handlers.h"
#include "app/ui/enums.h"
#include "core/commands/invitations/invitation_answers.h"
#include "base/error.h"
#include "core/records/outcomes.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Reader;
class Composer;
class CreateActions;
}  // namespace kelv::app::ui

namespace kelv::app::invitations {

struct InvitationEnvironment {
  shim::AppHandle handle;
  std::function<int()> language;
  // Opens an https:// address in the desktop's browser.
  std::function<void(const QString& url)> open_external;
  std::function<void(const std::string& text)> toast;
  // The current instant (seconds), for the default times of a new event.
  std::function<std::int64_t()> now;
  // Where the calendar file of an invitation is saved.
  attachments::SaveDialog save_dialog;
};

// The main window's notice after an invitation went whose Sent copy was not
// kept: NoSentFolder the account has none, SentCopyFailed storing the copy
// failed; None for a copy kept (the plain "sent" toast).
ui::ComposerNoticeKind sent_copy_notice_kind(core::records::SentCopyOutcome outcome);

// The composer notice that stops an event's send, None when none: the
// first problem of validate_event_form (EventNoTitle a blank title,
// EventEndBeforeStart an end not after the start, VideoLinkNotHttps a video
// link that is not a web address, NoGuest no guest), then
// InvalidGuestAddress when the invitation could not be built (a guest
// address is not valid), then InvitationAttachments for attachments (they
// do not go with an invitation).
ui::ComposerNoticeKind send_notice_kind(const std::vector<std::uint8_t>& problems, bool built,
                                        std::size_t attachment_count);

// What the user is told once an invitation, or the update of an event he
// sent before, has left: when its copy could not be kept in "Sent" (no such
// folder, or the copy failed) that is said instead of the count of guests, as
// after an ordinary send.
std::string invitation_sent_notice(texts::Lang lang, core::records::SentCopyOutcome copy, int guests, bool update);

class InvitationHandlers {
 public:
  InvitationHandlers(ui::Reader& reader_global, reader::ReaderHandlers& reader, ui::Composer& composer_global,
                     composer::ComposerHandlers* composer, InvitationEnvironment env);
  ~InvitationHandlers();
  InvitationHandlers(const InvitationHandlers&) = delete;
  InvitationHandlers& operator=(const InvitationHandlers&) = delete;

  // Whether the replies to the invitation of the message at (folder, uid)
  // were looked up.
  bool replies_looked_up(const std::string& folder, std::uint32_t uid) const;

  void install(ui::CreateActions* create_actions);
  // Takes the seven callbacks of the invitation card off the Reader global,
  // dropping the closures that reach these handlers: the window's
  // tear-down runs it while the global still exists.
  void detach_invitation_card_callbacks();
  // Run once an invitation has left: the list reads the shown account's
  // folders again (its Sent folder gained the copy).
  void set_sent_hook(std::function<void()> hook) { sent_hook_ = std::move(hook); }

  // The reader's callbacks.
  void answer_invitation(std::size_t index, int answer);
  void change_answer(std::size_t index);
  void toggle_replies(std::size_t index);
  void open_video_call(std::size_t index);
  void open_directions(std::size_t index);
  // 0 edit, 1 ask before cancelling, 2 cancel, 3 keep the event; any other
  // value is refused.
  void cancel_event_from_card(std::size_t index, int action);
  void add_to_calendar(std::size_t index);

  // The composer's event form.
  void new_invitation();
  void all_day_changed(bool all_day);
  void start_edited();
  void end_edited();
  void field_edited();
  // The event switch: the form goes back to a message, or opens.
  void form_toggled();
  // Fills the form with its defaults (the next whole hour, one hour long,
  // named after the subject), shows it and asks for the focus on its title.
  void open_event_form();
  std::int64_t event_length() const { return length_; }
  // The hint under the form for these guests of the To field, and whether
  // an invitation can be built (the send button); no hint outside event
  // mode.
  bool refresh_event_checks(const std::vector<std::string>& guests);
  // The composer's send, taken over while the event form is shown: sends
  // the invitation to the guests (true), or leaves the send to the
  // composer outside event mode (false).
  bool send_event_invitation(const composer::ComposeDraft& draft, const std::vector<std::string>& guests);
  // The form is left (the switch, or the composer closed): back to a
  // message, without hint, and the event it was updating forgotten.
  void reset_event_state();

 private:
  struct EntryState {
    bool answer_in_flight = false;
    bool changing = false;
    bool expanded = false;
    bool replies_requested = false;
    std::string status_text;
    bool status_failed = false;
    bool cancel_prompt = false;
    // Under way (the question's buttons dim and it stays as it is, no
    // second one starts), and gone out (the note; the card sends none
    // again). A failed one leaves neither set, so the organiser may send it
    // again.
    bool cancelling = false;
    bool cancellation_sent = false;
    std::optional<core::commands::invitations::InvitationReplies> replies;
  };
  using EntryKey = std::pair<std::string, std::uint32_t>;

  void decorate(const reader::ReaderEntry& entry, ui::ReaderEntry& row);
  EntryState& state_of(const reader::ReaderEntry& entry);
  // `invite`: the entry's own, read by the caller after its check.
  void load_invitation_status(const reader::ReaderEntry& entry, const core::records::CalendarInvite& invite);
  void refresh(const EntryKey& key);
  // The answer to the invitation of `key` was sent (or failed): the
  // buttons come back and the card says which, naming the organizer.
  void complete_invitation_answer(const EntryKey& key, const std::string& organizer, const std::string& partstat,
                                  const core::commands::invitations::PreviousVersion& answered,
                                  const core::Result<core::records::SentCopyOutcome>& sent);
  std::string own_address() const;
  // Whether the card of the entry is that of an event the user organises.
  bool organised_by_user(const reader::ReaderEntry& entry, const core::records::CalendarInvite& invite);
  void edit_event(const core::records::CalendarInvite& invite);
  void send_event_cancellation(const reader::ReaderEntry& entry, const core::records::CalendarInvite& invite);
  // The event form's callbacks on the Composer global and the new-event
  // action, installed once at start-up.
  void connect_event_form_callbacks(ui::CreateActions* create_actions);
  // Mails the invitation (or the update of an event sent before) through
  // the core, and hands the outcome to on_invitation_sent on this thread.
  void send_invitation_task(std::string account_id, core::records::NewEvent event, int guests, bool update);
  // Failure: the composer stays on its form with the reason (kind 30).
  // Success: the composer closes and the send line tells the guests or the
  // Sent copy not kept.
  void on_invitation_sent(int guests, bool update, const core::Result<core::records::SentCopyOutcome>& sent);

  EventForm read_event_form() const;
  void write_event_form(const EventForm& form);
  // Writes the end of `moved` where it differs from the form as `read`.
  void write_moved_end(const EventForm& read, const EventForm& moved);
  // A field changed: the hint and the send button again.
  void recheck_event_form();

  ui::Reader& reader_global_;
  reader::ReaderHandlers& reader_;
  ui::Composer& composer_global_;
  composer::ComposerHandlers* composer_;
  InvitationEnvironment env_;
  std::uint64_t generation_ = 0;
  std::map<EntryKey, EntryState> entries_;
  std::int64_t length_ = kDefaultEventSeconds;
  bool sending_event_ = false;
  std::function<void()> sent_hook_;
  // The event the form updates: its UID and the sequence it was sent with.
  std::optional<std::pair<std::string, std::uint32_t>> event_being_updated_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The context of the connections to the Composer global, which outlives
  // these handlers: gone with them, it takes the connections along.
  QObject connections_;
};

}  // namespace kelv::app::invitations
