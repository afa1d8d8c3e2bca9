// The draft's recipients: the To, Cc and Bcc fields and their chips, the
// contact suggestions and their generations, a typed text committed as
// recipients, and the user's mailing lists as the To field's recipient
// (the newsletter mode, its sending-domain check and its card). It owns
// the suggestions, the mailing-list state and the hook that opens a list's
// page; the draft's recipients are the shared state's. It calls the draft
// piece (the autosave) and the sending (whether Send is offered, the
// encryption plan of the new recipients).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/composer/composer_state.h"
#include "app/composer/newsletter_lists.h"

namespace kelv::app::ui {
class RowModelBase;
}  // namespace kelv::app::ui

namespace kelv::app::composer {

class DraftHandlers;
class SendHandlers;

class RecipientHandlers {
 public:
  RecipientHandlers(ComposerState& state, DraftHandlers& draft, SendHandlers& sending)
      : s_(state), draft_(draft), sending_(sending) {}
  RecipientHandlers(const RecipientHandlers&) = delete;
  RecipientHandlers& operator=(const RecipientHandlers&) = delete;

  // The recipient fields' callbacks of the global.
  void install_callbacks();

  // Opens the page of one of the user's mailing lists (its id as the lists
  // service gives it): the list chip of the To field, edited, asks for it.
  using OpenListHook = std::function<void(const std::string& list_id)>;
  void set_open_list_hook(OpenListHook hook) { open_list_hook_ = std::move(hook); }
  bool open_list_hook_installed() const { return static_cast<bool>(open_list_hook_); }
  // A chip of a recipient field edited (clicked): an address goes back into
  // the field's input, the list chip opens the list's page. `index` is the
  // chip's position in the row.
  void recipient_chip_edited(int field, int index);

  // A field shows a chip for each of its first kShownChips recipients and,
  // when it has more, one more chip that counts the others ("+99950
  // others"): a reply to all of a mail to a hundred thousand made a chip
  // for each and held the window. That chip stands for the first of the
  // others: removing or editing it acts on that one, as on the next chip.
  static constexpr std::size_t kShownChips = 50;

  const NewsletterComposeState& newsletter() const { return lists_; }
  // The mailing-list mode left, as a new full composer starts.
  void forget_list() { lists_.reset_newsletter_compose(); }
  // A new draft: no suggestion shown, and one still on its way is for
  // another draft.
  void forget_suggestions();
  bool has_suggestions() const;
  void dismiss_suggestions();

  void refresh_chips(int field);
  void set_suggestions(int field, std::vector<Suggestion> rows);
  // The note over the To field while a reply goes to a redirected address.
  void update_reply_notice();
  // Mailing lists as the draft's recipient.
  void load_mailing_lists();
  void start_domain_check();
  void refresh_newsletter();

 private:
  void recipient_text_edited(int field, const std::string& text);
  void recipient_text_accepted(int field, const std::string& text);
  void suggestion_chosen(int field, int index);
  // `index` is the recipient's position in the draft's field.
  void recipient_removed(int field, int index);
  // The position in the draft's field of the recipient a chip stands for;
  // the field's size for the list chip after them.
  int entry_of_chip(int field, int chip) const;
  void commit_recipients(int field, const std::vector<std::string>& texts, const std::string& remainder);
  void after_recipients_changed(int field);
  void request_suggestions(int field, std::string text);
  // The mailing lists offered in a field for a typed text: up to three in
  // the To field, none in the others.
  std::vector<Suggestion> list_suggestions(int field, std::string_view query) const;
  // Enter in a field: the first contact found that is not in the field yet
  // (for a typed address only that address's own contact), else the text
  // as typed, becomes the field's next recipient; dropped when the field's
  // text changed meanwhile.
  void complete_recipient_completion(int field, const std::string& trimmed,
                                     const std::vector<std::string>& existing,
                                     const std::optional<std::string>& typed_address,
                                     const core::Result<std::vector<core::storage::Contact>>& found);
  // Contacts found for the search `generation` of `field`: dropped when the
  // field was searched again since.
  void complete_recipient_suggestions(int field, std::uint64_t generation, const std::string& query,
                                      const core::Result<std::vector<core::storage::Contact>>& found);
  void set_field_text(int field, const std::string& text);
  void select_list_recipient(MailingListEntry list);
  void drop_list();
  // The card's other-recipients note alone (while typing).
  void update_newsletter_recipients();

  ComposerState& s_;
  DraftHandlers& draft_;
  SendHandlers& sending_;
  std::array<std::vector<Suggestion>, 3> suggestions_;
  // To, Cc and Bcc suggestions.
  std::array<std::uint64_t, 3> chip_generations_{};
  NewsletterComposeState lists_;
  ui::RowModelBase* domain_rows_ = nullptr;
  OpenListHook open_list_hook_;
};

}  // namespace kelv::app::composer
