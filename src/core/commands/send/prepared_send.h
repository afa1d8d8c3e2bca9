// Sending a message that is already complete (its bytes, its Message-ID and
// the envelope recipients): calendar invitations and their answers, and
// reactions. The bytes go out unchanged on the account's own SMTP
// transport, then a copy is kept as for any sent message (locally for a
// POP3 account, in the Sent folder otherwise). A refused sign-in is not
// reported to the account's status here.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/send/send_email.h"
#include "base/error.h"
#include "core/mail/compose/outgoing_parts.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/mime/writer.h"
#include "core/records/account.h"
#include "core/records/calendar.h"
#include "core/records/outcomes.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::send {

struct PreparedMessage {
  std::string message_id;
  std::vector<std::string> recipients;  // bare addresses, for the envelope
  std::string bytes;
};

// The sender and every recipient as bare envelope addresses. Errors
// (Invalid): for a recipient, the address, " : " and the reason; for the
// sender, the reason.
Result<mail::mime::Envelope> prepared_envelope(std::string_view sender, const std::vector<std::string>& recipients);

// Nothing is written when the server refuses (an Smtp error). The copy's
// failure or time-out gives Failed: the message has left.
boost::asio::awaitable<Result<records::SentCopyOutcome>> send_prepared_message(
    const state::AppState& app, records::Account account, mail::imap::SessionCredential credential,
    PreparedMessage message, SendOptions options = {});

boost::asio::awaitable<Result<records::SentCopyOutcome>> send_prepared_message_to(
    const state::AppState& app, records::Account account, mail::imap::SessionCredential credential,
    std::string recipient, std::string message_id, std::string bytes, SendOptions options = {});

// The current time on the core's clock with this machine's offset from UTC.
mail::compose::LocalTime local_now();

// Invites the attendees of an event the user organises ("REQUEST", also
// for an update) or cancels it for them ("CANCEL", exactly).
boost::asio::awaitable<Result<records::SentCopyOutcome>> send_calendar_invitation(
    const state::AppState& app, std::string account_id, records::NewEvent event, std::string method,
    SendOptions options = {});

}  // namespace kelv::core::commands::send
