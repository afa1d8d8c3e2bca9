// Whether new mail is shown on the desktop, and the notices shown: nothing
// for an address whose notifications are off or while the main window has
// the focus; otherwise one notice per conversation (IMAP) or one count
// (POP3), handed to the desktop notifier the application layer registered.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/mail/mime/notice_selection.h"
#include "core/mail/mime/notices.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "shim/type_name.h"

namespace kelv::core::sync {

// The desktop's notification service. show() must not wait for the user.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  virtual void show(const mail::mime::MailNotice& notice) = 0;
};

// Registered once with the application handle (manage) by the application
// layer; without it notices are dropped.
struct DesktopNotifierCell {
  std::shared_ptr<DesktopNotifier> notifier;
};

void show_desktop_notification(const shim::AppHandle& handle, const mail::mime::MailNotice& notice);

// Preference readers; unreadable preferences count as absent.
// "notifyOff" holds the address (trimmed, lower-cased) as an exact string.
bool is_notify_off(storage::CacheDb& db, std::string_view address);
// "mutedArchive" is the boolean true.
bool muted_archive_enabled(storage::CacheDb& db);
// The strings of "mutedThreads".
mail::mime::ConversationIds muted_thread_ids(storage::CacheDb& db);

// The notices for new INBOX rows: unread ordinary mail outside muted
// conversations, grouped by conversation.
std::vector<mail::mime::MailNotice> new_mail_notices(const records::Account& account,
                                                     const std::vector<records::MailListItem>& rows,
                                                     const mail::mime::ConversationIds& muted);

void notify_new_unread(const shim::AppHandle& handle, const records::Account& account,
                       const std::vector<records::MailListItem>& rows);
void notify_new_pop3_mail(const shim::AppHandle& handle, const records::Account& account, std::uint64_t count);

}  // namespace kelv::core::sync

KELV_REGISTRY_NAME(kelv::core::sync::DesktopNotifierCell, "kelvaran_core::sync::DesktopNotifierCell");
