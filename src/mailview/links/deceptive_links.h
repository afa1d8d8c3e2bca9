// Deceptive links: an anchor whose visible text looks like a web address
// but names another host than the one the link leads to. A pure text check
// over the message's HTML with fixed linear-time patterns (the HTML comes
// from strangers); no document tree, no network.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.h"

namespace kelv::mailview::links {

struct AnchorLink {
  std::string href;  // entities decoded, trimmed
  std::string text;  // tags as spaces, entities decoded, white space collapsed
  bool operator==(const AnchorLink&) const = default;
};

struct LinkMismatch {
  std::string shown;   // host the visible text names
  std::string actual;  // host the link leads to
  bool operator==(const LinkMismatch&) const = default;
};

std::optional<LinkMismatch> check_clicked_link(std::string_view html, std::string_view clicked);
// The evaluation of the first anchor whose href, parsed and serialised,
// equals the clicked URL's and whose evaluation gives a result.
std::optional<LinkMismatch> find_clicked_anchor(
    const std::vector<AnchorLink>& anchors, const net::Url& clicked,
    const std::function<std::optional<LinkMismatch>(std::string_view href, std::string_view text)>& evaluate);
std::vector<AnchorLink> collect_anchors(std::string_view html);
std::optional<LinkMismatch> check_link_text(std::string_view href, std::string_view visible);
std::optional<std::string> normalized_link_host(std::string_view text);
std::string decode_link_text_entities(std::string_view text);

}  // namespace kelv::mailview::links
