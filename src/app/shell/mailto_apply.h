// A `mailto:` link applied to a new draft of the selected account: unless a
// draft is already open, the composer opens with the link's recipients and
// subject and the cursor at the start of the body.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/launch.h"

namespace kelv::app::shell {

class MainWindow;

// What the link and the notification-area menu need of the composer; the
// composer fills these in the holder the program hands it.
struct DraftHooks {
  // Focuses a draft already open and says whether there was one.
  std::function<bool()> focus_open_draft;
  // Opens the composer on a new draft of the account with these fields.
  std::function<void(const std::string& account_id, const std::string& address, const std::vector<std::string>& to,
                     const std::string& subject)>
      open_new_draft;
};

// Applies the link through `drafts`; false when it was not (a draft already
// open, no selected account, or no composer).
bool apply_mailto(const startup::MailtoLaunch& link, const DraftHooks& drafts);

// Makes apply_mailto, through `drafts` (filled once the composer exists),
// the handler of the links the drain hands on: `window`'s
// `callbacks().mailto_link`.
void install_mailto_application(MainWindow& window, std::shared_ptr<const DraftHooks> drafts);

}  // namespace kelv::app::shell
