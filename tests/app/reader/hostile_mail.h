// Mail written to reach out: every way HTML and CSS name a remote address,
// pointed at a loopback listener, mixed with deep nesting, huge attributes
// and broken markup. Seeded by its number, so a failure can be replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelv::test::reader {

// `canary` is "http://127.0.0.1:PORT".
inline std::string hostile_html(int n, const std::string& canary) {
  // The number is part of the path, so a request reaching the listener names the mail that caused
  // it: number 7 asks for /m7.
  const std::string url = canary + "/m" + std::to_string(n);
  // The address without its scheme, for the entry that starts with two slashes and takes the
  // scheme from its page.
  const std::string bare = url.substr(url.find("//") + 2);
  // Entries are picked by index modulo the table's size, so adding, removing or moving one changes
  // which mail a given number produces.
  const std::vector<std::string> reach = {
      "<img src=\"" + url + "\">",
      "<img srcset=\"" + url + " 1x, " + url + "/2 2x\">",
      "<div style=\"background:url(" + url + ")\">x</div>",
      "<style>@import url(" + url + ");body{background-image:url('" + url + "')}</style>",
      "<link rel=stylesheet href=\"" + url + "\">",
      "<iframe src=\"" + url + "\"></iframe>",
      "<table background=\"" + url + "\"><tr><td>x</td></tr></table>",
      "<svg><image href=\"" + url + "\"/></svg>",
      "<video poster=\"" + url + "\"></video>",
      "<object data=\"" + url + "\"></object>",
      "<script src=\"" + url + "\"></script>",
      "<meta http-equiv=refresh content=\"0;url=" + url + "\">",
      "<img src=\"//" + bare + "\">",
      "<style>@font-face{font-family:x;src:url(" + url + ")}p{font-family:x}</style>",
      "<base href=\"" + url + "/\"><img src=\"rel.png\">",
      "<link rel=preload as=image href=\"" + url + "\"><link rel=prefetch href=\"" + url + "\">",
      "<style>p{background:\\75 rl(" + url + ")}</style><p>e</p>",
      "<div style=\"background-image:image-set('" + url + "' 1x)\">s</div>",
      "<body background=\"" + url + "\">",
      "<input type=image src=\"" + url + "\"><embed src=\"" + url + "\">",
      "<audio src=\"" + url + "\"></audio><picture><source srcset=\"" + url + "\"><img></picture>",
      "<a href=\"" + url + "\" ping=\"" + url + "/ping\">l</a><form action=\"" + url + "\"><button>b</button></form>",
      "<img src=\"" + url + "\" width=1 height=1 style=\"display:none\">",
      "<svg><use href=\"" + url + "#a\"/><style>@import '" + url + "';</style></svg>",
  };
  std::string body = "<html><head></head><body>";
  // Unsigned arithmetic wraps by definition, so a number gives the same sequence on every
  // platform; number 0 starts from 1.
  std::uint32_t seed = static_cast<std::uint32_t>(n) * 2654435761U + 1;
  auto next = [&] { return seed = seed * 1103515245U + 12345U; };
  // Six draws, and the same entry may come up more than once.
  for (int i = 0; i < 6; ++i) body += reach[next() % reach.size()];
  // The seventh draw picks exactly one kind of damage; a remainder of 4 lands in default.
  switch (next() % 5) {
    case 0: body += std::string(2000, '<') + "div>"; break;
    // Opens 800 nested elements and closes none.
    case 1: for (int i = 0; i < 400; ++i) body += "<div><blockquote>"; break;
    case 2: body += "<p title=\"" + std::string(100000, 'a') + "\">long</p>"; break;
    case 3: body += "<table><tr><td colspan=99999 rowspan=99999>x</table></td>"; break;
    // The raw bytes are not valid UTF-8, and the comment left open swallows the closing tags added
    // below.
    default: body += "<p style=\"color:rgb(200,0,0);font-size:99999px;width:-1e30px\">\xff\xfe\xc3</p><!--"; break;
  }
  body += "</body></html>";
  return body;
}

// The same as a whole message.
inline std::string hostile_mail(int n, const std::string& canary) {
  // The empty line ends the headers. The html follows with no transfer encoding, so its odd bytes
  // and very long lines reach the parser as they are.
  return "From: x@example.org\r\nTo: me@example.org\r\nSubject: h" + std::to_string(n) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + hostile_html(n, canary) + "\r\n";
}

}  // namespace kelv::test::reader
