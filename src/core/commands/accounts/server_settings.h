// The server part of an account under the account's field names, as the
// account screens edit it, tests it and store it.
#pragma once

#include <cstdint>
#include <string>

#include "core/records/account.h"
#include "core/storage/cache/account_settings.h"

namespace kelv::core::commands::accounts {

struct ServerSettings {
  std::string imapHost;  // the incoming server, for POP3 as well
  std::uint16_t imapPort = 993;
  records::Security imapSecurity = records::Security::Ssl;
  std::string smtpHost;
  std::uint16_t smtpPort = 465;
  records::Security smtpSecurity = records::Security::Ssl;
  bool allowInvalidCerts = false;
  records::IncomingProtocol protocol = records::IncomingProtocol::Imap;
  bool operator==(const ServerSettings&) const = default;
};

ServerSettings server_settings_of(const records::Account& account);
// The maker's hosted mail service: one host (a build setting) for IMAP on
// 993 and SMTP on 465, implicit TLS for both.
ServerSettings hosted_mail_server_preset();
storage::ServerSettings stored_form(const ServerSettings& s);

}  // namespace kelv::core::commands::accounts
