// Pairing a browser session with this desktop and controlling it: the code
// or link the user typed becomes a relay channel, any running session ends
// ("replaced"), the channel is joined and the host task starts. One session
// at most per process, kept in a registry with its command sender and its
// status record; the commands never wait for the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "bridge/core_names.h"
#include "base/error.h"
#include "core/records/events.h"
#include "shim/app_handle.h"

namespace kelv::bridge {

struct HostCommand;

// "kelvaran-web:" + channel id + ":" + fingerprint, both 22 characters of
// URL-safe base64, after surrounding white space is removed.
std::optional<std::pair<std::string, std::string>> parse_web_session_link(std::string_view text);

// Unix time in milliseconds on the process clock (0 before 1970).
std::int64_t unix_millis_now();

// Resolves or reads the channel, ends a running session, joins, registers
// and starts the new session; its first status, or the text to show.
boost::asio::awaitable<Result<records::BridgeHostStatus>> pair_web_session(shim::AppHandle app, std::string code);

void send_host_command(HostCommand command);
void accept_web_session(bool read_only);
void refuse_web_session();
void revoke_web_session();
// The user compared the long check code of a session found through a short
// code and found it equal: the session gets the rights chosen at acceptance.
void confirm_web_session_check();
std::optional<records::BridgeHostStatus> web_session_status();
// Ends a running session ("revoked") and forgets it; does not wait.
void end_web_session();
// Waits, at most `limit`, until the tasks of every session started in this
// process have returned; false when one still runs. For the end of the
// process: a task still sealing a frame while the process tears down its
// crypto library crashes the exit.
bool wait_for_web_session_tasks(std::chrono::milliseconds limit);

}  // namespace kelv::bridge
