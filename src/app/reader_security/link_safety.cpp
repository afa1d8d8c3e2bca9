/*
 * Follows an activated link from the message to the facts its dialog shows. check_link builds the
 * PendingLink that the other steps read and change. A reveal takes two calls:
 * begin_link_resolution marks it as running, and apply_link_resolution stores the answer obtained
 * in between. dialog_facts then flattens the current state for display, so it has to be called
 * again after each change. The caller holds the link; nothing is kept here.
 */
#include "app/reader_security/link_safety.h"

#include <algorithm>

#include "mailview/links/clean_url.h"
#include "net/url.h"

namespace kelv::app::reader_security {

namespace {

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += ", ";
    out += i;
  }
  return out;
}

// Changes ASCII letters only and keeps the length, so an offset found in the copy is valid in the
// original, as split_link_host needs.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

// Each preference is taken only when it has the expected type; a missing or mistyped one keeps its
// LinkPrefs default.
LinkPrefs read_link_prefs(const std::optional<nlohmann::json>& prefs) {
  LinkPrefs p;
  if (!prefs || !prefs->is_object()) return p;
  if (auto it = prefs->find("linkCleaning"); it != prefs->end() && it->is_boolean()) p.cleaning = it->get<bool>();
  if (auto it = prefs->find("linkConfirm"); it != prefs->end() && it->is_boolean()) p.confirm = it->get<bool>();
  if (auto it = prefs->find("linkResolve"); it != prefs->end() && it->is_string()) {
    const auto v = it->get<std::string>();
    // Any other string leaves the default in place.
    if (v == "always" || v == "never") p.resolve = v;
  }
  return p;
}

// Works as an allowlist: a scheme not named here is refused but still returned, while an
// unparsable address is refused with an empty scheme.
std::pair<LinkKind, std::string> link_kind(std::string_view url) {
  auto parsed = net::parse_url(trim(url));
  if (!parsed) return {LinkKind::Refused, {}};
  if (parsed->scheme == "http" || parsed->scheme == "https") return {LinkKind::Web, parsed->scheme};
  if (parsed->scheme == "mailto") return {LinkKind::Mailto, parsed->scheme};
  return {LinkKind::Refused, parsed->scheme};
}

std::string link_for_log(std::string_view url) {
  auto parsed = net::parse_url(trim(url));
  if (!parsed) return "?";
  if (!parsed->has_host()) return parsed->scheme + ":";
  return parsed->scheme + "://" + parsed->host;
}

PendingLink check_link(std::string_view raw, std::string_view anchor_text, const LinkPrefs& prefs,
                       const mailview::links::LinkRules& rules) {
  PendingLink c;
  c.activatedUrl = std::string(raw);
  c.cleaningOn = prefs.cleaning;
  if (prefs.cleaning) {
    auto cleaned = mailview::links::clean_link_url(raw, rules);
    c.cleaned = std::move(cleaned.url);
    c.removed = std::move(cleaned.removed);
    c.unwrapped = std::move(cleaned.unwrapped);
  } else {
    // Without cleaning, Open opens the link exactly as the message has it.
    c.cleaned = std::string(raw);
  }
  // The visible text is compared with the address as the message has it, but the redirector test
  // uses the cleaned one, so a wrapper that cleaning removed no longer counts.
  c.mismatch = mailview::links::check_link_text(raw, anchor_text);
  c.via_redirector = mailview::links::is_opaque_link_host(c.cleaned, rules);
  // Turning confirmation off does not skip the dialog for a mismatch or a redirector.
  c.open_at_once = !prefs.confirm && !c.mismatch && !c.via_redirector;
  return c;
}

std::optional<std::string> pending_link_target(const std::optional<PendingLink>& link, bool raw) {
  if (!link) return std::nullopt;
  return raw ? link->activatedUrl : link->destination();
}

std::optional<std::string> pending_link_copy_target(const std::optional<PendingLink>& link) {
  if (!link) return std::nullopt;
  return link->destination();
}

bool link_resolution_eligible(const PendingLink& link) {
  return link.checkAllowed && link.via_redirector && link.apiKeyConfigured && link.resolveMode != "never";
}

