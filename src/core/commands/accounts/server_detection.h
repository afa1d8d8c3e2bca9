// Proposing the servers of a typed address: the maker's API looks the
// domain up and answers with a mail configuration; any failure falls back to
// a guess from the domain (imap.<domain>, smtp.<domain>) with a note saying
// why. Never fails. The notes are texts of the tables with their data,
// rendered where they are shown; the service's own trace lines are data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/accounts/server_settings.h"
#include "core/state/app_state.h"
#include "base/texts/coded_text.h"

namespace kelv::core::commands::accounts {

struct DetectedServers {
  ServerSettings settings;
  std::vector<base::texts::CodedText> notes;
  std::optional<std::string> provider;
  std::optional<std::string> source;
  bool incomingFound = false;
  bool smtpFound = false;
  bool canWiden = false;
};

// The lower-cased, trimmed part after the last "@" (the whole text without).
std::string address_domain(std::string_view address);
// imap.<domain>:993 and smtp.<domain>:465, both "ssl", with the notes
// "Kelvaran service: <note>" and "Configuration to enter or check manually";
// the note in words shown as they are, or a datum (a text of the tables).
DetectedServers guess_servers(std::string_view address, std::string_view note);
DetectedServers guess_servers(std::string_view address, base::texts::TextArg note);

// "<base>/v1/autoconfig/<domain>" ("?exhaustive=1" for a wider search): the
// domain as one encoded path segment, its IDNA form when it has one.
std::string autoconfig_url(std::string_view base_url, std::string_view address, bool exhaustive);

// What an answer of the service gives (status and body), or the guess with
// the note of the failure; `logged_note` receives the note of a failure that
// is worth a log line (not "nothing found").
DetectedServers detection_from_answer(long status, std::string_view body, std::string_view address, bool exhaustive,
                                      std::optional<base::texts::CodedText>* logged_note = nullptr);

// The log lines of a failed detection say its note in the interface language.
boost::asio::awaitable<DetectedServers> detect_servers(state::AppState& state, std::string address, bool exhaustive);

}  // namespace kelv::core::commands::accounts
