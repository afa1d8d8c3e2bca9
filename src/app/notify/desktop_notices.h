// New-mail notices on the desktop: the core's notifier is the session bus's
// notification service, and a click on a notice brings the main window to
// its message.
#pragma once

// The core's headers use names that Qt defines as macros: they go first.
#include <functional>

#include "core/mail/mime/notices.h"
#include "shim/app_handle.h"
#include "app/startup/notification_target.h"

namespace kelv::app::notify {

// The message a clicked notice points at.
startup::NotificationTarget notice_target(const core::mail::mime::MailNotice& notice);

// Registers the notifier with the handle; `open` runs on the user-interface thread with a clicked notice's
// message. False when one was registered before.
bool install_desktop_notices(const shim::AppHandle& handle,
                             std::function<void(startup::NotificationTarget)> open);

}  // namespace kelv::app::notify
