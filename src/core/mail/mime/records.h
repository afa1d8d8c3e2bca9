// Plain records the MIME layer fills and reads. They mirror the shared mail
// records field for field (same names, same meaning) so that the switch to
// the shared record headers is a matter of aliases.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelv::core::mail::mime {

using Bytes = std::string;  // raw octets

struct EmailAddress {
  std::string addr;
  std::optional<std::string> name;
  bool operator==(const EmailAddress&) const = default;
};

struct AttachedMessage;

struct Attachment {
  std::string name;
  std::string mime;
  std::uint64_t size = 0;
  std::optional<std::string> contentId;
  std::optional<std::string> contentBase64;
  std::shared_ptr<AttachedMessage> message;  // owned, optional
};

struct AttachedMessage {
  std::optional<EmailAddress> from;
  std::vector<EmailAddress> to;
  std::vector<EmailAddress> cc;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> bodyText;
  std::optional<std::string> bodyHtml;
  std::vector<Attachment> attachments;
};

struct Account {
  std::string id;
  std::string email;
  std::optional<std::string> displayName;
};

// A file named by a composed message. `bytes` is set for content that came
// from outside the local user (the web bridge uploads bytes): then `path` is
// never read.
struct NewAttachment {
  std::string name;
  std::string mime;
  std::string path;
  std::optional<Bytes> bytes;
};

struct NewEmail {
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string bodyText;
  std::optional<std::string> bodyHtml;
  std::vector<NewAttachment> attachments;
  std::optional<std::string> inReplyTo;
  std::vector<std::string> references;
  bool requestReadReceipt = false;
  bool requestDeliveryNotification = false;
};

struct PreparedAttachment {
  std::string file_name;
  std::string mime;
  Bytes bytes;
  bool operator==(const PreparedAttachment&) const = default;
};

struct AuthResults {
  std::optional<std::string> authservId, spf, dkim, dmarc, arc, dmarcFrom;
};

struct ListInfo {
  std::optional<std::string> id, name, post, archive;
  bool operator==(const ListInfo&) const = default;
};

struct DomainDisplay {
  std::string shown;
  bool suspicious = false;
};

struct Unsubscribe {
  std::optional<std::string> https, mailto, mailtoSubject, mailtoBody;
  bool oneClick = false;
  bool isSigned = false;  // "signed" in JSON
  bool operator==(const Unsubscribe&) const = default;
};

struct MailMeta {
  std::optional<AuthResults> auth;
  std::optional<EmailAddress> sender;
  std::vector<EmailAddress> replyTo, followupTo, mailReplyTo;
  std::optional<ListInfo> list;
  std::optional<std::string> priority;
  std::optional<std::int64_t> expires;
  std::optional<std::int32_t> tzOffset;
  std::optional<DomainDisplay> fromDomain;
  bool answered = false, forwarded = false;
  std::optional<std::string> language;
  std::optional<Unsubscribe> unsubscribe;
};

struct ReplyDraft {
  std::string key;
  std::string messageId;
  std::vector<EmailAddress> to, cc;
  std::string subject;
  std::optional<std::string> inReplyTo;
  std::vector<std::string> references;
  std::string body;
  std::int64_t updatedAt = 0;
};

struct Folder {
  std::string name;
  std::string displayName;
  std::uint32_t unread = 0, total = 0;
  std::string role;
  bool selectable = true;
};

// Language of the texts shown to the user.
enum class Lang { Fr, En, De };
Lang interface_language();
void set_interface_language(Lang l);

}  // namespace kelv::core::mail::mime
