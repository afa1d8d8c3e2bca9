#include "app/invitations/invitation_handlers.h"

#include <QVariantList>
#include <QVariantMap>

#include "app/helpers/small_texts.h"
#include "app/helpers/trim.h"
#include "app/invitations/invitation_card.h"
#include "base/text/header_text.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/state/ui_state.h"
#include "app/texts/builders.h"
#include "app/texts/calendar_texts.h"
#include "app/texts/composer_status.h"
#include "app/texts/receipt_texts.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "core/commands/send/prepared_send.h"
#include "core/records/codec.h"
#include "core/state/app_state.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::invitations {

namespace {

// The composer's own notice of an invitation that did not leave.
constexpr auto kInvitationNotSentNotice = ui::ComposerNoticeKind::InvitationNotSent;
// How long the main window says that the Sent copy was not kept.
constexpr int kSentCopyNoticeMs = 10000;
// The send line's notice of an invitation (or the update of an event) that
// left, with the count of guests.
constexpr auto kInvitationSentNotice = ui::ComposerNoticeKind::InvitationSent;
constexpr auto kUpdateSentNotice = ui::ComposerNoticeKind::InvitationUpdateSent;
constexpr int kInvitationSentNoticeMs = 5000;

boost::asio::awaitable<core::Result<core::records::SentCopyOutcome>> send_invitation_answer(
    shim::AppHandle handle, std::string account_id, std::string folder, std::uint32_t uid, std::string partstat) {
  auto& state = core::state::app_state(handle);
  co_return co_await core::commands::invitations::answer_invitation(state, std::move(account_id), std::move(folder),
                                                                    uid, std::move(partstat));
}

boost::asio::awaitable<core::Result<core::commands::invitations::InvitationReplies>> read_replies(
    shim::AppHandle handle, std::string account_id, std::string event_uid, std::string folder, std::uint32_t uid) {
  auto& state = core::state::app_state(handle);
  core::commands::invitations::ShownInvitation shown{std::move(folder), uid};
  co_return co_await core::commands::invitations::invitation_replies(state, std::move(account_id),
                                                                     std::move(event_uid), std::move(shown));
}

boost::asio::awaitable<core::Result<core::records::SentCopyOutcome>> send_request(shim::AppHandle handle,
                                                                                  std::string account_id,
                                                                                  core::records::NewEvent event,
                                                                                  std::string method = "REQUEST") {
  auto& state = core::state::app_state(handle);
  co_return co_await core::commands::send::send_calendar_invitation(state, std::move(account_id), std::move(event),
                                                                    std::move(method));
}

}  // namespace

ui::ComposerNoticeKind sent_copy_notice_kind(core::records::SentCopyOutcome outcome) {
  using core::records::SentCopyOutcome;
  if (outcome == SentCopyOutcome::NoSentFolder) return ui::ComposerNoticeKind::NoSentFolder;
  if (outcome == SentCopyOutcome::Failed) return ui::ComposerNoticeKind::SentCopyFailed;
  return ui::ComposerNoticeKind::None;
}

std::string invitation_sent_notice(texts::Lang lang, core::records::SentCopyOutcome copy, int guests, bool update) {
  if (const auto kind = sent_copy_notice_kind(copy); kind != ui::ComposerNoticeKind::None)
    return texts::send_status_text(lang, static_cast<int>(kind), {}, {}, 0);
  return update ? texts::invitation_update_sent_text(lang, guests) : texts::invitation_sent_text(lang, guests);
}

ui::ComposerNoticeKind send_notice_kind(const std::vector<std::uint8_t>& problems, bool built,
                                        std::size_t attachment_count) {
  if (!problems.empty()) {
    switch (problems.front()) {
      case 0: return ui::ComposerNoticeKind::EventNoTitle;
      case 1: return ui::ComposerNoticeKind::EventEndBeforeStart;
      case 2: return ui::ComposerNoticeKind::VideoLinkNotHttps;
      case 3: return ui::ComposerNoticeKind::NoGuest;
      default: break;
    }
  }
  if (!built) return ui::ComposerNoticeKind::InvalidGuestAddress;
  if (attachment_count > 0) return ui::ComposerNoticeKind::InvitationAttachments;
  return ui::ComposerNoticeKind::None;
}

