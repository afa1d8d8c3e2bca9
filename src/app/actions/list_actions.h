// The user-interface side of acting on listed messages: the selection
// bar's and the row menu's actions on the rows they target, the read,
// archive and trash of the open message with the undo its toast offers,
// and the toasts that report each outcome. Every action changes the list
// at once; the core's work follows in the background, and a failure
// reloads the list so that the true state replaces the optimistic one.
#pragma once

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/actions/action_targets.h"
#include "app/actions/batch_plan.h"
#include "app/actions/batch_tasks.h"
#include "app/actions/pending_replay.h"
#include "app/list/conversations.h"

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::core::storage {
struct ConversationMessage;
}
namespace kelv::app::list {
class ListController;
struct ListEntry;
}  // namespace kelv::app::list

namespace kelv::app::actions {

class ListActions : public std::enable_shared_from_this<ListActions> {
 public:
  // Installs the `MailList` handlers of the selection bar, the row menu
  // and the toast's undo on the window.
  static std::shared_ptr<ListActions> install(shell::MainWindow& window, std::shared_ptr<list::ListController> list);

  // "archive", "spam", "trash", "seen", "mute" or "block" on the targets.
  void apply_list_action(const std::string& action, std::vector<ActionTarget> targets);
  // The batch path of the selection bar and the shortcuts: the action on
  // the shown rows that are checked, in the order shown.
  void apply_action_to_visible_rows(const std::string& action);
  // The messages of the shown rows with these keys, in display order, a
  // conversation row's messages each tied to that row; in a single
  // account's view they are acted on in the shown account, none when no
  // account is shown.
  std::vector<ActionTarget> checked_targets(const std::set<std::string, std::less<>>& row_keys) const;
  // The same for the checked rows.
  std::vector<ActionTarget> checked_targets() const;
  // What the row menu acts on: the checked rows when its row is one of
  // them, else that row alone (with its conversation).
  std::vector<ActionTarget> menu_targets() const;
  // The row menu opens on a row: its targets and the flags its rows show.
  void row_menu_opened(int index);

  // Files the row menu's messages under an inbox category ("primary",
  // "newsletters", "promotions", "notifications"), and with the sender
  // choice every message from their sender.
  void move_to_category(const std::string& id);
  // Takes the list's offer after such a filing of one sender's messages:
  // every message from that sender goes to the same category.
  void apply_sender_rule();

  // The open message (with its conversation in the conversation view).
  void archive_open_message();
  void trash_open_message();
  // Moves the open message to a folder of its account, the toast naming
  // it (`role` its role word, "other" for a plain folder) with an undo.
  void move_open_to_folder(std::string folder, std::string role, std::string shown_name);
  // The list menu's folder page: the menu's messages go to that row's
  // folder, with an undo when they come from one folder.
  void move_menu_targets_to(int index);
  void toggle_open_read();
  // Stars the open message's row messages (its conversation in the
  // conversation view), or takes the star off them all when one at least
  // has it.
  void toggle_open_star();
  // How the reader learns of a star set here on the messages it shows
  // (account, folder, UID); set by the reader's owner.
  using StarShown = std::function<void(const std::vector<ActionTarget>& targets, bool flagged)>;
  void set_star_shown(StarShown hook) { star_shown_ = std::move(hook); }
  // The same for a read mark set here.
  using SeenShown = std::function<void(const std::vector<ActionTarget>& targets, bool seen)>;
  void set_seen_shown(SeenShown hook) { seen_shown_ = std::move(hook); }
  // A key no text field took: the checked rows' or the open message's
  // action, or the next or previous row; whether it was used.
  bool main_window_key_pressed(const std::string& text, int key, int modifiers);

  // Puts back what the last move of the open message took away.
  bool undo_last_move();

  // The messages an action on the open message covers: its row's messages
  // in the open message's folder (its conversation there). When the list
  // holds no row of it (a filter or a reload shown since it opened), the
  // message the reader shows, alone: never the rest of its conversation.
  std::vector<ActionTarget> reader_action_targets() const;
  // The message the reader shows, with its star: what the actions on the
  // open message reach when the list has no row of it. Set by the reader's
  // owner; none while the reader shows nothing.
  struct ShownMessage {
    ActionTarget target;
    bool flagged = false;
  };
  using ShownMessageHook = std::function<std::optional<ShownMessage>()>;
  void set_shown_message(ShownMessageHook hook) { shown_message_ = std::move(hook); }
  // Moves them, or other targets, where the destination says, with the
  // toast of `kind`; the rows leave the list at once.
  void move_to(std::vector<ActionTarget> targets, MoveDestination destination, std::string kind);
  // Takes rows off the list (closing the open message among them).
  void take_off(const std::vector<ActionTarget>& targets) { take_off_list(targets); }
  // How a permanent deletion asks the user first (kind 0, `count`
  // messages, 0 for the open message); set by the confirmation's owner.
  using Confirm = std::function<void(int kind, std::string target, int count, std::function<void()> accepted)>;
  void set_confirm(Confirm confirm) { confirm_ = std::move(confirm); }
  // The Message-ID of the open message's loaded body, when it is loaded
  // for that folder and UID; it stands in for a list row that has none.
  using OpenDetailId = std::function<std::optional<std::string>(const std::string& folder, std::uint32_t uid)>;
  void set_open_detail_id(OpenDetailId id) { open_detail_id_ = std::move(id); }
  // Deletes the targets for good (after the user agreed); with `expand`
  // the rest of their conversation in that folder too. `open_message`: the
  // open message's deletion, whose refusal names the server's answer.
  void destroy(std::vector<ActionTarget> targets, bool expand = false, bool open_message = false);
  // The targets the trash cannot take: already in it, of an account
  // without one, or of a POP3 account.
  std::vector<ActionTarget> permanent_targets(const std::vector<ActionTarget>& targets) const;

