// A `mailto:` link applied to a new draft of the selected account: unless a
// draft is already open, the composer opens with the link's recipients and
// subject and the cursor at the start of the body.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/startup/launch.h"

namespace kelv::app::shell {

// What the link needs of the composer; the composer installs these.
struct DraftHooks {
  // Focuses a draft already open and says whether there was one.
  std::function<bool()> focus_open_draft;
  // Opens the composer on a new draft of the account with these fields.
  std::function<void(const std::string& account_id, const std::string& address, const std::vector<std::string>& to,
                     const std::string& subject)>
      open_new_draft;
};
DraftHooks& draft_hooks();

// Applies the link; false when it was not (a draft already open, no
// selected account, or no composer).
bool apply_mailto(const startup::MailtoLaunch& link);

// Makes apply_mailto the handler of the links the drain hands on.
void install_mailto_application();

}  // namespace kelv::app::shell