InvitationHandlers::InvitationHandlers(ui::Reader& reader_global, reader::ReaderHandlers& reader,
                                       ui::Composer& composer_global, composer::ComposerHandlers* composer,
                                       InvitationEnvironment env)
    : reader_global_(reader_global),
      reader_(reader),
      composer_global_(composer_global),
      composer_(composer),
      env_(std::move(env)) {}

InvitationHandlers::~InvitationHandlers() { *alive_ = false; }

void InvitationHandlers::detach_invitation_card_callbacks() {
  reader_global_.on_calendar_reply({});
  reader_global_.on_calendar_change_answer({});
  reader_global_.on_calendar_toggle_replies({});
  reader_global_.on_calendar_join_call({});
  reader_global_.on_calendar_directions({});
  reader_global_.on_calendar_event_action({});
  reader_global_.on_calendar_add({});
}

void InvitationHandlers::install(ui::CreateActions* create_actions) {
  // The reader keeps it for its own life: once these handlers are gone it
  // does nothing.
  reader_.add_row_decorator([this, alive = alive_](std::size_t, const reader::ReaderEntry& entry, ui::ReaderEntry& row,
                                                   int) {
    if (*alive) decorate(entry, row);
  });
  const auto checked = [this](int index) -> std::optional<std::size_t> {
    if (index < 0 || static_cast<std::size_t>(index) >= reader_.entries().entries().size()) return std::nullopt;
    return static_cast<std::size_t>(index);
  };
  // Only on the interface's thread, and only while these handlers live
  // (a task still running keeps the flag after they went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  reader_global_.on_calendar_reply(guarded([this, checked](int index, int value) {
    if (auto i = checked(index)) answer_invitation(*i, value);
  }));
  reader_global_.on_calendar_change_answer(guarded([this, checked](int index) {
    if (auto i = checked(index)) change_answer(*i);
  }));
  reader_global_.on_calendar_toggle_replies(guarded([this, checked](int index) {
    if (auto i = checked(index)) toggle_replies(*i);
  }));
  reader_global_.on_calendar_join_call(guarded([this, checked](int index) {
    if (auto i = checked(index)) open_video_call(*i);
  }));
  reader_global_.on_calendar_directions(guarded([this, checked](int index) {
    if (auto i = checked(index)) open_directions(*i);
  }));
  reader_global_.on_calendar_event_action(guarded([this, checked](int index, int action) {
    if (auto i = checked(index)) cancel_event_from_card(*i, action);
  }));
  reader_global_.on_calendar_add(guarded([this, checked](int index) {
    if (auto i = checked(index)) add_to_calendar(*i);
  }));

  connect_event_form_callbacks(create_actions);
}

void InvitationHandlers::connect_event_form_callbacks(ui::CreateActions* create_actions) {
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  composer_global_.on_event_all_day_changed(guarded([this](bool on) { all_day_changed(on); }));
  composer_global_.on_event_start_edited(guarded([this] { start_edited(); }));
  composer_global_.on_event_end_edited(guarded([this] { end_edited(); }));
  composer_global_.on_event_field_edited(guarded([this] { field_edited(); }));
  composer_global_.on_event_form_toggled(guarded([this] { form_toggled(); }));
  if (create_actions != nullptr) {
    create_actions->on_new_event(guarded([this] { new_invitation(); }));
    // The list button offers its chooser once both kinds can be created.
    create_actions->set_actions_ready(create_actions->callbacks_without_handler().isEmpty());
  }
  composer_global_.set_event_allowed(true);
  // The form left by a draft loaded in its place forgets the event it was
  // updating.
  QObject::connect(&composer_global_, &ui::Composer::event_modeChanged, &connections_, [this] {
    if (!composer_global_.get_event_mode()) reset_event_state();
  });
  // A closed panel leaves the event form behind with its draft.
  QObject::connect(&composer_global_, &ui::Composer::composer_window_visibleChanged, &connections_, [this] {
    if (composer_global_.get_composer_window_visible()) return;
    reset_event_state();
    if (composer_ != nullptr) composer_->refresh_can_send();
  });
  if (composer_ != nullptr) {
    composer_->set_send_override([this](const composer::ComposeDraft& draft, const std::vector<std::string>& guests) {
      return send_event_invitation(draft, guests);
    });
    composer_->set_send_readiness(
        [this](const std::vector<std::string>& guests) { return refresh_event_checks(guests); });
  }
}

