// The banner offering the maker's package repository on the `AptSource`
// global: offered at start when the program came from a Debian package
// without the repository and the user never declined; one addition at a
// time; its outcome; later and never again.
#pragma once

#include <functional>
#include <string>

namespace kelv::app::shell {

class MainWindow;

struct AptStatus {
  bool offer_applicable = false;
  bool repository_listed = false;
  bool offer_refused = false;
};

struct AptAddResult {
  enum class Outcome { Added, Cancelled, Failed } outcome = Outcome::Failed;
  std::string suite;  // Added: the suite, or empty
  std::string error;  // Failed: the message
};

// What the banner calls out to; the package integration fills these and
// the program hands them to the banner. Empty, the buttons only move the
// banner.
struct AptHooks {
  // Starts the addition in the background; its outcome comes back through
  // complete_apt_setup on the user-interface thread.
  std::function<void()> start_add;
  // Records in the background that the user declined the offer.
  std::function<void()> record_refusal;
};

// Installs the banner's add, later and decline handlers, which keep `hooks`.
void install_apt_offer_callbacks(MainWindow& window, AptHooks hooks);

void complete_apt_offer(MainWindow& window, const AptStatus& status);
void complete_apt_setup(MainWindow& window, const AptAddResult& result);

}  // namespace kelv::app::shell
