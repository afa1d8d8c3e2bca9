// The outgoing message writer: a composed NewEmail of one account becomes a
// complete RFC 5322 / MIME message (headers, body tree, SMTP envelope), with
// an exact, self-made line layout: CR LF everywhere, folded headers of at
// most 76 characters where white space allows, RFC 2047 words of at most 75,
// 40-character random boundaries, and no line over 998 octets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {

// What a newsletter copy adds to an outgoing message: its list headers (in
// order), the list's sender name and its Reply-To.
struct OutgoingOptions {
  std::optional<std::string> sender_name;
  std::optional<std::string> reply_to;
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

struct Envelope {
  std::optional<std::string> from;
  std::vector<std::string> to;
};

// A finished message: envelope, the Message-ID as written, and the bytes.
struct BuiltMessage {
  Envelope envelope;
  std::string message_id;
  Bytes bytes;
  // Value of the first top-level header of that name ("" when absent),
  // unfolded.
  std::string header(std::string_view name) const;
};

struct OutgoingMessage {
  std::vector<std::string> recipients;
  std::optional<std::string> sender;
  std::string message_id;
  Bytes bytes;
};

// Whether the message's `attachments` (paths of local files) may be read.
// Messages that come from outside the local user (the web bridge) pass
// None: their files arrive as prepared attachments, bytes the session
// uploaded, and a path in them is refused instead of read.
enum class FileAccess { LocalUser, None };

Result<BuiltMessage> build_outgoing_message(const Account& account, const NewEmail& message,
                                            const OutgoingOptions* options,
                                            const std::vector<PreparedAttachment>& prepared,
                                            std::optional<std::string> message_id,
                                            FileAccess files_access = FileAccess::LocalUser);

// A fresh id from message_id_domain (32 plain hex digits of a v4 UUID at
// the account's domain), then build_outgoing_message.
Result<BuiltMessage> generate_message_id(const Account& account, const NewEmail& message,
                                         const OutgoingOptions* options,
                                         const std::vector<PreparedAttachment>& prepared,
                                         FileAccess files_access = FileAccess::LocalUser);

// `message_id`, when given, is written instead of a fresh one (a send that
// repeats an attempt whose outcome is unknown).
Result<OutgoingMessage> build_outgoing_with_id(const Account& account, const NewEmail& message,
                                               const std::vector<PreparedAttachment>& prepared,
                                               FileAccess files_access = FileAccess::LocalUser,
                                               std::optional<std::string> message_id = std::nullopt);

// One finished MIME part (Content-Type, Content-Disposition with the file
// name, Content-Transfer-Encoding, empty line, body) for a file held in
// memory. The exact type text "message/rfc822" makes an attached message,
// sent as text (7bit, or 8bit for UTF-8); one that neither carries goes in
// Base64 as "application/octet-stream". Any other file goes as
// file_transfer_encoding chooses: 7bit or Base64, never quoted-printable.
std::string attachment_part(const PreparedAttachment& a);

// Transfer encoding of a text body, chosen on the text before its line ends
// become CR LF.
enum class TransferEncoding { SevenBit, QuotedPrintable, Base64, EightBit };
TransferEncoding text_transfer_encoding(std::string_view text);
// Transfer encoding of a file: "7bit" only for short-lined CR LF text
// without NUL, otherwise Base64, so that every byte arrives unchanged.
TransferEncoding file_transfer_encoding(std::string_view bytes);

// A MIME type text with optional parameters, validated and re-serialised;
// none when it does not parse.
std::optional<std::string> parse_mime_type(std::string_view text);

}  // namespace kelv::core::mail::mime