// The reader.

InvitationHandlers::EntryState& InvitationHandlers::state_of(const reader::ReaderEntry& entry) {
  // A reader that shows something else drops the cards' states.
  if (reader_.entries().view_token() != generation_) {
    generation_ = reader_.entries().view_token();
    entries_.clear();
  }
  return entries_[{entry.folder, entry.uid}];
}

std::string InvitationHandlers::own_address() const {
  const auto& account = reader_.entries().account_id();
  auto st = state::ui_state().borrow();
  for (const auto& a : st->accounts)
    if (a.account_id == account) return a.address;
  return {};
}

void InvitationHandlers::refresh(const EntryKey& key) {
  const auto& entries = reader_.entries().entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].folder == key.first && entries[i].uid == key.second) reader_.refresh_row(i);
}

void InvitationHandlers::load_invitation_status(const reader::ReaderEntry& entry,
                                                const core::records::CalendarInvite& invite) {
  auto& st = state_of(entry);
  st.replies_requested = true;
  const EntryKey key{entry.folder, entry.uid};
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = generation_,
                        account = reader_.entries().account_id(), event_uid = invite.uid,
                        key]() -> boost::asio::awaitable<void> {
    auto replies = co_await read_replies(handle, account, event_uid, key.first, key.second);
    runtime::post_to_ui([this, alive, generation, key, replies = std::move(replies)]() mutable {
      if (!*alive || generation != generation_) return;
      auto found = entries_.find(key);
      if (found == entries_.end()) return;
      if (!replies) {
        log::get("invitations")->warn("réponses à l'invitation : {}", replies.error().text());
        return;
      }
      found->second.replies = std::move(*replies);
      refresh(key);
    });
  });
}

bool InvitationHandlers::replies_looked_up(const std::string& folder, std::uint32_t uid) const {
  const auto found = entries_.find(EntryKey{folder, uid});
  return found != entries_.end() && found->second.replies_requested;
}

bool InvitationHandlers::organised_by_user(const reader::ReaderEntry& entry,
                                           const core::records::CalendarInvite& invite) {
  InvitationFacts facts;
  facts.own_address = own_address();
  const auto& st = state_of(entry);
  if (st.replies) facts.replies = *st.replies;
  return build_invitation_card(invite, facts, texts::Lang::En).organized_by_me;
}

