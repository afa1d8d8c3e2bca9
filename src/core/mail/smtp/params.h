// Submission parameters: the TLS settings of an SMTP connection, the
// SMTPUTF8 rule for envelope addresses, and the ESMTP parameters of a
// delivery-status request (RFC 3461).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/mail/mime/writer.h"
#include "core/mail/smtp/wire.h"
#include "core/net/tls_stream.h"

namespace kelv::core::mail::smtp {

// TLS 1.2 at least, the system's trusted roots, the host name checked. With
// a pinned fingerprint, that one certificate is accepted instead of the
// chain and name checks (as for IMAP). A host that cannot be a TLS server
// name gives a `Tls` error.
Result<net::TlsOptions> smtp_tls_parameters(std::string_view host, const std::optional<std::string>& pinned_sha256);

// Sender first, then the recipients: those holding a byte of 0x80 or more.
std::vector<std::string> non_ascii_addresses(const mime::Envelope& envelope);

// The text listing addresses that need SMTPUTF8.
base::texts::CodedText smtputf8_refusal_text(const std::vector<std::string>& addresses);

// Nothing for an all-ASCII envelope; "SMTPUTF8" when the server announced
// it; otherwise an `Smtp` error naming every non-ASCII address.
Result<std::optional<std::string>> smtputf8_requirement(const mime::Envelope& envelope, bool announced);

// RET=HDRS, then ENVID with the bare Message-ID when it has 1 to 100 bytes.
EsmtpParams dsn_mail_parameters(std::string_view message_id);
// NOTIFY=SUCCESS,FAILURE.
EsmtpParams dsn_rcpt_parameters();

}  // namespace kelv::core::mail::smtp
