#include "core/records/secured_parts.h"

#include <initializer_list>

#include "base/text/header_text.h"

namespace kelv::core::records {

namespace {

// Whether a Content-Type value names one of these application/ subtypes
// (letter case, white space and parameters aside).
bool is_application_type(std::string_view content_type, std::initializer_list<std::string_view> subtypes) {
  auto main = content_type.substr(0, content_type.find(';'));
  while (!main.empty() && (main.front() == ' ' || main.front() == '\t')) main.remove_prefix(1);
  while (!main.empty() && (main.back() == ' ' || main.back() == '\t')) main.remove_suffix(1);
  constexpr std::string_view kApplication = "application/";
  if (main.size() <= kApplication.size() || !base::text::ascii_iequals(main.substr(0, kApplication.size()), kApplication))
    return false;
  main.remove_prefix(kApplication.size());
  for (auto s : subtypes)
    if (base::text::ascii_iequals(main, s)) return true;
  return false;
}

}  // namespace

bool is_security_attachment(const MailDetail& message, std::size_t index) {
  if (index >= message.attachments.size()) return false;
  const auto& mime = message.attachments[index].mime;
  if (const auto& encryption = message.security.encryption; encryption && !encryption->inline_) {
    // The PGP/MIME payload travels as any file would (application/
    // octet-stream, "encrypted.asc"): only the record names it.
    if (encryption->payloadAttachment == index) return true;
    if (encryption->scheme == Scheme::Openpgp ? is_application_type(mime, {"pgp-encrypted"})
                                              : is_application_type(mime, {"pkcs7-mime", "x-pkcs7-mime"}))
      return true;
  }
  if (const auto& signature = message.security.signature) {
    if (signature->scheme == Scheme::Openpgp ? is_application_type(mime, {"pgp-signature"})
                                             : is_application_type(mime, {"pkcs7-signature", "x-pkcs7-signature"}))
      return true;
  }
  return false;
}

bool has_sender_attachment(const MailDetail& message) {
  for (std::size_t i = 0; i < message.attachments.size(); ++i)
    if (!is_security_attachment(message, i)) return true;
  return false;
}

std::string_view text_before_armoured_message(std::string_view text) {
  constexpr std::string_view kArmour = "-----BEGIN PGP MESSAGE-----";
  for (std::size_t at = text.find(kArmour); at != std::string_view::npos; at = text.find(kArmour, at + 1)) {
    // The armour opens a line of its own; the same words inside a sentence
    // (a message that explains the format) are text.
    if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return text.substr(0, at);
  }
  return text;
}

}  // namespace kelv::core::records