void InvitationHandlers::decorate(const reader::ReaderEntry& entry, ui::ReaderEntry& row) {
  if (entry.detail && !entry.detail->calendar && entry.detail->calendarRefused) {
    const auto& refused = *entry.detail->calendarRefused;
    row.calendar_refused_text =
        q(texts::calendar_refused_text(texts::language_of(env_.language ? env_.language() : 0), refused.limit, refused.max));
  }
  if (!entry.detail || !entry.detail->calendar) return;
  auto& st = state_of(entry);
  // An attendee's answer is not an invitation: there are no replies to it to look up.
  if (!st.replies_requested && entry.detail->calendar->method != "REPLY")
    load_invitation_status(entry, *entry.detail->calendar);
  const auto lang = texts::language_of(env_.language ? env_.language() : 0);
  InvitationFacts facts;
  facts.own_address = own_address();
  if (st.replies) facts.replies = *st.replies;
  facts.flags = {st.answer_in_flight, st.cancel_prompt, st.cancelling, st.cancellation_sent, st.changing};
  const auto card = build_invitation_card(*entry.detail->calendar, facts, lang);
  row.has_invitation = card.shown;
  row.invitation_cancelled = card.cancelled;
  row.invitation_kind_label = q(card.kind_label);
  row.invitation_title = q(card.title);
  row.invitation_time_text = q(card.when);
  row.invitation_previous_time_text = q(card.previous_when);
  row.invitation_recurring = card.recurring;
  row.invitation_location = q(card.location);
  row.invitation_directions = card.has_map_link;
  // The card offers the call for any meeting link, and names a web link by
  // its host (open_video_call opens only an https one when the button is
  // pressed).
  row.invitation_video_link = q(std::string(helpers::trim_whitespace(card.video_link)));
  row.invitation_video_host = q(card.video_label);
  row.invitation_organizer_text = q(card.organizer_text);
  QVariantList chips;
  for (const auto& c : card.chips)
    chips.push_back(QVariantMap{{"status", c.kind}, {"count", c.count}, {"text", q(c.text)}});
  row.invitation_reply_tallies = chips;
  QVariantList lines;
  for (const auto& l : card.rows) lines.push_back(q(l));
  row.invitation_reply_lines = lines;
  row.invitation_replies_expanded = st.expanded;
  row.invitation_can_answer = card.can_answer;
  row.invitation_answer_kind = card.my_answer;
  row.invitation_changing_answer = card.entry_flag;
  row.invitation_own_answer_text = q(card.my_answer_text);
  row.invitation_busy = card.answer_in_progress;
  row.invitation_status_text = q(st.status_text);
  row.invitation_status_failed = st.status_failed;
  row.invitation_is_organizer = card.organized_by_me;
  row.invitation_cancel_prompt_open = card.action_flag;
  // The question's buttons rest while its cancellation is under way.
  row.invitation_action_busy = card.cancellation_in_progress;
  row.invitation_organizer_note = q(card.cancellation_text);
  row.invitation_can_add = card.can_add_to_calendar;
}

void InvitationHandlers::answer_invitation(std::size_t index, int value) {
  const auto partstat = partstat_for_answer(value);
  if (!partstat) {
    log::get("invitations")->warn("réponse à l'invitation refusée : valeur inconnue {}", value);
    return;
  }
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar) return;
  auto& st = state_of(entry);
  if (st.answer_in_flight) return;
  st.answer_in_flight = true;
  st.status_text.clear();
  st.status_failed = false;
  const EntryKey key{entry.folder, entry.uid};
  // The notice names the organizer as the card's "Organized by" line does.
  const auto& invite = *entry.detail->calendar;
  const auto organizer = organizer_display_name(invite);
  // The version answered: a later update is compared with it.
  const core::commands::invitations::PreviousVersion answered{invite.sequence, invite.start, invite.end};
  refresh(key);
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = generation_,
                        account = reader_.entries().account_id(), key, partstat = *partstat, organizer,
                        answered]() -> boost::asio::awaitable<void> {
    auto sent = co_await send_invitation_answer(handle, account, key.first, key.second, partstat);
    runtime::post_to_ui([this, alive, generation, key, partstat, organizer, answered, sent = std::move(sent)]() {
      if (!*alive) return;
      if (!sent) log::get("invitations")->warn("réponse à l'invitation : {}", sent.error().text());
      if (generation != generation_) return;
      complete_invitation_answer(key, organizer, partstat, answered, sent);
    });
  });
}

