/*
 * Turns provider answers into errors for the user and ID token claims into account data. Microsoft
 * refusals arrive either as a token endpoint body or as a redirect query; both paths meet in
 * microsoft_sign_in_error, which gathers the numeric codes, sorts them into a category and picks
 * the text. The claim functions stand apart from this: each reads fields of a token and returns
 * none when its checks fail.
 */
#include "core/oauth/provider_errors.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "core/api/api_failure.h"
#include "base/text/unicode.h"
#include "core/net/mail_error.h"
#include "base/texts/core_texts.h"

namespace kelv::core::oauth {
namespace {

using core::net::MailErrorKind;

constexpr std::array<std::string_view, 17> kOAuthCodes{
    "invalid_request",       "unauthorized_client", "access_denied",          "unsupported_response_type",
    "invalid_scope",         "server_error",        "temporarily_unavailable", "interaction_required",
    "login_required",        "account_selection_required", "consent_required", "invalid_grant",
    "invalid_client",        "unsupported_grant_type", "admin_policy_enforced", "org_internal",
    "invalid_resource"};

// True when the two lists share at least one code, so an empty list never matches.
bool any_of_codes(const std::vector<std::uint64_t>& list, std::initializer_list<std::uint64_t> wanted) {
  return std::any_of(list.begin(), list.end(), [&](std::uint64_t c) {
    return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
  });
}

// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const unsigned char c = s[i];
    // The lead byte gives the length: 0xC3 >> 5 is 6, two bytes; 0xE2 >> 4 is 14, three; 0xF0 >> 3
    // is 30, four. A stray byte counts as one character, so the loop always advances.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A character cut off at the end of the text must not push the index past it.
    i = std::min(s.size(), i + len);
    ++count;
  }
  return std::string(s.substr(0, i));
}

// A refusal that asks for a new sign-in (the Reauthorize mail error).
CoreError reauthorize(base::texts::CodedText t) {
  return CoreError::classified(std::move(t), MailErrorKind::Reauthorize);
}

std::optional<std::string> address_from(std::optional<std::string> claim) {
  if (!claim) return std::nullopt;
  auto v = base::text::lower_full(base::text::trim_unicode_space(*claim));
  // A value without "@" counts as a missing claim, which lets microsoft_address_claim go on to its
  // second choice.
  if (v.find('@') == std::string::npos) return std::nullopt;
  return v;
}

}  // namespace

std::string_view oauth_error_code_name(std::string_view value) {
  // Returns the table's own view, not the caller's, so the result stays valid after `value` is
  // gone.
  for (const auto code : kOAuthCodes)
    if (code == value) return code;
  return "unknown_error";
}

std::vector<std::uint64_t> aadsts_codes(std::string_view description, const std::vector<std::uint64_t>& codes) {
  // The given codes stay in front, which matters because microsoft_sign_in_error shows the first
  // one. Duplicates are kept.
  std::vector<std::uint64_t> out = codes;
  constexpr std::string_view kMark = "AADSTS";
  std::size_t pos = 0;
  while ((pos = description.find(kMark, pos)) != std::string_view::npos) {
    // Stepping past the mark before reading digits guarantees progress. "AADSTS65001: text" adds
    // 65001; a mark without digits adds nothing.
    pos += kMark.size();
    std::size_t end = pos;
    while (end < description.size() && description[end] >= '0' && description[end] <= '9') ++end;
    if (end > pos) {
      std::uint64_t v = 0;
      const auto [p, ec] = std::from_chars(description.data() + pos, description.data() + end, v);
      // A number too large for 64 bits fails the conversion and is left out.
      if (ec == std::errc() && p == description.data() + end) out.push_back(v);
    }
  }
  return out;
}

// The first match wins, so the order matters. Specific codes come before the error name:
// "invalid_grant" with 65001 is Organisation, not Expired.
MicrosoftRefusal microsoft_refusal_category(std::string_view error, const std::vector<std::uint64_t>& codes) {
  if (any_of_codes(codes, {50105, 53003, 65001, 90094, 90095, 530003})) return MicrosoftRefusal::Organisation;
  if (any_of_codes(codes, {50011, 500113, 900971})) return MicrosoftRefusal::Redirect;
  if (any_of_codes(codes, {65004})) return MicrosoftRefusal::Denied;
  // The bare name decides only when there is no code at all. "access_denied" with 53003 is already
  // Organisation, and with a code from none of the lists it ends as Refused.
  if (error == "access_denied" && codes.empty()) return MicrosoftRefusal::Denied;
  if (error == "invalid_grant" || error == "login_required" || error == "consent_required" ||
      error == "interaction_required")
    return MicrosoftRefusal::Expired;
  // Catches these codes under other error names: "invalid_request" with 50076 is Expired.
  if (any_of_codes(codes, {50076, 50079, 50173, 70000, 70008, 700082})) return MicrosoftRefusal::Expired;
  return MicrosoftRefusal::Refused;
}

