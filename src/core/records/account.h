// Account-side records: the mail account with its POP3 options and its three
// enumerations, stored signatures, messages to send arriving from the web
// bridge, and the user's category rules.
//
// Enumeration names are compared byte for byte: "SSL" or "TLS" is not a
// `Security` and fails the whole account. In particular an unknown security
// text never reads as plaintext: only "none" is `Security::None`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

enum class IncomingProtocol : std::uint8_t { Imap, Pop3 };
template <>
struct EnumInfo<IncomingProtocol> {
  static constexpr std::string_view name = "IncomingProtocol";
  static constexpr std::array<std::string_view, 2> names{"imap", "pop3"};
};

enum class AuthMethod : std::uint8_t { Password, Oauth };
template <>
struct EnumInfo<AuthMethod> {
  static constexpr std::string_view name = "AuthMethod";
  static constexpr std::array<std::string_view, 2> names{"password", "oauth"};
};

enum class Security : std::uint8_t { Ssl, Starttls, None };
template <>
struct EnumInfo<Security> {
  static constexpr std::string_view name = "Security";
  static constexpr std::array<std::string_view, 3> names{"ssl", "starttls", "none"};
};

struct Pop3Options {
  bool leaveOnServer = true;
  std::optional<std::uint32_t> deleteAfterDays;
  bool operator==(const Pop3Options&) const = default;
};

template <>
struct RecordInfo<Pop3Options> {
  static constexpr std::string_view name = "Pop3Options";
  static constexpr auto fields = std::tuple{
      field("leaveOnServer", &Pop3Options::leaveOnServer, Read::Default),
      field("deleteAfterDays", &Pop3Options::deleteAfterDays, Read::Default)};
};

// Holds no password or token.
struct Account {
  std::string id;
  std::string email;
  std::optional<std::string> displayName;
  std::string imapHost;
  std::uint16_t imapPort = 0;
  Security imapSecurity = Security::Ssl;
  std::string smtpHost;
  std::uint16_t smtpPort = 0;
  Security smtpSecurity = Security::Ssl;
  std::optional<std::string> color;
  std::int64_t createdAt = 0;
  bool allowInvalidCerts = false;
  AuthMethod authMethod = AuthMethod::Password;
  // "google" for Google accounts.
  std::optional<std::string> provider;
  IncomingProtocol protocol = IncomingProtocol::Imap;
  Pop3Options pop3;
  bool operator==(const Account&) const = default;
};

template <>
struct RecordInfo<Account> {
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::tuple{
      field("id", &Account::id),
      field("email", &Account::email),
      field("displayName", &Account::displayName, Read::Optional),
      field("imapHost", &Account::imapHost),
      field("imapPort", &Account::imapPort),
      field("imapSecurity", &Account::imapSecurity),
      field("smtpHost", &Account::smtpHost),
      field("smtpPort", &Account::smtpPort),
      field("smtpSecurity", &Account::smtpSecurity),
      field("color", &Account::color, Read::Optional),
      field("createdAt", &Account::createdAt),
      field("allowInvalidCerts", &Account::allowInvalidCerts, Read::Default),
      field("authMethod", &Account::authMethod, Read::Default),
      field("provider", &Account::provider, Read::Default),
      field("protocol", &Account::protocol, Read::Default),
      field("pop3", &Account::pop3, Read::Default)};
};

struct Signature {
  std::string id;
  std::string accountId;
  std::string name;
  std::string body;
  bool isDefault = false;
  std::int64_t createdAt = 0;
  bool operator==(const Signature&) const = default;
};

template <>
struct RecordInfo<Signature> {
  static constexpr std::string_view name = "Signature";
  static constexpr auto fields = std::tuple{
      field("id", &Signature::id),
      field("accountId", &Signature::accountId),
      field("name", &Signature::name),
      field("body", &Signature::body),
      field("isDefault", &Signature::isDefault),
      field("createdAt", &Signature::createdAt)};
};

struct NewAttachment {
  std::string name;
  std::string mime;
  // A local file; not opened while reading.
  std::string path;
  bool operator==(const NewAttachment&) const = default;
};

template <>
struct RecordInfo<NewAttachment> {
  static constexpr std::string_view name = "NewAttachment";
  static constexpr auto fields = std::tuple{
      field("name", &NewAttachment::name),
      field("mime", &NewAttachment::mime),
      field("path", &NewAttachment::path)};
};

// Recipients are plain entries as the user wrote them ("Name <a@b>" or a
// bare address), not address records.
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
  bool operator==(const NewEmail&) const = default;
};

template <>
struct RecordInfo<NewEmail> {
  static constexpr std::string_view name = "NewEmail";
  static constexpr auto fields = std::tuple{
      field("to", &NewEmail::to),
      field("cc", &NewEmail::cc),
      field("bcc", &NewEmail::bcc),
      field("subject", &NewEmail::subject),
      field("bodyText", &NewEmail::bodyText),
      field("bodyHtml", &NewEmail::bodyHtml, Read::Optional),
      field("attachments", &NewEmail::attachments),
      field("inReplyTo", &NewEmail::inReplyTo, Read::Optional),
      field("references", &NewEmail::references, Read::Default),
      field("requestReadReceipt", &NewEmail::requestReadReceipt, Read::Default),
      field("requestDeliveryNotification", &NewEmail::requestDeliveryNotification, Read::Default)};
};

struct Condition {
  std::string field;
  std::string value;
  bool operator==(const Condition&) const = default;
};

template <>
struct RecordInfo<Condition> {
  static constexpr std::string_view name = "Condition";
  static constexpr auto fields = std::tuple{
      records::field("field", &Condition::field),
      records::field("value", &Condition::value, Read::Default)};
};

struct Rule {
  std::string id;
  // "any" makes one matching condition enough; any other text requires all.
  std::string match = "all";
  std::vector<Condition> conditions;
  std::string category;
  bool operator==(const Rule&) const = default;
};

template <>
struct RecordInfo<Rule> {
  static constexpr std::string_view name = "Rule";
  static constexpr auto fields = std::tuple{
      field("id", &Rule::id, Read::Default),
      field("match", &Rule::match, Read::Default),
      field("conditions", &Rule::conditions),
      field("category", &Rule::category)};
};

// The validity check a loaded rule must pass: one of the four categories,
// "all" or "any", 1 to 10 conditions on known fields, and for every field
// but "attachment" a value with a non-blank character and at most 200 bytes.
bool rule_is_valid(const Rule& rule);

// The stored rules of the preference object (`categoryRules`): elements that
// fail to read or to pass the check are skipped silently; at most 200 kept.
std::vector<Rule> load_category_rules(const Json& prefs);

}  // namespace kelv::core::records