void InvitationHandlers::complete_invitation_answer(const EntryKey& key, const std::string& organizer,
                                                    const std::string& partstat,
                                                    const core::commands::invitations::PreviousVersion& answered,
                                                    const core::Result<core::records::SentCopyOutcome>& sent) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  auto& st = found->second;
  // Every outcome gives the buttons back.
  st.answer_in_flight = false;
  const auto lang = texts::language_of(env_.language ? env_.language() : 0);
  if (sent) {
    log::get("invitations")->info("invitation : réponse envoyée à l'organisateur");
    st.changing = false;
    if (!st.replies) st.replies.emplace();
    st.replies->mine = partstat;
    st.replies->answered = answered;
    st.status_text = texts::answer_sent_text(lang, organizer);
    st.status_failed = false;
  } else {
    // Told on the card, beside the buttons that try again; the line under
    // the message's actions keeps what it says of other failures.
    st.status_text = texts::answer_not_sent_text(lang, sent.error().text());
    st.status_failed = true;
  }
  refresh(key);
}

void InvitationHandlers::change_answer(std::size_t index) {
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar) return;
  state_of(entry).changing = true;
  reader_.refresh_row(index);
}

void InvitationHandlers::toggle_replies(std::size_t index) {
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar) return;
  auto& st = state_of(entry);
  st.expanded = !st.expanded;
  reader_.refresh_row(index);
}

void InvitationHandlers::open_video_call(std::size_t index) {
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar || !entry.detail->calendar->conferenceUrl) return;
  // A link from a stranger's mail: only an https address reaches the
  // browser.
  const auto call = conference_link(*entry.detail->calendar->conferenceUrl);
  if (call && call->https && env_.open_external) env_.open_external(q(call->link));
}

void InvitationHandlers::cancel_event_from_card(std::size_t index, int action) {
  if (action < 0 || action > 3) {
    log::get("invitations")->warn("action sur l'événement refusée : valeur inconnue {}", action);
    return;
  }
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar) return;
  const auto& invite = *entry.detail->calendar;
  auto& st = state_of(entry);
  switch (action) {
    case 0: edit_event(invite); return;
    case 1:
    case 3:
      // Once the cancellation is sent the question stays as it is: while
      // it is under way and after it went out. A failed one gives the
      // question back, to be asked again.
      if (!st.cancelling && !st.cancellation_sent) st.cancel_prompt = action == 1;
      reader_.refresh_row(index);
      return;
    default: send_event_cancellation(entry, invite); return;
  }
}

void InvitationHandlers::edit_event(const core::records::CalendarInvite& invite) {
  if (composer_ == nullptr) return;
  // A draft already open is brought forward and kept.
  if (composer_->composer_is_open()) return;
  const auto from = own_address();
  if (from.empty()) return;
  // An invitation whose start cannot be read still opens, its time left
  // for the user to give.
  auto made = event_form_from_invitation(invite);
  if (!made.start_read) log::get("invitations")->info("événement sans début lisible : horaire laissé vide");
  auto draft = composer::new_draft(reader_.entries().account_id(), from);
  draft.to = event_guests(invite, from);
  composer_->open_composer_with_draft(std::move(draft), 0, 0);
  if (!composer_->draft()) return;
  write_event_form(made.form);
  length_ = made.length;
  event_being_updated_.emplace(invite.uid, invite.sequence);
  composer_global_.set_event_is_update(true);
  composer_global_.set_event_mode(true);
  composer_global_.set_event_problem(0);
  recheck_event_form();
}

void InvitationHandlers::reset_event_state() {
  composer_global_.set_event_mode(false);
  composer_global_.set_event_problem(0);
  composer_global_.set_event_is_update(false);
  event_being_updated_.reset();
}

