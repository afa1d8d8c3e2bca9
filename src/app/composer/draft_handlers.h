// The open draft's life in the composer: opening one (new, resumed, handed
// over), its view published to the `Composer` global and read back, its
// sending identity, signature and delivery-report offer, the quote and the
// forward block, closing and discarding it, the autosave and the saves the
// user asks for, and the remembered composer size. It owns the save and
// size generations; the draft itself is the shared state's. It calls the
// recipients (chips, suggestions, the mailing-list mode), the attachments
// (their chips) and the sending (its state, its pending request).
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

#include "app/composer/composer_state.h"

namespace kelv::app::composer {

class RecipientHandlers;
class AttachmentHandlers;
class SendHandlers;

class DraftHandlers {
 public:
  DraftHandlers(ComposerState& state, RecipientHandlers& recipients, AttachmentHandlers& attachments,
                SendHandlers& sending)
      : s_(state), recipients_(recipients), attachments_(attachments), sending_(sending) {}
  DraftHandlers(const DraftHandlers&) = delete;
  DraftHandlers& operator=(const DraftHandlers&) = delete;

  // The draft's callbacks of the global: its options, quote, forward
  // block, identity, closing, saving and the window's size.
  void install_callbacks();

  // With a draft open, brings the composer forward and answers true.
  bool composer_is_open();
  void open_new_message();
  // focus_kind 0: the To field; 1: the body at `cursor`.
  void open_composer_with_draft(ComposeDraft draft, int focus_kind, int cursor);
  // A stored draft taken up again.
  void resume_saved_draft(const Identity& identity, const core::records::ReplyDraft& saved);
  // The account's default signature was saved, changed or removed.
  void default_signature_changed(const std::string& account_id);
  // The stored composer size, applied when both sides are at least 200.
  void restore_composer_size();

  // The view's fields written back into the draft.
  void sync_from_view();
  // The whole composer view from a copy of the open draft: identities,
  // fields, chips, attachments, signature, forward card, reply notice, event
  // form reset, notices and sending state; for a full composer also the
  // mailing-list mode left and the lists read again. Nothing without a
  // draft.
  void load_composer_view();
  // The composer view emptied once the draft is gone (sent, discarded,
  // closed), so that nothing of it lingers for the next view to read.
  void clear_composer_view();
  // Asks whether the draft's account can return delivery reports; the
  // answer sets `dsn_available` while the draft keeps that identity.
  void load_dsn_offer();

  void close_requested();
  void discard_open_draft();
  // The address of `account_id` was removed (and has left the identities):
  // no draft goes out from it. The open draft written from it takes the
  // first address left and stays open, a warning above it naming both; a
  // reply written under a message, or any draft when no address is left,
  // closes, the status line saying why. A draft whose send was called off
  // (`called_off`) comes back in the composer the same way when none is
  // open, and is dropped, saying so, when another one is. The copies the
  // draft kept went with the address's store. With no draft of it, the
  // sending addresses offered are published again.
  void sender_removed(const std::string& account_id, std::optional<ComposeDraft> called_off);

  void schedule_draft_autosave();
  // A pending autosave is not made (the draft left, or was just saved).
  void cancel_autosave() { ++autosave_generation_; }
  // Saves the open draft now, as the autosave does once the edits pause.
  // `tell`: the user asked (Ctrl+S), and a short notice says whether the
  // draft was saved.
  void save_open_draft(bool tell = false);
  // Ctrl+S in the composer or the reply under the message: the pending
  // autosave is this save.
  void save_draft_requested();
  void discard_saved_draft_task(std::string account_id, SavedDraftRef ref, bool tell);

 private:
  void escape_pressed();
  void remove_quote();
  void forward_mode_chosen(ui::ForwardMode mode);
  // The sending addresses to choose from, the draft's one selected.
  void publish_identities();
  void switch_sending_identity(int index);
  // The draft leaves the composer, which closes, and the status line says
  // that `address`, the one it was written from, was removed.
  // Drops the open draft and its pending autosave and send, closes the
  // composer and gives the keyboard back to the main view.
  void close_composer();
  void close_for_removed_sender(const std::string& address);
  // `edited`: whether the recipients were edited, read already (`d` may
  // then leave its To list out).
  void publish_draft_view(const ComposeDraft& d, bool present, std::optional<bool> edited = std::nullopt);
  void refresh_forward_card();
  // The event form's state for a draft loaded into the view: no form, no
  // hint, no update, and whether the draft may become an invitation.
  void reset_event_state_for_draft(const ComposeDraft& d, bool present);
  // The draft's account's defaults, looked up in the background: whether
  // its server offers delivery reports, and (not for a reply or forward) its
  // default signature; each applies only while the draft keeps that
  // account and sender.
  void composer_account_defaults_task();
  void load_default_signature();
  // The draft's signature as the composer shows it, and its switch.
  void refresh_signature_view();
  void start_save(const ComposeDraft& draft, bool tell);
  // The end of a save started under `generation` for the draft `message_id`:
  // its notice, unless a later save or another draft owns the notice now.
  // A save the user asked for also says, every time, whether it saved.
  void on_draft_saved(std::uint64_t generation, const std::string& message_id, bool addressed, bool tell,
                      const core::Result<DraftSaveStatus>& saved);
  void complete_draft_save(bool saved);

  ComposerState& s_;
  RecipientHandlers& recipients_;
  AttachmentHandlers& attachments_;
  SendHandlers& sending_;
  std::uint64_t autosave_generation_ = 0;
  std::uint64_t save_generation_ = 0;
  std::uint64_t size_generation_ = 0;
  bool size_restored_ = false;
  // The context of this piece's Qt connections: they end with it.
  QObject slot_context_;
};

}  // namespace kelv::app::composer
