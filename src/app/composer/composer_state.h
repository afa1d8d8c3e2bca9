// What the composer's pieces share: the `Composer` global they write, the
// environment the program gave, the open draft (held once, here), the
// generations of the focus requests and of the notice line, and the flag
// that tells a late result its handlers are gone. It owns no piece and
// calls none; each piece is handed it by reference and keeps no view or
// pointer into its draft, which is replaced as drafts open and close.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/composer/compose_draft.h"
#include "app/composer/composer_core.h"
#include "app/composer/reply_text.h"
#include "app/runtime/ui_post.h"
#include "app/ui/enums.h"
#include "core/records/message.h"
#include "shim/runtime.h"

namespace kelv::app::ui {
class Composer;
}  // namespace kelv::app::ui

namespace kelv::app::composer {

struct Identity {
  std::string account_id;
  std::string address;
  bool operator==(const Identity&) const = default;
};

struct ShownMessage {
  std::string account_id;
  // The address of the identity that received it.
  std::string own_address;
  core::records::MailDetail message;
  // The message's text as a reply quotes it, when the reader already took
  // it; empty to take it from the message.
  std::string quote_text = {};
};

// Where the message open in the reader lies, whether or not its body has
// arrived yet.
struct OpenMessage {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
};

struct ComposerEnvironment {
  ComposerCore core;
  // The sending identities, the current one first when it is known.
  std::function<std::vector<Identity>()> identities;
  // The selected account's identity; none while no account is selected.
  std::function<std::optional<Identity>()> current_identity;
  // Opens the file chooser titled `title` without blocking this thread;
  // `chosen` gets the paths on this thread once the user picked them.
  std::function<void(const std::string& title, std::function<void(std::vector<std::string>)> chosen)> choose_files;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // The message the reader shows, with the account it belongs to.
  std::function<std::optional<ShownMessage>()> shown_message;
  // The message open in the reader, also while its body is still loading:
  // a reply or a forward asked meanwhile fetches it.
  std::function<std::optional<OpenMessage>()> open_message;
  // Whether replies go above the quote (the reply-position preference;
  // above when not set).
  std::function<bool()> reply_above_quote;
  // Hands the keyboard back to the main window's view (after a message is
  // queued and the composer closed).
  std::function<void()> focus_main_view;
  // With no address to write from, opens the account setup instead of a
  // composer (its heading says what is missing and its page adds one);
  // false when the window has an address or is not ready for the setup.
  std::function<bool()> open_setup_without_address;
  // The labels of a forwarded message's header block and the name given to
  // a sender without one, as the window words them now; the text tables in
  // the composer's language when not given.
  std::function<ForwardLabels()> forward_labels;
  std::function<std::string()> sender_fallback_label;
};

// One contact suggestion of a recipient field.
struct Suggestion {
  std::string address;
  std::optional<std::string> name;
  // A mailing list's active subscribers.
  std::int64_t subscribers = 0;
  // The contact came from the user's phone.
  bool phone = false;
  bool operator==(const Suggestion&) const = default;
};

// Confirmation kinds shown over the composer.
inline constexpr int kConfirmDiscard = 1;
inline constexpr int kConfirmUnencrypted = 2;
inline constexpr int kConfirmNewsletterDomain = 3;

class ComposerState {
 public:
  ComposerState(ui::Composer& view, ComposerEnvironment env) : view(view), env(std::move(env)) {}
  ~ComposerState() { *alive = false; }
  ComposerState(const ComposerState&) = delete;
  ComposerState& operator=(const ComposerState&) = delete;

  // 0 French, 1 English, 2 German.
  std::uint8_t lang() const;
  // The text still typed in a recipient field (0 To, 1 Cc, 2 Bcc).
  std::string read_composer_field_text(int field) const;
  // The field's recipients: its chips, then the text still typed there.
  std::vector<std::string> field_recipients(int field) const;
  // `offset` counts bytes of the UTF-8 text, as the drafts are kept.
  void request_focus(ui::FocusTarget kind, int offset);
  void show_notice(ui::ComposerNoticeKind kind, const std::string& text, int duration_ms, bool cancellable = false,
                   int count = 0);
  void hide_transient_notice();
  // The end of the notice shown under `generation`.
  void composer_notice_expiry(std::uint64_t generation);
  // The reply in place redraws itself from the draft, when it exists.
  void inline_changed() const {
    if (inline_view_changed) inline_view_changed();
  }

  // Runs `work` (an awaitable maker) on the core runtime and `apply` with
  // its result on this thread, while the composer's handlers exist.
  template <class Work, class Apply>
  void run_core(Work work, Apply apply) {
    shim::spawn_detached([alive = alive, work = std::move(work), apply = std::move(apply)]() mutable
                             -> boost::asio::awaitable<void> {
      auto result = co_await work();
      runtime::post_to_ui([alive, apply = std::move(apply), result = std::move(result)]() mutable {
        if (*alive) apply(std::move(result));
      });
    });
  }

  ui::Composer& view;
  ComposerEnvironment env;
  std::optional<ComposeDraft> draft;
  // Bumped by each focus request; a later one supersedes it.
  std::uint64_t focus_request = 0;
  std::uint64_t notice_generation = 0;
  // Which reply drafts saved in this run were last edited in the composer
  // window, by account id and draft key: taken up again, they open there.
  // The stored draft holds what was written, not where; a draft saved by
  // an earlier run opens under its message when the reply box can show it.
  std::set<std::pair<std::string, std::string>, std::less<>> full_window_drafts;
  void note_draft_window(const ComposeDraft& saved);
  bool last_edited_in_full_window(const std::string& account_id, const std::string& key) const {
    return full_window_drafts.contains(std::pair{account_id, key});
  }
  // The reply in place redraws its recipients line from the draft's To
  // list and its quick replies; set while that layer exists.
  std::function<void()> inline_view_changed;
  // Results posted after the handlers are gone find the flag cleared.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace kelv::app::composer
