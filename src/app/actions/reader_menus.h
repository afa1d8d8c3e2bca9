// The reader's More menu and what answers it: the rows offered for the
// open message (filled just before the menu opens), each row's action,
// the folder page, the printable page, the expired-offer buttons, and the
// main window's confirmation before an action that cannot be undone.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/actions/batch_plan.h"

namespace kelv::app::shell {
class MainWindow;
}
namespace kelv::app::list {
class ListController;
}
namespace kelv::app::reader {
class ReaderHandlers;
}
namespace kelv::core::records {
struct MailDetail;
}

namespace kelv::app::actions {

class ListActions;

// The label of the reply-to-the-list row for a message: the list's name,
// else its posting address; empty (no row) when the list gives no posting
// address that is not blank.
std::string reply_list_label(const core::records::MailDetail& message);

struct ReaderMenusEnv {
  // Writes the printable page into a new private directory and opens it
  // outside the program; its path, or the error's text. Unset: the
  // desktop's opener on a copy under the system's temporary directory.
  std::function<std::expected<std::string, std::string>(std::string page)> open_page;
};

class ReaderMenus : public std::enable_shared_from_this<ReaderMenus> {
 public:
  // Installs the `Reader` handlers of the More menu and the expired-offer
  // row, the window's confirmation handlers and its dialog, and the
  // confirmation the reader and the list actions ask for; and joins the
  // read marks and stars of the reader's cards and the list's rows, both
  // ways.
  static std::shared_ptr<ReaderMenus> install(shell::MainWindow& window, std::shared_ptr<list::ListController> list,
                                              std::shared_ptr<ListActions> actions, reader::ReaderHandlers* reader,
                                              ReaderMenusEnv env = {});

  // Fills the menu's flags, the list label and the folder page.
  void prepare();
  // "spam", "not-spam", "move", "similar", "mute", "reply-list", "block",
  // "print"; anything else is logged.
  void reading_menu_action(const std::string& id);
  void move_open_message(int index);
  // "archive", "trash" or "star" of the open message.
  void expired_offer_gesture(const std::string& action);
  void print();

  // Opens the dialog: 1 block `target`, 2 delete one copy, 0 delete for
  // good (`count` messages, 0 the open message); `accepted` runs on a yes.
  void ask_reader_confirmation(int kind, std::string target, int count, std::function<void()> accepted);
  // Runs the action waiting for the yes; false when none was.
  bool confirm_reader_action();
  void confirm_cancelled();

 private:
  ReaderMenus(shell::MainWindow& window, std::shared_ptr<list::ListController> list,
              std::shared_ptr<ListActions> actions, reader::ReaderHandlers* reader, ReaderMenusEnv env);
  std::vector<ActionTarget> reader_action_targets() const;
  void close_dialog();

  shell::MainWindow* window_;
  std::shared_ptr<list::ListController> list_;
  std::shared_ptr<ListActions> actions_;
  reader::ReaderHandlers* reader_;
  ReaderMenusEnv env_;
  std::function<void()> pending_;
};

}  // namespace kelv::app::actions
