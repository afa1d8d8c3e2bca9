/*
 * Turns a core error into text by putting a fixed prefix for its kind before its detail; Message
 * and Classified errors show the detail alone.
 */
#include "core/error.h"

namespace kelv::core {

std::string_view CoreError::prefix(ErrorKind k) {
  switch (k) {
    case ErrorKind::Io: return "I/O: ";
    case ErrorKind::Database: return "database: ";
    case ErrorKind::Keyring: return "keyring: ";
    case ErrorKind::SecretStore: return "secret store: ";
    case ErrorKind::Imap: return "IMAP: ";
    case ErrorKind::Smtp: return "SMTP: ";
    case ErrorKind::Pop3: return "POP3: ";
    case ErrorKind::Tls: return "TLS: ";
    case ErrorKind::Parse: return "parse: ";
    case ErrorKind::NotFound: return "not found: ";
    case ErrorKind::Invalid: return "invalid: ";
    case ErrorKind::Message:
    case ErrorKind::Classified: return "";
  }
  // Reached only for a kind value that no case above lists.
  return "";
}

std::string CoreError::text() const {
  std::string out(prefix(kind));
  out += detail;
  return out;
}

}  // namespace kelv::core
