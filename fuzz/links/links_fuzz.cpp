// The readers of links from strangers' mail: URL parsing and resolution,
// link cleaning with the built-in rules, the anchor scan of the
// deceptive-link check, and the rules document.
#include <cstdint>
#include <string_view>

#include "core/records/codec.h"
#include "core/records/link_rules.h"
#include "mailview/links/clean_url.h"
#include "mailview/links/deceptive_links.h"
#include "net/url.h"
#include "support/mutation_driver.h"

// The same raw input goes to each reader in turn, with no selector byte, and the results are
// dropped, so a run only shows whether the calls return cleanly. The tokens give the mutation
// driver fragments of escapes, tags and rules JSON to splice in.
const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "%", "%25", "%2F", "&amp;", "&#x", ";", "?", "#", "&", "=", "//", "\\", "[::1]", "xn--", "\xC3\xA9",
      "\xFF", "<a href=", "</a>", "\"", "'", "__;", "!!", "*", "**", "url=", "https://", "{\"providers\":",
      "[", "]", "{", "}", "null", "\\u0000"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  namespace links = kelv::mailview::links;
  // Built on the first input and kept const, so later inputs meet the same rules.
  static const links::LinkRules rules = links::default_clean_url_rules();
  // The second half of the input serves as the reference: of 10 bytes, the last 5 are resolved
  // against the URL parsed from all 10.
  if (auto u = kelv::net::parse_url(in)) (void)kelv::net::resolve_url(*u, in.substr(in.size() / 2));
  (void)links::clean_link_url(in, rules);
  (void)links::is_opaque_link_host(in, rules);
  (void)links::check_clicked_link(in, in.substr(0, in.find('"')));
  for (const auto& a : links::collect_anchors(in)) (void)links::check_link_text(a.href, a.text);
  (void)links::decode_link_text_entities(in);
  if (auto doc = kelv::core::records::read_json<links::LinkRules>(in)) (void)links::merge_link_rules(rules, *doc);
  return 0;
}