CoreError microsoft_sign_in_error(std::string_view error, std::string_view description,
                                  const std::vector<std::uint64_t>& codes) {
  const auto list = aadsts_codes(description, codes);
  // Codes [65001, 50076] give "AADSTS65001". Without codes the error name is used, and one outside
  // the table becomes "unknown_error", so provider wording does not get into the detail.
  const std::string detail =
      list.empty() ? std::string(oauth_error_code_name(error)) : "AADSTS" + std::to_string(list.front());
  // Expired and Organisation carry the Reauthorize kind; the other categories become plain
  // messages.
  switch (microsoft_refusal_category(error, list)) {
    case MicrosoftRefusal::Expired:
      return reauthorize(base::texts::coded(base::texts::CoreText::Oauth_microsoft_authorization_expired_or_revoked_p, detail));
    case MicrosoftRefusal::Organisation:
      return reauthorize(base::texts::coded(base::texts::CoreText::Oauth_your_organization_must_allow_kelvaran_ask, detail));
    case MicrosoftRefusal::Denied:
      return CoreError::message(base::texts::CoreText::Oauth_authorization_denied_kelvaran_needs_mailbox);
    case MicrosoftRefusal::Redirect:
      return CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_redirect_address_rejected_by_microsoft_this, detail));
    case MicrosoftRefusal::Refused:
      break;
  }
  return CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_microsoft_refused_the_sign_in, detail));
}

CoreError microsoft_error_from_body(std::string_view body) {
  // With exceptions turned off, bad JSON comes back as a discarded value. It is replaced by an
  // empty object, so the lookups below find nothing and the body ends up as an unexpected
  // response.
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) json = nlohmann::json::object();
  auto text_of = [&](const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string error = text_of("error");
  const std::string description = text_of("error_description");
  std::vector<std::uint64_t> codes;
  if (const auto it = json.find("error_codes"); it != json.end() && it->is_array()) {
    for (const auto& c : *it) {
      // Strings, fractions and negative numbers in the array are skipped without rejecting the
      // rest.
      if (c.is_number_unsigned()) codes.push_back(c.get<std::uint64_t>());
      else if (c.is_number_integer() && c.get<std::int64_t>() >= 0)
        codes.push_back(static_cast<std::uint64_t>(c.get<std::int64_t>()));
    }
  }
  // One sign of a refusal is enough: an error name, a numeric code or the mark in the description.
  // A body with none of them is quoted instead, up to 200 characters.
  if (!error.empty() || !codes.empty() || description.find("AADSTS") != std::string::npos)
    return microsoft_sign_in_error(error, description, codes);
  return CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_unexpected_microsoft_response, first_chars(body, 200)));
}

std::optional<CoreError> microsoft_redirect_error(const std::map<std::string, std::string>& query) {
  const auto err = query.find("error");
  // No "error" means the redirect is not a refusal, so there is nothing to report.
  if (err == query.end()) return std::nullopt;
  const auto desc = query.find("error_description");
  // A redirect has no code list, so numbers can come only from the description: "access_denied"
  // with "AADSTS65004" is Denied through 65004.
  return microsoft_sign_in_error(err->second, desc == query.end() ? std::string_view() : desc->second, {});
}

std::optional<std::string> microsoft_address_claim(std::string_view id_token) {
  // The fallback is used when "email" is missing and also when it holds no "@".
  if (auto a = address_from(api::decode_jwt_claims(id_token, "email"))) return a;
  return address_from(api::decode_jwt_claims(id_token, "preferred_username"));
}

std::optional<std::string> google_email_claim(std::string_view id_token) {
  auto email = api::decode_jwt_claims(id_token, "email");
  if (!email) return std::nullopt;
  return base::text::lower_full(*email);
}

std::optional<std::string> id_token_picture_url(std::string_view id_token) {
  auto picture = api::decode_jwt_claims(id_token, "picture");
  if (!picture || picture->size() < 8 || !picture->starts_with("https://")) return std::nullopt;
  return picture;
}

}  // namespace kelv::core::oauth
