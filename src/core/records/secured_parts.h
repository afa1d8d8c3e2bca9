// What of a secured message carries its security rather than what its
// sender wrote: the parts of its envelope (the PGP/MIME control part and
// encrypted payload, the S/MIME envelope, the detached signature of a
// signed message) and the armoured block of an inline-encrypted text.
// Lists, previews and attachment lists leave them out: a reader sees the
// message's padlock or seal, never its ciphertext.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/records/message.h"

namespace kelv::core::records {

// Whether attachment `index` of the message belongs to its envelope, as its
// security record tells: the part its encryption names as the payload;
// for PGP/MIME the control part (application/pgp-encrypted), for S/MIME an
// envelope (application/pkcs7-mime); for a signed message the signature of
// its scheme (application/pgp-signature, application/pkcs7-signature). A
// file of those types in a message not secured that way is the sender's.
// An index past the list is no such part.
bool is_security_attachment(const MailDetail& message, std::size_t index);

// Whether the message has an attachment that is not part of its envelope.
bool has_sender_attachment(const MailDetail& message);

// The text before the first line that opens an armoured OpenPGP message
// ("-----BEGIN PGP MESSAGE-----"): what a preview may show of an
// inline-encrypted body. A text without one is returned whole.
std::string_view text_before_armoured_message(std::string_view text);

}  // namespace kelv::core::records
