// Style text from a message made safe to hand to the renderer: no script
// hooks and no address that would be fetched from the network.
#pragma once

#include <string>
#include <string_view>

namespace kelv::mailview::page {

// How a URL found in a message is treated.
enum class UrlKind {
  Local,    // relative, fragment, data: or cid: — nothing is fetched from outside
  Remote,   // http, https, ftp or scheme-relative ("//host"): blocked until the user asks
  Unsafe,   // any other scheme (javascript:, vbscript:, file:, …): removed
};
// Reads the scheme as a browser would: leading and trailing white space and
// control characters, and tabs or line feeds inside, do not count.
UrlKind classify_url(std::string_view url);
// The text lower-cased (ASCII) without ASCII white space and control
// characters, as a browser reads a URL's scheme.
std::string url_scheme_view(std::string_view url);

// A remote address without the user name and password it may carry before
// its host ("https://user:pw@host/x" gives "https://host/x"), which a fetch
// would send as credentials; any other text comes back unchanged.
std::string without_userinfo(std::string_view url);

// Neutralises a style attribute or a style element's text: CSS escapes are decoded and comments dropped, script hooks
// (expression(), behaviours, bindings) and @import are disabled, unsafe url()
// values and every image-set() become "none", and so do remote ones when
// `block_remote` is set (`blocked` then tells whether any was found); a
// remote url() kept loses its user name and password.
std::string sanitize_css(std::string_view css, bool block_remote, bool& blocked);

}  // namespace kelv::mailview::page
