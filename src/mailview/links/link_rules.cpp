/*
 * Builds the rule set that link cleaning runs on and answers whether a link's host is on its
 * opaque list. default_clean_url_rules supplies the built-in providers, and merge_link_rules lays
 * a fetched set over a built-in one, cutting the fetched lists to fixed limits first. Neither
 * input is changed; the merged set is a new value.
 */
#include "mailview/links/link_rules.h"

#include <algorithm>

#include "base/text/header_text.h"
#include "net/url.h"

namespace kelv::mailview::links {

namespace {

// Keeps the first entries in their order and drops the rest without a report.
std::vector<std::string> bounded(const std::vector<std::string>& v) {
  if (v.size() <= kMaxFetchedListEntries) return v;
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kMaxFetchedListEntries)};
}

Provider bounded(const Provider& p) {
  Provider out = p;
  out.rules = bounded(p.rules);
  out.rawRules = bounded(p.rawRules);
  out.referralMarketing = bounded(p.referralMarketing);
  out.exceptions = bounded(p.exceptions);
  out.redirections = bounded(p.redirections);
  return out;
}

}  // namespace

LinkRules default_clean_url_rules() {
  LinkRules r;
  Provider global;
  global.urlPattern = ".*";
  // Each rule has to match a whole decoded parameter name, because filter_query_params anchors it.
  // "utm" and "utm_source" therefore go, while "utmost" stays.
  global.rules = {"utm(?:_[a-z_]*)?", "mtm(?:_[a-z_]*)?", "fbclid", "gclid", "gclsrc", "dclid", "yclid",
                  "msclkid", "mc_(?:eid|cid)", "_hs(?:enc|mi)", "hsCtaTracking", "oly_(?:anon|enc)_id",
                  "vero_(?:conv|id)", "igshid", "mkt_tok", "_openstat", "wickedid", "twclid", "ttclid",
                  "srsltid", "xtor"};
  r.providers.emplace("kelvaran:global", std::move(global));

  const std::string google = R"(^https?:\/\/(?:[a-z0-9-]+\.)*?google(?:\.[a-z]{2,}){1,})";
  Provider google_url;
  google_url.urlPattern = google;
  // The group stops at the next unescaped "&". From "q=https%3A%2F%2Fexample.org%2Fa&sa=D" it
  // takes "https%3A%2F%2Fexample.org%2Fa", which clean_link_url then decodes.
  google_url.redirections = {google + R"(\/url\?.*?(?:url|q)=(https?[^&]+))"};
  r.providers.emplace("kelvaran:google-url", std::move(google_url));

  const std::string safelinks = R"(^https?:\/\/(?:[a-z0-9-]+\.)*safelinks\.protection\.outlook\.com\/)";
  Provider outlook;
  outlook.urlPattern = safelinks;
  outlook.redirections = {safelinks + R"(.*?[?&]url=([^&]+))"};
  r.providers.emplace("kelvaran:outlook-safelinks", std::move(outlook));

  r.decoders = {"proofpoint-v2", "proofpoint-v3"};
  r.opaqueHosts = {"list-manage.com", "sendgrid.net", "hubspotlinks.com", "t.co", "bit.ly", "lnkd.in"};
  return r;
}

std::vector<std::string> merge_unique(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  std::vector<std::string> out = first;
  for (const auto& item : second) {
    // The search covers what has been added so far, so repeats within the second list are dropped
    // too; repeats already in the first list stay.
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  }
  return out;
}

LinkRules merge_link_rules(const LinkRules& builtin, const LinkRules& fetched) {
  LinkRules out;
  out.providers = builtin.providers;
  std::size_t taken = 0;
  for (const auto& [name, raw] : fetched.providers) {
    // Every fetched provider uses up one place, whether it is new or extends a built-in one.
    if (taken++ >= kMaxFetchedProviders) break;
    const Provider p = bounded(raw);
    auto it = out.providers.find(name);
    if (it == out.providers.end()) {
      out.providers.emplace(name, p);
      continue;
    }
    Provider& held = it->second;
    // The fetched pattern replaces the held one, whereas the lists only grow, so a fetched set
    // cannot take a built-in rule away.
    held.urlPattern = p.urlPattern;
    held.rules = merge_unique(held.rules, p.rules);
    held.rawRules = merge_unique(held.rawRules, p.rawRules);
    held.referralMarketing = merge_unique(held.referralMarketing, p.referralMarketing);
    held.exceptions = merge_unique(held.exceptions, p.exceptions);
    held.redirections = merge_unique(held.redirections, p.redirections);
  }
  out.decoders = merge_unique(builtin.decoders, bounded(fetched.decoders));
  out.opaqueHosts = merge_unique(builtin.opaqueHosts, bounded(fetched.opaqueHosts));
  return out;
}

bool is_opaque_link_host(std::string_view link, const LinkRules& rules) {
  auto url = net::parse_url(link);
  if (!url || !url->has_host()) return false;
  const std::string host = base::text::ascii_lower(url->host);
  for (const auto& entry : rules.opaqueHosts) {
    if (host == entry) return true;
    // "x.t.co" falls under "t.co", but "xt.co" does not, since the character before the suffix is
    // no dot. Only the host is lowercased, so entries must be in lower case to match.
    if (host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace kelv::mailview::links
