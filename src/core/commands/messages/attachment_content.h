// The content of one attachment, as Base64. The cache keeps no attachment
// bodies: an IMAP message is fetched whole each time (without marking it
// read) and not stored; a POP3 message is read again from its raw copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/state/app_state.h"
#include "shim/lifetimebound.h"

namespace kelv::core::commands::messages {

// The message with the content of every attachment: an IMAP message fetched
// whole from the server (without marking it read), a POP3 one read again
// from its raw copy.
boost::asio::awaitable<Result<records::MailDetail>> get_message_with_contents(state::AppState& state,
                                                                            std::string account_id,
                                                                            std::string folder, std::uint32_t uid);

// The attachment at `index` when no name is given or it has exactly that
// name; with a name that does not match there, the first attachment of
// that name. Nothing when none fits.
const records::Attachment* pick_attachment(const std::vector<records::Attachment>& attachments KELV_LIFETIMEBOUND, std::size_t index,
                                           const std::optional<std::string>& name);

// Invalid "pièce jointe introuvable" when none fits, "contenu de la pièce
// jointe indisponible" when the parser kept no content (in the interface
// language).
boost::asio::awaitable<Result<std::string>> get_attachment_content(state::AppState& state, std::string account_id,
                                                                   std::string folder, std::uint32_t uid,
                                                                   std::size_t index,
                                                                   std::optional<std::string> name);

}  // namespace kelv::core::commands::messages
