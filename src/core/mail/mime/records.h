// The shared mail records this library fills and reads, under short names,
// and the one record of its own: a forwarded file held in memory.
#pragma once

#include <string>

#include "core/records/account.h"
#include "core/records/mail.h"
#include "core/records/meta.h"
#include "core/records/reply_draft.h"

namespace kelv::core::mail::mime {

using Bytes = std::string;  // raw octets

using records::Account;
using records::AttachedMessage;
using records::Attachment;
using records::AuthResults;
using records::DomainDisplay;
using records::EmailAddress;
using records::Folder;
using records::FolderRole;
using records::ListInfo;
using records::MailMeta;
using records::NewAttachment;
using records::NewEmail;
using records::ReplyDraft;
using records::Unsubscribe;

// A file attached from memory (forwarding, uploads of the web bridge).
struct PreparedAttachment {
  std::string name;  // the file name of its Content-Disposition
  std::string mime;  // the Content-Type value
  Bytes data;        // decoded; an attached message exactly as received
  bool operator==(const PreparedAttachment&) const = default;
};

}  // namespace kelv::core::mail::mime
