/*
 * Turns a refusal from the service into a text for the user. directory_error_message takes the
 * code from the JSON "error" member or, failing that, treats the whole body as the code; the wait
 * request and the table are tried first, and the rest falls back to the status with a cleaned
 * excerpt. The local checks feed it small JSON literals, so their wording follows the same table.
 */
#include "core/api/directory/directory_errors.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/api/api_failure.h"

namespace kelv::core::api::directory {

namespace {

struct Row {
  std::string_view code;
  base::texts::CoreText text;
};

// Searched from the top for an exact match, and codes may share a text. "too_soon" has no row
// because its text needs a number of seconds.
constexpr std::array kRows{
    Row{"not_authenticated", base::texts::CoreText::ApiDirectory_session_expired_sign_in_to_kelvaran},
    Row{"invalid_credentials", base::texts::CoreText::ApiDirectory_invalid_credentials},
    Row{"address_not_verified", base::texts::CoreText::ApiDirectory_address_not_verified},
    Row{"address_taken", base::texts::CoreText::ApiDirectory_this_address_is_already_linked_to},
    Row{"weak_password", base::texts::CoreText::ApiDirectory_password_too_short_8_characters_minimum},
    Row{"code_expired", base::texts::CoreText::ApiDirectory_code_expired_or_cancelled_request_a},
    Row{"too_many_attempts", base::texts::CoreText::ApiDirectory_too_many_attempts_this_code_has},
    Row{"email_unavailable", base::texts::CoreText::ApiDirectory_sending_codes_by_email_is_not},
    Row{"email_failed", base::texts::CoreText::ApiDirectory_sending_the_code_failed_try_again},
    Row{"bad_token", base::texts::CoreText::ApiDirectory_incorrect_code_check_it_and_try},
    Row{"already_verified", base::texts::CoreText::ApiDirectory_this_address_is_already_verified_sign},
    Row{"not_your_verified_address", base::texts::CoreText::ApiDirectory_you_do_not_own_or_have},
    Row{"address_not_owned_or_unverified", base::texts::CoreText::ApiDirectory_you_do_not_own_or_have},
    Row{"not_found", base::texts::CoreText::ApiDirectory_recipient_not_found_in_the_directory},
    Row{"expired", base::texts::CoreText::ApiDirectory_pairing_expired_restart_the_transfer},
    Row{"already_delivered", base::texts::CoreText::ApiDirectory_this_pairing_has_already_received_a},
    Row{"invalid_eph_pub", base::texts::CoreText::ApiDirectory_invalid_pairing_data},
    Row{"invalid_envelope", base::texts::CoreText::ApiDirectory_invalid_pairing_data},
    Row{"account_key_mismatch", base::texts::CoreText::ApiDirectory_the_account_already_has_another_kelvpass},
};

nlohmann::json parse_or_null(std::string_view body) {
  return nlohmann::json::parse(body, nullptr, false);
}

// An answer that is not a known code may be a whole HTML page or carry
// terminal controls: show a short, single-line excerpt.
std::string shown_excerpt(std::string_view body) {
  std::string out;
  std::size_t i = 0;
  while (i < body.size() && out.size() < kErrorBodyShownMax) {
    const auto c = static_cast<unsigned char>(body[i]);
    std::size_t len = 1;
    // The lead byte gives the length of the UTF-8 sequence, 0xC3 for 2 and 0xE2 for 3, so that a
    // valid character is copied or left out as a whole.
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    // Keeps the read of body[i + 1] below in range and holds the limit: with 199 bytes in out, a
    // 2-byte character would make 201, so the loop stops.
    if (i + len > body.size() || out.size() + len > kErrorBodyShownMax) break;
    // A run of controls becomes one space, and none at the start: "a\r\n\tb" is shown as "a b".
    if (c < 0x20 || c == 0x7F) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (len == 2 && c == 0xC2 && static_cast<unsigned char>(body[i + 1]) < 0xA0) {
      // C1 controls (U+0080 to U+009F) are dropped.
    } else {
      out.append(body.substr(i, len));
    }
    i += len;
  }
  // Input is left over when the limit was hit or the last sequence is cut short. The mark comes on
  // top of the counted bytes.
  if (i < body.size()) out += "…";
  return out;
}

}  // namespace

base::texts::CodedText directory_error_message(std::uint16_t status, std::string_view body) {
  const auto j = parse_or_null(body);
  const bool coded = j.is_object() && j.contains("error") && j["error"].is_string();
  // A plain body that equals a code, such as not_found without any JSON, therefore finds its row
  // too.
  const std::string code = coded ? j["error"].get<std::string>() : std::string(body);
  if (code == "too_soon") {
    // An answer that gives no usable delay is shown as 60 seconds.
    const std::int64_t n = retry_after_seconds(j).value_or(60);
    return base::texts::coded(base::texts::CoreText::ApiDirectory_wait_before_requesting_a_new_code, std::to_string(n));
  }
  for (const auto& row : kRows) {
    if (row.code == code) return row.text;
  }
  return base::texts::coded(base::texts::CoreText::ApiDirectory_directory_status, std::to_string(status), shown_excerpt(code));
}

base::texts::CodedText directory_connection_label() { return base::texts::CoreText::ApiDirectory_connection_to_the_directory; }

Result<void> check_password_length(std::string_view password) {
  std::size_t chars = 0;
  // Counts the bytes that do not continue a UTF-8 sequence: "ääää" has 8 bytes but 4 characters,
  // so it is refused.
  for (unsigned char c : password) chars += (c & 0xC0) != 0x80;
  if (chars >= 8) return {};
  return fail(CoreError::message(directory_error_message(400, R"({"error":"weak_password"})")));
}

// The 409 is not shown, since the code has a row and only the fallback prints the status.
base::texts::CodedText account_key_mismatch_text() { return directory_error_message(409, R"({"error":"account_key_mismatch"})"); }

}  // namespace kelv::core::api::directory