void InvitationHandlers::send_event_cancellation(const reader::ReaderEntry& entry,
                                                 const core::records::CalendarInvite& invite) {
  // Only the organiser calls an event off: a cancellation goes to every
  // guest in the user's name.
  if (!organised_by_user(entry, invite)) {
    log::get("invitations")->warn("annulation refusée : événement organisé par un autre");
    return;
  }
  auto& st = state_of(entry);
  // None while one is under way, and none again once one went out; a
  // failed one can be sent again.
  if (st.cancelling || st.cancellation_sent) return;
  const auto lang = texts::language_of(env_.language ? env_.language() : 0);
  const EntryKey key{entry.folder, entry.uid};
  auto made = event_form_from_invitation(invite);
  if (!made.start_read) {
    st.cancel_prompt = false;
    st.status_text = texts::cancellation_not_sent_text(lang, core::CoreError::invalid("DTSTART").text());
    st.status_failed = true;
    log::get("invitations")->warn("annulation : événement sans début lisible");
    refresh(key);
    return;
  }
  auto event = new_event_of(made.form, event_guests(invite, own_address()), "",
                            static_cast<std::uint8_t>(env_.language ? env_.language() : 0));
  event.uid = invite.uid;
  // A cancellation supersedes every version the guests hold.
  event.sequence = invite.sequence + 1;
  st.cancelling = true;
  st.status_text.clear();
  st.status_failed = false;
  refresh(key);
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = generation_,
                        account = reader_.entries().account_id(), key,
                        event = std::move(event)]() -> boost::asio::awaitable<void> {
    auto sent = co_await send_request(handle, account, event, "CANCEL");
    runtime::post_to_ui([this, alive, generation, key, sent = std::move(sent)]() {
      if (!*alive) return;
      if (!sent) log::get("invitations")->warn("annulation : {}", sent.error().text());
      if (generation != generation_) return;
      auto found = entries_.find(key);
      if (found == entries_.end()) return;
      auto& st = found->second;
      // Every outcome closes the question and gives the organizer's
      // actions back; one that went out is never sent again, a failed one
      // can be.
      st.cancelling = false;
      st.cancel_prompt = false;
      st.cancellation_sent = sent.has_value();
      const auto lang = texts::language_of(env_.language ? env_.language() : 0);
      st.status_text = sent ? std::string() : texts::cancellation_not_sent_text(lang, sent.error().text());
      st.status_failed = !sent;
      refresh(key);
    });
  });
}

void InvitationHandlers::add_to_calendar(std::size_t index) {
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar || entry.detail->calendar->ics.empty() || !env_.save_dialog) return;
  const auto& invite = *entry.detail->calendar;
  std::vector<std::uint8_t> bytes(invite.ics.begin(), invite.ics.end());
  // The dialog offers calendar files alone, under its own title. The save
  // runs on its own: a failure is logged, nothing comes back to the card.
  attachments::FileFilter filter{"iCalendar", {"ics"},
                                 texts::save_event_title(texts::language_of(env_.language ? env_.language() : 0))};
  attachments::save_bytes_task(invitation_file_name(invite), std::move(bytes), env_.save_dialog, std::move(filter));
}

void InvitationHandlers::open_directions(std::size_t index) {
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->calendar || !entry.detail->calendar->location) return;
  if (auto link = map_search_link(*entry.detail->calendar->location); link && env_.open_external)
    env_.open_external(q(*link));
}

// The composer's event form.

EventForm InvitationHandlers::read_event_form() const {
  // A date or a time pasted or typed with a blank around it still names
  // the day or the hour: the four are read without their white space.
  const auto trimmed = [](const QString& t) { return std::string(helpers::trim_whitespace(u(t))); };
  EventForm f;
  f.title = u(composer_global_.get_event_title());
  f.all_day = composer_global_.get_event_all_day();
  f.start_date = trimmed(composer_global_.get_event_start_date());
  f.start_time = trimmed(composer_global_.get_event_start_time());
  f.end_date = trimmed(composer_global_.get_event_end_date());
  f.end_time = trimmed(composer_global_.get_event_end_time());
  f.location = u(composer_global_.get_event_location());
  f.video_link = u(composer_global_.get_event_video_link());
  f.description = u(composer_global_.get_event_description());
  return f;
}

