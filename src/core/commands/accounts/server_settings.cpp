/*
 * Converts the server part of an account between its record, the editing form and the stored form,
 * and fills in the hosted-service preset.
 */
#include "core/commands/accounts/server_settings.h"

#ifndef KELV_HOSTED_MAIL_HOST
#error "KELV_HOSTED_MAIL_HOST comes from the build configuration"
#endif

namespace kelv::core::commands::accounts {

ServerSettings server_settings_of(const records::Account& a) {
  // The values go in by position, so their order must match the fields of ServerSettings.
  return ServerSettings{a.imapHost, a.imapPort, a.imapSecurity, a.smtpHost, a.smtpPort, a.smtpSecurity,
                        a.allowInvalidCerts, a.protocol};
}

ServerSettings hosted_mail_server_preset() {
  ServerSettings s;
  s.imapHost = s.smtpHost = KELV_HOSTED_MAIL_HOST;
  s.imapPort = 993;
  s.smtpPort = 465;
  s.imapSecurity = s.smtpSecurity = records::Security::Ssl;
  return s;
}

storage::ServerSettings stored_form(const ServerSettings& s) {
  // The protocol is not passed on: two settings that differ only in it give the same stored form.
  return storage::ServerSettings{s.imapHost, s.imapPort, s.imapSecurity, s.smtpHost, s.smtpPort, s.smtpSecurity,
                                 s.allowInvalidCerts};
}

}  // namespace kelv::core::commands::accounts
