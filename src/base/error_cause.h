// Why a failure happened, in the terms of the layer that saw it. Each
// family of causes is a type of its own, so that a reader asks an error for
// the family it knows (`cause.as<TlsCause>()`) and can never take one
// family's number for another's; no cause is ever read back from a text.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

namespace kelv::base {

// The mail sessions' outcomes that every protocol shares; 1 to 4 count as
// refused credentials.
enum class MailCause : std::uint8_t {
  Timeout = 0,
  PasswordMissing = 1,
  TokensMissing = 2,
  Reauthorize = 3,
  SignInRefused = 4,
  Unreadable = 5,
  Refused = 6,
};

// What the IMAP client marks on the failures it passes on.
enum class ImapCause : std::uint8_t {
  // One answer the framer refused: the fault lies in that answer's data,
  // not in the link.
  UnframedAnswer = 0xA5,
};

// Why the TLS handshake refused the server's certificate.
enum class TlsCause : std::uint8_t {
  // It did not verify.
  CertificateRefused = 0xC7,
  // It was not the one the user pinned.
  PinMismatch = 0xC8,
};

// SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...); 0 with
// `no_rows` for a query that needed a row and found none.
struct SqliteCode {
  int primary = 0;
  bool no_rows = false;
  bool operator==(const SqliteCode&) const = default;
};

// Why the credential store failed.
enum class KeyringCause : std::uint8_t {
  // No store answers (no session bus, no Secret Service).
  Unavailable = 1,
};

// What the SMTP client marks on its failures.
enum class SmtpCause : std::uint8_t {
  // The message and its final "." were written and no answer came.
  AnswerLost = 200,
};

// What the stores above the database mark on their failures.
enum class StoreCause : std::uint8_t {
  // The cache file exists but cannot be read with the key at hand.
  CacheUnreadable = 0xCA,
  // A mailing-list server's answer whose body could not be read.
  ListsBodyUnreadable = 0x4C,
};

// One cause of one family, or none.
class ErrorCause {
 public:
  ErrorCause() = default;
  ErrorCause(MailCause c) : value_(c) {}
  ErrorCause(ImapCause c) : value_(c) {}
  ErrorCause(TlsCause c) : value_(c) {}
  ErrorCause(SqliteCode c) : value_(c) {}
  ErrorCause(KeyringCause c) : value_(c) {}
  ErrorCause(SmtpCause c) : value_(c) {}
  ErrorCause(StoreCause c) : value_(c) {}

  // The cause when it is of the family `T`.
  template <class T>
  std::optional<T> as() const {
    if (const auto* c = std::get_if<T>(&value_)) return *c;
    return std::nullopt;
  }
  bool empty() const { return std::holds_alternative<std::monostate>(value_); }

  // The cause's number within its family (SQLite's result code, the mail
  // outcome's value, ...; 0 for none), for the readers that write it as a
  // number. Deciding on a failure goes through as<T>().
  int number() const;

  bool operator==(const ErrorCause&) const = default;
  friend bool operator==(const ErrorCause& c, int number) { return c.number() == number; }

 private:
  std::variant<std::monostate, MailCause, ImapCause, TlsCause, SqliteCode, KeyringCause, SmtpCause, StoreCause> value_;
};

inline int ErrorCause::number() const {
  return std::visit(
      [](const auto& c) -> int {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0;
        else if constexpr (std::is_same_v<T, SqliteCode>) return c.primary;
        else return static_cast<int>(c);
      },
      value_);
}

// The response codes of IMAP status lines ("NO [AUTHENTICATIONFAILED] ...")
// that the program acts on; their names on the wire are read in one place,
// where the status line is parsed.
enum class ImapResponseCode : std::uint8_t {
  None,  // the status line has no code
  Other,  // a code the program does not act on
  AuthenticationFailed,
  ReadOnly,
  UidValidity,
  UidNext,
  Unseen,
  HighestModSeq,
  NoModSeq,
  Capability,
  CopyUid,
};

}  // namespace kelv::base