  // Outcomes posted back from the background.
  void apply_batch_result(BatchResult result);
  // `name_refusal`: a refusal of the server is toasted with its answer (a
  // mark of the open message) rather than as a count of failures.
  void apply_seen_result(std::vector<ActionTarget> targets, std::set<std::string, std::less<>> keys, int total,
                           SeenOutcome outcome, bool seen, bool name_refusal = false);
  // The preference record after a mute or unmute was stored, or why not.
  void receive_muted(core::Result<nlohmann::json> saved);
  // The open message's star could not be changed on the server: the rows
  // and the reader show each message's star from before (`previous`, by
  // row key) again.
  void complete_flag_action(const std::vector<ActionTarget>& targets,
                            const std::map<std::string, bool, std::less<>>& previous, const SeenOutcome& outcome);
  // Puts back each target's mark from before (`previous` of the target)
  // through `set`, and tells `shown` (the reader's hook) of each group.
  template <class Previous, class Set, class Shown>
  void restore_marks(const std::vector<ActionTarget>& targets, Previous previous, Set set, const Shown& shown);
  void apply_block_result(std::vector<std::string> addresses, core::Result<std::optional<std::uint64_t>> outcome);
  // The folder a toast names: its role word and the name shown.
  struct ToastFolder {
    std::string role;
    std::string shown;
  };
  // The open message's deletion for good, done or refused.
  void receive_open_destroy(BatchResult result);
  void receive_open_move(std::string account, std::string source, std::string destination,
                         std::vector<std::string> message_ids, BatchResult result, ToastFolder named = {});
  // The true state replaces an optimistic one: the list (or the search)
  // is read again.
  void reload_after_failure();
  // The messages filed (`changed`) and those that could not be (`failures`)
  // go with the toast; `offer_sender`, the sender of messages filed on
  // their own, is then offered the same filing for all of its mail.
  void complete_category_action(std::vector<ActionTarget> targets, std::string id,
                                std::optional<std::string> sender, std::optional<core::CoreError> failure,
                                int changed = 0, int failures = 0, std::string offer_sender = {});
  void receive_undo(const std::string& account, const UndoOutcome& outcome);
  // The server refused the open message's read mark or star: the toast
  // names its answer.
  void refused_mark(const core::CoreError& error);

 private:
  // The last messages filed on their own, the category and their sender,
  // while the list offers the same for all of the sender's mail.
  struct SenderRule {
    std::vector<ActionTarget> targets;
    std::string category;
    std::string sender;
  };
  ListActions(shell::MainWindow& window, std::shared_ptr<list::ListController> list);
  // Files the messages (with `sender`, every message from that sender)
  // under the category; `offer_sender`, when not empty, is offered a rule
  // of its own once the messages are filed.
  void file_under_category(std::vector<ActionTarget> targets, const std::string& id,
                           std::optional<std::string> sender, std::string offer_sender);
  void offer_sender_rule(SenderRule rule);
  void show(const ToastChoice& toast, const std::string& target = {});
  void move_rows_to(std::vector<ActionTarget> targets, MoveDestination destination, std::string kind);
  // The rows leave the list at once; when the open message is among them,
  // the row the "afterRemove" preference names opens instead.
  void take_off_list(const std::vector<ActionTarget>& targets);
  void publish_menu_flags(const std::vector<ActionTarget>& targets);
  void move_open(MoveDestination destination, std::string kind, ToastFolder named = {});
  // Moves messages of one folder of one account, the toast offering to put
  // them back.
  // `expand`: the rest of the conversation in that folder goes too.
  void undoable_move(std::vector<ActionTarget> targets, MoveDestination destination, std::string kind,
                     ToastFolder named, bool expand = false);
  // Whether an action on the open message covers its conversation.
  bool shows_conversations() const;
  // The reader's message as the one target of an action on the open
  // message, when the list holds no row of it: its conversation is left
  // out, and a Message-ID its loaded body has stands in for a missing one.
  std::optional<ShownMessage> unlisted_open_message() const;
  FolderSnapshot snapshot(const std::vector<ActionTarget>& targets) const;

  shell::MainWindow* window_;
  std::shared_ptr<list::ListController> list_;
  Confirm confirm_;
  OpenDetailId open_detail_id_;
  ShownMessageHook shown_message_;
  StarShown star_shown_;
  SeenShown seen_shown_;
  // What carries out the actions kept for a server out of reach.
  std::shared_ptr<PendingReplay> replay_;
  bool mute_in_flight_ = false;
  std::optional<SenderRule> sender_rule_;
};

}  // namespace kelv::app::actions