void InvitationHandlers::write_event_form(const EventForm& f) {
  composer_global_.set_event_title(q(f.title));
  composer_global_.set_event_all_day(f.all_day);
  composer_global_.set_event_start_date(q(f.start_date));
  composer_global_.set_event_start_time(q(f.start_time));
  composer_global_.set_event_end_date(q(f.end_date));
  composer_global_.set_event_end_time(q(f.end_time));
  composer_global_.set_event_location(q(f.location));
  composer_global_.set_event_video_link(q(f.video_link));
  composer_global_.set_event_description(q(f.description));
}

void InvitationHandlers::recheck_event_form() {
  // The composer recomputes its send button, which asks refresh_event_checks
  // with the To field's guests.
  if (composer_ != nullptr) composer_->refresh_can_send();
  else refresh_event_checks({});
}

bool InvitationHandlers::refresh_event_checks(const std::vector<std::string>& guests) {
  if (!composer_global_.get_event_mode()) {
    composer_global_.set_event_problem(0);
    return false;
  }
  const auto form = read_event_form();
  const auto lang = static_cast<std::uint8_t>(env_.language ? env_.language() : 0);
  const bool built = build_event_invitation(form, guests, "", lang).has_value();
  // The hint names the dates or the link first; a blank title and no guest
  // give none (the send says so). Then a guest text that is no address.
  int problem = 0;
  for (const auto code : validate_event_form(form, guests.size()))
    if (code == 1 || code == 2) {
      problem = code;
      break;
    }
  if (problem == 0 && !built && !guests_valid(guests)) problem = 3;
  composer_global_.set_event_problem(problem);
  // Attachments do not keep the button off: the send says to remove them.
  return built;
}

void InvitationHandlers::new_invitation() {
  // A draft already open becomes the invitation; a form already shown, being
  // filled, stays as it is.
  if (composer_ != nullptr && composer_->composer_is_open()) {
    if (!composer_global_.get_event_mode()) open_event_form();
    return;
  }
  if (composer_ != nullptr) composer_->open_new_message();
  if (composer_ != nullptr && !composer_->composer_is_open()) return;
  if (!composer_global_.get_event_mode()) open_event_form();
}

void InvitationHandlers::form_toggled() {
  // The form turns an open draft into an invitation; without one there is
  // nothing to turn.
  if (composer_ != nullptr && !composer_->draft()) return;
  if (composer_global_.get_event_mode()) {
    reset_event_state();
    if (composer_ != nullptr) composer_->refresh_can_send();
    return;
  }
  open_event_form();
}

void InvitationHandlers::open_event_form() {
  // A forward or a reply to encrypted mail is not offered the form.
  if (!composer_global_.get_event_allowed()) return;
  const auto now = env_.now ? env_.now() : shim::clock().unix_millis() / 1000;
  EventForm form = default_form(now);
  // The event is named after the message's subject.
  form.title = std::string(base::text::trim_unicode_space(composer_global_.get_subject().toStdString()));
  write_event_form(form);
  length_ = kDefaultEventSeconds;
  composer_global_.set_event_mode(true);
  composer_global_.set_event_problem(0);
  recheck_event_form();
  // The new event starts from its title, once the form's fields exist (the
  // composer asks after its focus delay).
  if (composer_ != nullptr) composer_->focus_event_title();
}

void InvitationHandlers::write_moved_end(const EventForm& read, const EventForm& moved) {
  // Only the end the rule moved is written: the fields being typed in keep
  // their text as typed, blanks included, and their cursor.
  if (moved.end_date != read.end_date) composer_global_.set_event_end_date(q(moved.end_date));
  if (moved.end_time != read.end_time) composer_global_.set_event_end_time(q(moved.end_time));
}

void InvitationHandlers::all_day_changed(bool all_day) {
  const auto read = read_event_form();
  composer_global_.set_event_all_day(all_day);
  write_moved_end(read, all_day_switched(read, all_day));
  recheck_event_form();
}