bool begin_link_resolution(PendingLink& link) {
  // A second reveal of a revealed link is refused; a failed one may be
  // tried again.
  if (link.resolving || link.resolved || !link_resolution_eligible(link)) return false;
  link.resolving = true;
  link.resolve_error.clear();
  link.resolve_error_is_text = false;
  return true;
}

bool apply_link_resolution(PendingLink& link, std::string_view asked_raw, const RevealAnswer& answer, bool cleaning,
                           const mailview::links::LinkRules& rules) {
  // An answer for a link that is no longer the pending one is dropped, with nothing changed.
  if (link.activatedUrl != asked_raw) return false;
  link.resolving = false;
  // A failure returns before the verdict is touched, so an earlier phishing verdict stays.
  if (answer.failure) {
    link.resolve_error = *answer.failure;
    link.resolve_error_is_text = true;
    return true;
  }
  link.resolve_error_is_text = false;
  // The verdict is the one of the last answer: an answer without one
  // clears an earlier one.
  link.phishing = answer.phishing.value_or(std::string());
  if (!answer.url) {
    // A missing or empty error becomes "?", so the dialog has an error to show. The link stays
    // unresolved and can be tried again.
    link.resolve_error = answer.error && !answer.error->empty() ? *answer.error : "?";
    return true;
  }
  // The revealed address goes through the same cleaning as the link did.
  if (cleaning) {
    auto cleaned = mailview::links::clean_link_url(*answer.url, rules);
    link.resolved = std::move(cleaned.url);
    link.resolved_removed = std::move(cleaned.removed);
  } else {
    link.resolved = *answer.url;
    link.resolved_removed.clear();
  }
  link.resolve_error.clear();
  return true;
}

std::pair<std::string, std::string> split_link_host(std::string_view url) {
  auto parsed = net::parse_url(trim(url));
  if (!parsed || !parsed->has_host()) return {std::string(url), {}};
  const std::string lowered = ascii_lower(url);
  const auto at = lowered.find(parsed->host);
  if (at == std::string::npos) return {std::string(url), {}};
  std::size_t end = at + parsed->host.size();
  if (end < url.size() && url[end] == ':') {
    std::size_t digits = end + 1;
    while (digits < url.size() && url[digits] >= '0' && url[digits] <= '9') ++digits;
    // A colon without digits stays in the tail.
    if (digits > end + 1) end = digits;
  }
  return {std::string(url.substr(at, end - at)), std::string(url.substr(end))};
}

LinkDialogFacts dialog_facts(const PendingLink& link) {
  LinkDialogFacts f;
  auto [head, tail] = split_link_host(link.destination());
  f.head = std::move(head);
  f.tail = std::move(tail);
  if (link.mismatch) {
    f.shown_host = link.mismatch->shown;
    f.real_host = link.mismatch->actual;
  }
  // Joins what both cleanings removed, without merging duplicates: two from the link and one from
  // the revealed address count as three.
  auto removed = link.removed;
  removed.insert(removed.end(), link.resolved_removed.begin(), link.resolved_removed.end());
  f.removed_trackers = join(removed);
  f.removed_count = static_cast<int>(removed.size());
  f.unwrapped_from = join(link.unwrapped);
  f.revealed = link.resolved.has_value();
  f.differs = link.destination() != link.activatedUrl;
  f.via_redirector = link.via_redirector;
  f.flagged = link.mismatch.has_value() || !link.phishing.empty();
  f.can_reveal = link_resolution_eligible(link);
  f.revealing = link.resolving;
  // Says why a redirector cannot be revealed. The account reason wins over a missing key; when the
  // mode "never" is the only obstacle, neither verdict is set.
  if (!f.can_reveal && link.via_redirector && !f.revealed) {
    if (link.account_google_oauth) f.reveal_verdict = ui::ResolutionVerdict::GoogleAccount;
    else if (link.checkAllowed && !link.apiKeyConfigured) f.reveal_verdict = ui::ResolutionVerdict::NoCredential;
  }
  f.reveal_error = link.resolve_error;
  f.reveal_error_is_text = link.resolve_error_is_text;
  f.phishing_host = link.phishing;
  return f;
}

}  // namespace kelv::app::reader_security
