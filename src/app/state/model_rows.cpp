// The core's headers use names that Qt defines as macros: they go first.
#include "app/helpers/orderings.h"
#include "app/state/model_rows.h"

#include <QString>

#include <string_view>

#include "app/helpers/list_filters.h"
#include "app/helpers/names.h"
#include "app/common/folder_rows.h"
#include "app/ui/qt_text.h"

namespace kelv::app::state {

namespace {

using core::records::Folder;
using core::records::FolderRole;

// Position of the mode in the order SSL, STARTTLS, none; the return after the switch catches a
// value outside the enum and gives 0.
int security_index(core::records::Security s) {
  switch (s) {
    case core::records::Security::Ssl: return 0;
    case core::records::Security::Starttls: return 1;
    case core::records::Security::None: return 2;
  }
  return 0;
}

}  // namespace

// OAuth is tested before the protocol, so a POP3 account that signs in with OAuth gives 1 or 2 and
// never 3; 0 is left for the other methods over a protocol that is not POP3.
int sign_in_kind(const core::records::Account& account) {
  using core::records::AuthMethod;
  if (account.authMethod == AuthMethod::Oauth) return account.provider == "microsoft" ? 2 : 1;
  return account.protocol == core::records::IncomingProtocol::Pop3 ? 3 : 0;
}

std::vector<ui::AccountRow> build_account_rows(const std::vector<core::records::Account>& accounts,
                                         const UnreadByAccount& unread) {
  std::vector<ui::AccountRow> rows;
  rows.reserve(accounts.size());
  for (const auto& a : accounts) {
    ui::AccountRow row;
    row.id = q(a.id);
    row.email = q(a.email);
    row.display_name = a.displayName ? q(*a.displayName) : QString();
    // The label is the address even when a display name exists.
    row.label = row.email;
    std::optional<std::string_view> name;
    // The view points into the account's own string, which outlives this pass.
    if (a.displayName) name = *a.displayName;
    row.initials = q(helpers::avatar_initials(name, std::string_view(a.email)));
    std::optional<std::string_view> color;
    if (a.color) color = *a.color;
    const helpers::Rgba c = helpers::label_color(color, a.email);
    row.color = QColor(c.red, c.green, c.blue, c.alpha);
    // An account missing from the map keeps the row's default. The count is capped before the cast
    // because an int cannot hold more: 3000000000 becomes 2147483647.
    if (auto it = unread.find(a.id); it != unread.end()) row.unread = static_cast<int>(std::min<std::uint32_t>(it->second, INT32_MAX));
    row.sign_in_kind = sign_in_kind(a);
    row.incoming_host = q(a.imapHost);
    row.incoming_port = QString::number(a.imapPort);
    row.outgoing_host = q(a.smtpHost);
    row.outgoing_port = QString::number(a.smtpPort);
    row.incoming_security = security_index(a.imapSecurity);
    row.outgoing_security = security_index(a.smtpSecurity);
    row.allow_invalid_certs = a.allowInvalidCerts;
    row.pop3_leave_on_server = a.pop3.leaveOnServer;
    // No limit set becomes 0, so the row cannot tell it from a stored 0.
    row.pop3_delete_after_days = static_cast<int>(std::min<std::uint32_t>(a.pop3.deleteAfterDays.value_or(0), INT32_MAX));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first folder with the inbox role counts; 0 can mean no unread mail or no inbox in the list.
std::uint32_t inbox_unread(const std::vector<Folder>& folders) {
  for (const auto& f : folders)
    if (f.role == FolderRole::Inbox) return f.unread;
  return 0;
}

// Works on its own copy, so a caller that passes an lvalue keeps its list as it was.
std::vector<Folder> sidebar_folders(std::vector<Folder> folders) {
  helpers::keep_selectable_folders(folders);
  helpers::order_sidebar_folders(folders);
  return folders;
}

// One row comes out per entry of build_folder_rows, in its order.
std::vector<ui::FolderRow> folder_rows(const std::vector<Folder>& folders) {
  // Depth and label by the sidebar's own rule (build_folder_rows).
  std::vector<ui::FolderRow> rows;
  rows.reserve(folders.size());
  for (const auto& e : common::build_folder_rows(folders)) {
    ui::FolderRow row;
    row.label = q(e.label);
    row.kind = q(e.role);
    row.display_name = q(e.name);
    row.depth = e.depth;
    row.unread = e.count;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kelv::app::state