void InvitationHandlers::start_edited() {
  const auto read = read_event_form();
  write_moved_end(read, start_moved(read, length_));
  recheck_event_form();
}

void InvitationHandlers::end_edited() {
  if (auto length = edited_length(read_event_form())) length_ = *length;
  recheck_event_form();
}

void InvitationHandlers::field_edited() { recheck_event_form(); }

bool InvitationHandlers::send_event_invitation(const composer::ComposeDraft& draft,
                                               const std::vector<std::string>& guests) {
  if (!composer_global_.get_event_mode()) return false;
  if (sending_event_) return true;
  const auto form = read_event_form();
  const auto lang = static_cast<std::uint8_t>(env_.language ? env_.language() : 0);
  auto event = build_event_invitation(form, guests, draft.body, lang);
  refresh_event_checks(guests);
  // What stops the send, said in the composer's notice line.
  ui::ComposerNotice notice;
  notice.kind = send_notice_kind(validate_event_form(form, guests.size()), event.has_value(), draft.attachments.size());
  notice.visible = notice.kind != ui::ComposerNoticeKind::None;
  composer_global_.set_composer_notice(notice);
  if (notice.kind != ui::ComposerNoticeKind::None || !event) return true;
  sending_event_ = true;
  composer_global_.set_send_in_progress(true);
  if (event_being_updated_) {
    // An update of an event already sent: the same UID, a higher sequence.
    event->uid = event_being_updated_->first;
    event->sequence = event_being_updated_->second + 1;
  }
  const int count = static_cast<int>(event->attendees.size());
  const bool update = event_being_updated_.has_value();
  send_invitation_task(draft.account_id, std::move(*event), count, update);
  return true;
}

void InvitationHandlers::send_invitation_task(std::string account_id, core::records::NewEvent event, int guests,
                                              bool update) {
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, account = std::move(account_id),
                        event = std::move(event), guests, update]() -> boost::asio::awaitable<void> {
    auto sent = co_await send_request(handle, account, event);
    runtime::post_to_ui([this, alive, guests, update, sent = std::move(sent)]() {
      if (*alive) on_invitation_sent(guests, update, sent);
    });
  });
}

void InvitationHandlers::on_invitation_sent(int guests, bool update,
                                            const core::Result<core::records::SentCopyOutcome>& sent) {
  sending_event_ = false;
  composer_global_.set_send_in_progress(false);
  if (!sent) {
    log::get("invitations")->warn("invitation : {}", sent.error().text());
    // The composer stays open on its form with the reason, until the user
    // sends again or closes it.
    ui::ComposerNotice notice;
    notice.kind = kInvitationNotSentNotice;
    notice.text = QString::fromStdString(sent.error().text());
    notice.visible = true;
    composer_global_.set_composer_notice(notice);
    return;
  }
  log::get("invitations")->info("{} envoyée à {} invité(s), copie : {}", update ? "mise à jour>" : "invitation>", guests,
                                helpers::sent_copy_outcome_name(*sent));
  event_being_updated_.reset();
  composer_global_.set_event_is_update(false);
  if (composer_ == nullptr) {
    const auto lang = texts::language_of(env_.language ? env_.language() : 0);
    if (env_.toast) env_.toast(invitation_sent_notice(lang, *sent, guests, update));
  } else {
    composer_->close_sent();
    // The send line of the main window, as for a plain message: the Sent
    // copy that could not be kept is said instead of the count of guests.
    if (const auto kind = sent_copy_notice_kind(*sent); kind != ui::ComposerNoticeKind::None)
      composer_->show_send_notice(kind, {}, kSentCopyNoticeMs);
    else
      composer_->show_send_notice(update ? kUpdateSentNotice : kInvitationSentNotice, {}, kInvitationSentNoticeMs,
                                  guests);
  }
  if (sent_hook_) sent_hook_();
}

}  // namespace kelv::app::invitations
