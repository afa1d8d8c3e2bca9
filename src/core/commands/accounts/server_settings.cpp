#include "core/commands/accounts/server_settings.h"

namespace kelv::core::commands::accounts {

ServerSettings server_settings_of(const records::Account& a) {
  return ServerSettings{a.imapHost, a.imapPort, a.imapSecurity, a.smtpHost, a.smtpPort, a.smtpSecurity,
                        a.allowInvalidCerts, a.protocol};
}

storage::ServerSettings stored_form(const ServerSettings& s) {
  return storage::ServerSettings{s.imapHost, s.imapPort, s.imapSecurity, s.smtpHost, s.smtpPort, s.smtpSecurity,
                                 s.allowInvalidCerts};
}

}  // namespace kelv::core::commands::accounts
