// List-Unsubscribe (RFC 2369) and one-click unsubscribe (RFC 8058): strict
// reading of the offers, the trust check and the choice of method.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "base/text/neighbour_helpers.h"
#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {

std::optional<Unsubscribe> parse_list_unsubscribe(std::string_view value, const std::optional<std::string>& post);
bool unsubscribe_signed(const std::vector<std::string>& dkim_values, bool has_post);
std::string percent_decode_lossy(std::string_view text);
std::optional<std::string> clean_mailto_text(std::string_view text, std::size_t limit, bool keep_lf);

enum class UnsubscribeMethod { None, OneClick, Mailto, Link };
struct MethodChoice {
  UnsubscribeMethod method = UnsubscribeMethod::None;
  std::optional<std::string> link;
};
MethodChoice unsubscribe_method(const Unsubscribe& u);
bool one_click_trusted(const std::optional<Unsubscribe>& u, const std::optional<AuthResults>& auth,
                       FolderRole folder_role);

// A URL as libcurl reads it: its normal form, scheme and host, and whether
// it names a user or password. None when libcurl refuses it.
struct Url {
  std::string serialised, scheme, host;
  bool has_user = false;
};
std::optional<Url> parse_url(const std::string& text);

// Public hosts only: the text library's check.
using base::text::is_public_host;

// The offer of a parsed message (first List-Unsubscribe and
// List-Unsubscribe-Post headers, DKIM-Signature coverage).
std::optional<Unsubscribe> unsubscribe_offer(const ParsedMessage& m);

// The mail that unsubscribes through `mailto`: to that one address, subject
// and text body from the offer ("unsubscribe" when absent), nothing else.
std::optional<NewEmail> mailto_unsubscribe_message(const Unsubscribe& u);

// The unfolded raw value of the first valid-UTF-8 header of that name.
std::optional<std::string> raw_header_text(const ParsedMessage& m, std::string_view name);

}  // namespace kelv::core::mail::mime
