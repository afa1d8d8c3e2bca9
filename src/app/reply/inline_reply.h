// The reply written in place under the open message, on the user-interface
// thread: opening it (taking up a reply saved earlier to the same message),
// keeping the draft's body as the typed text followed by the quote, the
// reply-all switch, quick replies, moving it into the composer window,
// leaving it with its text kept as the message's reply draft, and deleting
// it. The draft itself is the composer's (ComposerHandlers): sending,
// saving and discarding go through the composer's own paths.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/composer/body_texts.h"
#include "app/composer/composer_handlers.h"
#include "app/reply/remote_drafts.h"
#include "core/records/reply_draft.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Composer;
class Reader;
}

namespace kelv::app::reply {

struct InlineReplyEnvironment {
  composer::ComposerCore core;
  // The message the reader shows, with the account it belongs to.
  std::function<std::optional<composer::ShownMessage>()> shown_message;
  // The same without its bodies and parts: what following the reader
  // several times a second needs (its place, Message-ID and sender). The
  // whole message when not given.
  std::function<std::optional<composer::ShownMessage>()> shown_header;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // The conversation of the message shown, and the account's drafts
  // folders: where drafts saved on other devices are looked for.
  std::function<std::optional<std::string>()> shown_thread;
  std::function<std::set<std::string>(const std::string& account_id)> drafts_folders;
  // The message of the loaded list with this Message-ID (bare) in the
  // account, if the list holds it: the message a draft taken up answers.
  std::function<std::optional<core::records::MailListItem>(const std::string& account_id,
                                                           const std::string& message_id)>
      listed_message;
};

// The reply context of a draft answering a listed message: the recipients
// of a plain reply and of a reply to all (the user's own address left out),
// and that message as the one the draft answers.
void apply_reply_context(composer::ComposeDraft& draft, const core::records::MailListItem& answered);

// The quote kept under the typed text of a reply written in place: the
// generated reply body in its top-posted form (two line feeds, the
// attribution, the quoted lines, a line feed), whichever form it came in.
std::string inline_quote_of(const std::string& reply_body);

using composer::restored_reply_all;

// A reply's text taken up again, closed by `closing` (the quote the reply
// builder ends a reply with): unchanged, its end made exactly `closing`,
// when it already ends with that text (blanks at the end aside); else
// followed by it.
std::string with_closing_text(std::string_view body, std::string_view closing);

// The text the reply box shows of a reply body (the composer's body texts).
using composer::inline_reply_text;

// The line naming who a reply in place goes to: each recipient text
// ("Name <a@b>" or "a@b") by its name when it has one, else by its address,
// joined by ", ".
std::string recipient_names_line(const std::vector<std::string>& recipients);

// The reply's recipients as the box's two lists, one entry per recipient
// text in order: its address, and its name (empty when it has none or the
// name is only the address again, letter case of ASCII aside).
struct ReplyRecipientRows {
  std::vector<std::string> addresses;
  std::vector<std::string> names;
};
ReplyRecipientRows reply_recipient_rows(const std::vector<std::string>& recipients);

// The reply draft saved earlier under `key` (the answered message's
// Message-ID key) in the account: the newest of the account's stored reply
// drafts whose key is exactly `key`. Run on a worker: it waits while the
// database opens. A failed listing finds none.
std::optional<core::records::ReplyDraft> find_inline_reply_draft_task(const shim::AppHandle& handle,
                                                                      const std::string& account_id,
                                                                      const std::string& key);

class InlineReply {
 public:
  // `reader`, when given, shows the reply kept for the message shown.
  InlineReply(ui::Composer& composer, composer::ComposerHandlers& handlers, InlineReplyEnvironment env,
              ui::Reader* reader = nullptr);
  ~InlineReply();
  InlineReply(const InlineReply&) = delete;
  InlineReply& operator=(const InlineReply&) = delete;

  // Installs the callbacks of the reply in place and the quick replies, and
  // starts following the reader's message. Call after the composer's own
  // install: the Escape handler wraps the composer's.
  void install();
  // For the list installed after these handlers.
  void set_listed_message_hook(decltype(InlineReplyEnvironment::listed_message) hook) {
    env_.listed_message = std::move(hook);
  }

