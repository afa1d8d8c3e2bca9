// The background task that verifies an address from the user's own
// mailbox: each pass scans the mailbox for the directory's mail, submits
// its code, and on success marks that mail read and tells the interface
// ("kelvpass:auto_verify"). Passes come every 5 seconds during the first
// three minutes, every 20 seconds after; the task gives up 30 minutes after
// the request or when a newer request for the address replaces it. A code
// the directory refuses is remembered, so the next pass waits for another.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/api/autoverify/pending.h"
#include "core/api/autoverify/scan.h"
#include "core/api/directory/account_commands.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/protocol/parser.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"

namespace kelv::core::api::autoverify {

// A request older than this many seconds is abandoned at the next pass.
inline constexpr std::int64_t kAutoverifyLifetime = 1799;

struct AutoverifyTaskInputs {
  shim::AppHandle handle;
  records::Account account;
  AutoverifyJob job;
  shim::CancelToken token;
  std::uint64_t task_number = 0;
  std::string key;  // the lower-cased address
  // Tests: another server, and credentials not from the secret store.
  std::optional<mail::imap::ImapTarget> target;
  std::function<boost::asio::awaitable<Result<mail::imap::SessionCredential>>(const records::Account&)> credentials;
};

// The payload of "kelvpass:auto_verify": the address, whether the directory
// took it as verified, and otherwise the directory's text.
struct AutoVerifyOutcome {
  std::string email;
  bool verified = false;
  // Rendered in the interface language: the outcome goes out as JSON.
  std::optional<std::string> error;
};
// {"email", "verified", "error"}, the error null when verified.
nlohmann::ordered_json to_json(const AutoVerifyOutcome& outcome);

boost::asio::awaitable<void> run_autoverify(AutoverifyTaskInputs in);

// The StartAutoverify of register_autoverify_request: the task spawned on
// the runtime with the application's handle.
StartAutoverify autoverify_starter(shim::AppHandle handle);

// What the account commands call once the directory mailed a code
// (sign-up, a new address, a new code): the request registered and its
// task started when the address is one of the user's IMAP accounts.
directory::RegisterAutoverify autoverify_registrar(shim::AppHandle handle, std::shared_ptr<storage::CacheDb> db);

enum class DirectoryRefusal : std::uint8_t { AlreadyVerified, WrongCode, Unreachable, Other };
// By the directory client's text the failure says; words of any other
// source are Other.
DirectoryRefusal classify_directory_refusal(const CoreError& e);

// INBOX first, then the junk, all-mail and spam folders; every other
// selectable folder except sent, drafts and trash is secondary.
ScanFolders scan_folders_of(const std::vector<mail::imap::ListEntry>& listed);

// The wait after a pass: 5 s while the request is under 180 s old, then 20 s.
std::chrono::seconds autoverify_wait(std::int64_t age_seconds);

}  // namespace kelv::core::api::autoverify
