// Sending a finished message with or without a delivery-status request, and
// asking a server whether it offers DSN. The DSN dialogue requests
// RET=HDRS, ENVID and NOTIFY=SUCCESS,FAILURE from servers that announce DSN
// and sends plainly to the others; `dsn_support` remembers per account what
// the server announced, for the life of the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/mime/writer.h"
#include "core/mail/smtp/session.h"

namespace kelv::core::mail::smtp {

// The process-wide table, one lock per lookup or insert.
std::optional<bool> dsn_support_lookup(const std::string& account_id);
void dsn_support_store(const std::string& account_id, bool offers_dsn);
void dsn_support_forget(const std::string& account_id);
void dsn_support_clear();

// What a successful send hands back: the Message-ID and the bytes.
using SentMessage = std::pair<std::string, std::string>;

// Run once the server accepted the message (its positive reply to the
// final "."), before QUIT: what the caller notes then stands whatever
// QUIT's answer, and however long it takes.
using AcceptedHook = std::function<void()>;

// After acceptance QUIT is sent and its answer waited for under the short
// `quit` limit; its failure only closes the connection, the send succeeds.
boost::asio::awaitable<Result<void>> smtp_send_with_dsn(const SmtpServer& server, const LoginSecret& secret,
                                                        const mime::Envelope& envelope, std::string_view bytes,
                                                        std::string_view message_id, SessionOptions options = {},
                                                        AcceptedHook on_accepted = {});

boost::asio::awaitable<Result<bool>> smtp_probe_dsn(const SmtpServer& server, const LoginSecret& secret,
                                                    SessionOptions options = {});

// With `request_dsn` the DSN dialogue; otherwise the account's transport,
// whose SMTPUTF8 failure becomes the system's own refusal text. On success
// the Message-ID and the bytes come back unchanged; `on_accepted` runs as
// the server accepts the message, before QUIT, on either path.
boost::asio::awaitable<Result<SentMessage>> send_smtputf8_aware(const SmtpServer& server, const LoginSecret& secret,
                                                                const mime::Envelope& envelope,
                                                                std::string message_id, std::string bytes,
                                                                bool request_dsn, SessionOptions options = {},
                                                                AcceptedHook on_accepted = {});

}  // namespace kelv::core::mail::smtp
