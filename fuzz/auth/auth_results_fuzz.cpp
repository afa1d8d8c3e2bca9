// The Authentication-Results header: the tokens in both comment readings,
// each token's property, the summary and the gate of an account's server.
// A token's "=" is inside its text, and the gate only ever hands back the
// summary it was given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/mail/auth/auth_results.h"
#include "support/mutation_driver.h"

using namespace kelv::core::mail::auth;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "mx.example.com;", "spf=pass", "spf=fail", "dkim=pass", "dkim=neutral", "dmarc=pass", "dmarc=fail",
      "arc=pass", "header.from=", "header.d=", "smtp.mailfrom=", "header.i=@", "policy.dmarc=", "none", "temperror",
      "permerror", "softfail", " (", ")", "\"", "\\", ";", "=", "1 ", "\r\n\t", "\xc3\xa9", "\xe2\x80\x8b",
      "reason=\"", "imap.gmail.com", "mx.google.com", "outlook.com", "protection.outlook.com"};
  return t;
}

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // An input may end with the account's server after a line feed.
  std::string_view host;
  if (const auto nl = in.rfind('\n'); nl != std::string_view::npos && in.size() - nl < 64) {
    host = in.substr(nl + 1);
    in = in.substr(0, nl);
  }
  for (const bool quotes_in_comments : {false, true}) {
    const auto tokens = auth_tokens(in, quotes_in_comments);
    if (!tokens) continue;
    for (const AuthToken& t : *tokens) {
      if (t.eq) check(*t.eq < t.text.size() && t.text[*t.eq] == '=');
      if (auto p = auth_property(t)) check(p->name.size() + p->value.size() + 1 == t.text.size());
    }
  }
  const AuthResults results = parse_auth_results(in);
  (void)result_rank(in);
  (void)provider_name(host);
  const auto gated = auth_for_account(results, host);
  if (gated) check(*gated == results);
  check(gated.has_value() == same_provider(results.authserv_id, host));
  return 0;
}