  // A reply in place to the message shown ("l", the reply prompt); with a
  // draft already open, that draft takes the focus instead.
  void inline_reply_key();
  void open_inline(const composer::ShownMessage& shown);
  // Follows the reader: the prompt's name, whether the reply area shows, and
  // the reply in place left (its text kept) once another message is shown.
  void sync_composer_with_open_message();
  // The quick-reply model and whether it shows.
  void refresh_quick_reply_list();
  // The stored quick replies, read once the database is open (the
  // following ticks ask until it is).
  void load_stored_quick_replies();

  bool inline_mode() const;
  // With the reply in place shown, its editor takes the focus (true).
  bool inline_reply_focus();

  // The reader's quick replies menu: filled for the message shown just
  // before it opens; a text chosen there goes into the reply to that
  // message, opened in place when none is.
  void refresh_quick_reply_bar();
  void use_quick_reply(int index);

 private:
  void edited(const std::string& text);
  void apply_inline_reply_text(const std::string& text);
  void rebuild_draft_body();
  void refresh_inline_reply_view();
  void toggle_reply_all();
  void expand_inline_reply();
  // Leaves the reply in place, its text kept as the message's reply draft
  // and, with `offer_here`, offered under the message again.
  void close_inline_reply(bool offer_here = true);
  void delete_draft();
  void escape();
  void insert_quick_reply(int index);
  void apply_pending_quick_reply();
  void focus_editor();
  // Whether a reply to `shown` is in progress (the draft being written
  // answers it, or a reply kept for it waits), published for the reader's
  // bar.
  void refresh_reply_in_progress(const std::optional<composer::ShownMessage>& shown);
  // `d` becomes the reply written in place under `shown`, its editor
  // holding `typed`.
  void show_in_place(composer::ComposeDraft d, const composer::ShownMessage& shown);
  std::optional<composer::ShownMessage> shown_header() const;
  void lookup_reply_draft(const std::optional<composer::ShownMessage>& shown);
  // The lookup's answer (the kept reply's text, if any): shown while no
  // later change overtook it and no reply is being written in place.
  void on_reply_draft_text(std::uint64_t generation, std::optional<std::string> text);
  void show_kept_reply(const std::string& body);
  void discard_reply_draft();
  void load_conversation_drafts(const std::optional<composer::ShownMessage>& shown);
  // The conversation's drafts of other devices, kept while the reader
  // shows the conversation it was started for.
  void on_reply_drafts_loaded(std::uint64_t generation, std::vector<RemoteDraft> drafts);
  // Keeps the drafts offered and shows their previews, in their order.
  void store_reply_drafts(std::vector<RemoteDraft> drafts);
  void resume_remote_draft(int index);
  // The reader's edit button: the open message, a draft of the account's
  // drafts folder, becomes the composer's draft.
  void resume_open_draft();
  // The open message (one the user sent) continued as a new draft: its
  // stored draft when this device kept one under its Message-ID, else its
  // recipients, subject, text and references.
  void edit_open_message_as_draft();
  // Opens the draft message `draft` in the composer, checked against the
  // server's copy; `remote` for one saved on another device, which leaves
  // that list once it is taken up whole.
  void resume_draft_message(const std::string& account, const std::string& from, const RemoteDraft& draft, bool remote);
  void schedule_sync();
  int lang() const;

  ui::Composer& composer_;
  ui::Reader* reader_;
  composer::ComposerHandlers& handlers_;
  InlineReplyEnvironment env_;
  // The message the open reply answers: account, folder and UID.
  std::optional<std::tuple<std::string, std::string, std::uint32_t>> replied_;
  // The shown message whose kept reply the reader offers (account, NUL,
  // Message-ID key), and the lookup answers still awaited.
  std::string kept_key_;
  std::uint64_t kept_generation_ = 0;
  // The drafts of the shown conversation saved on other devices, in the
  // account they belong to.
  std::vector<RemoteDraft> remote_drafts_;
  std::string remote_account_;
  std::uint64_t remote_generation_ = 0;
  // A quick reply chosen before the reply it goes into was open.
  struct PendingQuickReply {
    int index = 0;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<PendingQuickReply> pending_quick_reply_;
  bool quick_replies_loaded_ = false;
  bool quick_replies_loading_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The context of the connections to the Composer global, which outlives
  // this reply: gone with it, it takes the connections along.
  QObject connections_;
};

}  // namespace kelv::app::reply
