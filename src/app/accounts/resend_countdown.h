// The seconds before the maker-account form may ask for another
// verification code, counted down once a second on the user-interface
// thread into the form's global.
#pragma once

#include <cstdint>

namespace kelv::app::ui {
class AccountSessionGlobal;
}

namespace kelv::app::accounts {

// Sets the seconds left (0 when negative) and counts them down one a
// second; a new start replaces the running count, so there is never more
// than one. Called with 60 after a code was sent, with the wait the service
// asked for when it refused a new code, and with 0 when the form resets.
// The count stops by itself with the global.
void start_code_resend_countdown(ui::AccountSessionGlobal& global, int seconds);

}  // namespace kelv::app::accounts
