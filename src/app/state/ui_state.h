// The user-interface thread's record of the main window's state: what the
// start-up, launch actions and toasts read and write. Reached only through
// `ui_state()`, one borrow at a time.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/runtime/ui_cell.h"
#include "core/records/mail.h"

namespace kelv::app::state {

struct AccountEntry {
  std::string account_id;
  std::string address;
  // Receives by POP3: its only copy of a message is on this device.
  bool pop3 = false;
};

struct UiState {
  std::vector<AccountEntry> accounts;
  std::optional<std::size_t> selected_account;
  // Account id to the unread count of its inbox.
  std::map<std::string, std::uint32_t, std::less<>> inbox_unread;
  // Account id to its selectable folders, in sidebar order.
  std::map<std::string, std::vector<core::records::Folder>, std::less<>> folders_by_account;
  std::uint64_t toast_generation = 0;
  // What the toast's undo action would run; its shape belongs to the
  // action that offered it.
  std::optional<std::any> pending_undo;
};

inline runtime::UiCell<UiState>& ui_state() { return runtime::thread_record<UiState>(); }

// The selected account entry, when there is one.
inline std::optional<AccountEntry> open_message_key() {
  auto s = ui_state().borrow();
  const auto& selected = s->selected_account;
  if (!selected || *selected >= s->accounts.size()) return std::nullopt;
  return s->accounts[*selected];
}

}  // namespace kelv::app::state
