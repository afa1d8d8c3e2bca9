#include "core/mail/pop3/errors.h"

#include <fmt/format.h>

#include "core/mail/pop3/failures.h"
#include "core/net/mail_error.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::mail::pop3 {

using lang::tr;

namespace {

std::string with_prefix(std::string_view inner) { return "POP3: " + std::string(inner); }

}  // namespace

CoreError timed_out() {
  return net::mail_error(net::MailErrorKind::Timeout,
                         with_prefix(tr("délai dépassé", "timed out", "Zeitüberschreitung")));
}

CoreError connect_timed_out(std::string_view host, std::uint16_t port) {
  return net::mail_error(
      net::MailErrorKind::Timeout,
      with_prefix(fmt::format(fmt::runtime(tr("connexion {}:{} — délai dépassé", "connection to {}:{} timed out",
                                               "Verbindung zu {}:{} — Zeitüberschreitung")),
                              host, port)));
}

CoreError connect_failed(std::string_view host, std::uint16_t port, std::string_view reason) {
  return CoreError::pop3(fmt::format(
      fmt::runtime(tr("connexion {}:{} — {}", "connection to {}:{} — {}", "Verbindung zu {}:{} — {}")), host, port,
      reason));
}

CoreError closed_by_server() {
  return CoreError::pop3(
      std::string(tr("connexion fermée par le serveur", "connection closed by the server", "Verbindung vom Server geschlossen")));
}

CoreError closed_mid_reply() {
  return CoreError::pop3(std::string(tr("connexion fermée au milieu d'une réponse",
                                        "connection closed in the middle of a response",
                                        "Verbindung mitten in einer Antwort geschlossen")));
}

CoreError line_too_long() {
  return CoreError::pop3(
      std::string(tr("ligne de réponse trop longue", "response line too long", "Antwortzeile zu lang")));
}

CoreError message_too_large() {
  return CoreError::pop3(std::string(tr("message trop volumineux", "message too large", "Nachricht zu groß")));
}

bool is_message_too_large(const CoreError& e) {
  return e.kind == ErrorKind::Pop3 &&
         (e.detail == "message trop volumineux" || e.detail == "message too large" || e.detail == "Nachricht zu groß");
}

CoreError data_before_tls() {
  return CoreError::pop3(
      std::string(tr("données inattendues avant TLS", "unexpected data before TLS", "unerwartete Daten vor TLS")));
}

CoreError unencrypted_refused() {
  return CoreError::invalid(std::string(tr("POP3 non chiffré désactivé pour des raisons de sécurité",
                                           "unencrypted POP3 is disabled for security reasons",
                                           "unverschlüsseltes POP3 ist aus Sicherheitsgründen deaktiviert")));
}

CoreError unsafe_command_argument() {
  return CoreError::invalid(std::string(tr("POP3 : retour à la ligne ou caractère nul interdit dans une commande",
                                           "POP3: line break or NUL character not allowed in a command",
                                           "POP3: Zeilenumbruch oder Nullzeichen in einem Befehl nicht erlaubt")));
}

CoreError refused(std::string_view name, std::string_view detail) {
  return pop3_error(
      fmt::format(fmt::runtime(tr("{} refusé : {}", "{} refused: {}", "{} abgelehnt: {}")), name, detail));
}

CoreError xoauth2_refused(std::string_view detail) {
  return pop3_error_kind(
      fmt::format(fmt::runtime(tr("XOAUTH2 refusé : {}", "XOAUTH2 refused: {}", "XOAUTH2 abgelehnt: {}")), detail));
}

std::string undownloadable_text(std::uint64_t count) {
  if (count == 1)
    return std::string(tr("1 message POP3 laissé sur le serveur : trop volumineux ou refusé par le serveur",
                          "1 POP3 message left on the server: too large or refused by the server",
                          "1 POP3-Nachricht auf dem Server belassen: zu groß oder vom Server verweigert"));
  return fmt::format(fmt::runtime(tr("{} messages POP3 laissés sur le serveur : trop volumineux ou refusés par le serveur",
                                     "{} POP3 messages left on the server: too large or refused by the server",
                                     "{} POP3-Nachrichten auf dem Server belassen: zu groß oder vom Server verweigert")),
                     count);
}

CoreError io_error(const std::error_code& ec) { return CoreError::io(ec); }

std::string_view greeting_name() { return tr("accueil", "greeting", "Begrüßung"); }
std::string_view pass_name() { return tr("authentification", "authentication", "Authentifizierung"); }

}  // namespace kelv::core::mail::pop3
