/*
 * Turns address texts into an envelope, putting each through the bare-address parser and then the
 * envelope check before it is kept.
 */
#include "core/mail/smtp/envelope.h"

#include "core/mail/mime/address.h"
#include "core/mail/smtp/wire.h"

namespace kelv::core::mail::smtp {

namespace {

Result<std::string> envelope_address(const std::string& text) {
  auto a = mime::parse_bare_address(text);
  if (!a) return fail(CoreError::invalid(std::string(a.error())));
  if (auto ok = check_envelope_address(*a); !ok) return fail(CoreError::invalid(ok.error()));
  return *a;
}

}  // namespace

Result<std::optional<mime::Envelope>> build_envelope(const std::string& sender,
                                                     const std::vector<std::string>& recipients) {
  mime::Envelope env;
  for (const auto& r : recipients) {
    auto a = envelope_address(r);
    if (!a) return fail(a.error());
    env.to.push_back(std::move(*a));
  }
  // Tested before the sender is parsed: an empty list with an unparsable sender gives an empty
  // optional, not an error.
  if (env.to.empty()) return std::optional<mime::Envelope>();
  auto s = envelope_address(sender);
  if (!s) return fail(s.error());
  env.from = std::move(*s);
  return std::optional<mime::Envelope>(std::move(env));
}

}  // namespace kelv::core::mail::smtp
