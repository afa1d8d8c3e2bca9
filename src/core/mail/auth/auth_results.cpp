/*
 * Turns one Authentication-Results header into an AuthResults and decides whether that summary may
 * count for a given account. The text is tokenised twice, with and without honouring quoted
 * strings inside comments. Only when both readings agree are the tokens split at semicolons into
 * statements and reduced to one verdict per method; otherwise a fallback keeps the server id and
 * sets DMARC to fail. The account gate is a separate, later step: parse_auth_results never looks
 * at the IMAP host, so its result still has to go through auth_for_account.
 */
#include "core/mail/auth/auth_results.h"

#include <array>
#include <utility>

#include "base/text/header_text.h"
#include "base/text/idna.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::auth {

using base::text::ascii_domain;
using base::text::ascii_lower;
using base::text::is_white_space;
using base::text::next_code_point;
using base::text::organizational_domain;
using base::text::trim_ascii_space;

namespace {

// One part between semicolons, such as "spf=pass smtp.mailfrom=a.example". Method and result are
// stored in lower case, so the comparisons with literals further down need no folding.
struct Statement {
  std::string method;
  std::string result;
  std::vector<AuthProperty> properties;

  // Finds the first property of that name. Names were lowered by auth_property, so `name` has to
  // be lower case. The pointer goes into `properties`.
  const AuthProperty* property(std::string_view name) const {
    for (const auto& p : properties) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
};

// Moves `pos` past one code point and returns its bytes, so a multi-byte character enters a token
// whole.
std::string_view next_char(std::string_view s, std::size_t& pos, char32_t& cp) {
  const std::size_t start = pos;
  cp = next_code_point(s, pos);
  return s.substr(start, pos - start);
}

// Keeps the first word as the id even though the header is rejected: same_provider compares it
// with the account, and without it the forced fail could be dropped at that gate.
AuthResults fallback(std::string_view header) {
  AuthResults r;
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t p = pos;
    char32_t cp;
    next_char(header, p, cp);
    if (!is_white_space(cp)) break;
    pos = p;
  }
  std::string word;
  while (pos < header.size()) {
    std::size_t p = pos;
    char32_t cp;
    const auto ch = next_char(header, p, cp);
    if (is_white_space(cp) || cp == '"' || cp == '(' || cp == ';') break;
    word += ch;
    pos = p;
  }
  // A word containing "=" is a statement such as "spf=pass", not a server id.
  if (!word.empty() && word.find('=') == std::string::npos) r.authserv_id = ascii_lower(word);
  r.dmarc = "fail";
  return r;
}

// The worst result of the statements `pick` selects; the later one wins a
// tie.
template <class Pick>
std::optional<std::string> worst(const std::vector<Statement>& st, Pick&& pick) {
  std::optional<std::string> best;
  // Below the lowest rank, 0, so the first selected statement is taken even if it is a pass.
  // Nothing selected gives no value, which is not the same as the result "none".
  int rank = -1;
  for (const auto& s : st) {
    if (!pick(s)) continue;
    const int r = result_rank(s.result);
    if (r >= rank) {
      rank = r;
      best = s.result;
    }
  }
  return best;
}

struct ProviderDomain {
  std::string_view domain;
  std::string_view provider;
};

// Keys are matched exactly, so a host name has to be reduced by organizational_domain first.
// Listing several domains per provider lets an account at gmail.com match a server under
// google.com, as both become "google".
constexpr std::array<ProviderDomain, 22> kProviders = {{
    {"outlook.com", "microsoft"},     {"hotmail.com", "microsoft"},   {"live.com", "microsoft"},
    {"office365.com", "microsoft"},   {"microsoft.com", "microsoft"}, {"gmail.com", "google"},
    {"googlemail.com", "google"},     {"google.com", "google"},       {"yahoo.com", "yahoo"},
    {"aol.com", "yahoo"},             {"yahoodns.net", "yahoo"},      {"icloud.com", "apple"},
    {"me.com", "apple"},              {"mac.com", "apple"},           {"apple.com", "apple"},
    {"zoho.com", "zoho"},             {"zoho.eu", "zoho"},            {"zohomail.com", "zoho"},
    {"zohomail.eu", "zoho"},          {"fastmail.com", "fastmail"},   {"fastmail.fm", "fastmail"},
    {"messagingengine.com", "fastmail"},
}};

}  // namespace

void auth_token_push(AuthToken& token, std::string_view ch, bool quoted) {
  // The size before appending is the position of this "=". Later ones belong to the value: "a=b=c"
  // keeps eq at 1.
  if (!quoted && ch == "=" && !token.eq) token.eq = token.text.size();
  token.text += ch;
}

std::optional<std::vector<AuthToken>> auth_tokens(std::string_view text, bool quotes_in_comments) {
  enum class State { Top, Quoted, Comment };
  std::vector<AuthToken> tokens;
  std::optional<AuthToken> current;
  auto end_token = [&] {
    if (current) tokens.push_back(std::move(*current));
    current.reset();
  };
  State state = State::Top;
  int depth = 0;
  bool comment_quoted = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    const std::string_view ch = next_char(text, pos, cp);
    switch (state) {
      case State::Top:
        if (is_white_space(cp)) {
          end_token();
        } else if (cp == '"') {
          // A quote inside a token continues it, so x="a b" is one token. A quote outside starts
          // one, even if it turns out empty.
          if (!current) current = AuthToken{};
          state = State::Quoted;
        } else if (cp == '(') {
          end_token();
          state = State::Comment;
          depth = 1;
          comment_quoted = false;
        } else if (cp == ';') {
          end_token();
          // The separator flag tells this from a quoted ";", which has the same text but must not
          // begin a new statement.
          tokens.push_back(AuthToken{";", std::nullopt, true});
        } else if (cp == ')' || cp == '\\') {
          return std::nullopt;
        } else {
          if (!current) current = AuthToken{};
          auth_token_push(*current, ch, false);
        }
        break;
      case State::Quoted:
        if (cp == '"') {
          state = State::Top;
        } else if (cp == '\\') {
          if (pos >= text.size()) return std::nullopt;
          char32_t next;
          const auto lit = next_char(text, pos, next);
          auth_token_push(*current, lit, true);  // NOLINT(bugprone-unchecked-optional-access): the quoted state begins a token
        } else {
          auth_token_push(*current, ch, true);  // NOLINT(bugprone-unchecked-optional-access): the quoted state begins a token
        }
        break;
      case State::Comment:
        if (cp == '\\') {
          if (pos >= text.size()) return std::nullopt;
          char32_t skipped;
          next_char(text, pos, skipped);
        } else if (quotes_in_comments && cp == '"') {
          // For ("a)") this reading sees one whole comment. The plain reading ends the comment at
          // the first parenthesis, then meets a quote that never closes and returns nothing.
          // parse_auth_results treats such a disagreement as a failure.
          comment_quoted = !comment_quoted;
        } else if (!comment_quoted && cp == '(') {
          ++depth;
        } else if (!comment_quoted && cp == ')') {
          if (--depth == 0) state = State::Top;
        }
        break;
    }
  }
  if (state != State::Top) return std::nullopt;
  end_token();
  return tokens;
}

std::optional<AuthProperty> auth_property(const AuthToken& token) {
  if (!token.eq) return std::nullopt;
  return AuthProperty{ascii_lower(std::string_view(token.text).substr(0, *token.eq)), token.text.substr(*token.eq + 1)};
}

// A higher rank is worse. A word not listed, "permerror" for example, gets 5: worse than softfail,
// but still behind an explicit fail. Expects lower case.
int result_rank(std::string_view r) {
  if (r == "pass") return 0;
  if (r == "none") return 1;
  if (r == "neutral" || r == "policy") return 2;
  if (r == "temperror") return 3;
  if (r == "softfail") return 4;
  if (r == "fail") return 6;
  return 5;
}

AuthResults parse_auth_results(std::string_view header) {
  const auto plain = auth_tokens(header, false);
  const auto quoted = auth_tokens(header, true);
  if (!plain || !quoted || *plain != *quoted) return fallback(header);

  // One group exists from the start, so groups.back() is valid for the first token and group 0 is
  // whatever precedes the first semicolon.
  std::vector<std::vector<AuthToken>> groups(1);
  for (const auto& t : *plain) {
    if (t.separator) {
      groups.emplace_back();
    } else {
      groups.back().push_back(t);
    }
  }
  AuthResults r;
  std::vector<Statement> statements;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    auto& group = groups[g];
    // Join "method=" + "result", and "method" + "=result".
    std::vector<AuthToken> joined;
    for (auto& t : group) {
      if (!joined.empty()) {
        AuthToken& last = joined.back();
        // Traced for "spf = pass": "=" is appended to "spf" and sets eq to 3, which is now the
        // last byte, so "pass" is appended too and gives "spf=pass". A following token with its
        // own "=" is a property and is not joined.
        const bool eq_last = last.eq && *last.eq + 1 == last.text.size();
        if (eq_last && !t.eq) {
          last.text += t.text;
          continue;
        }
        if (!last.eq && !t.text.empty() && t.text.front() == '=') {
          last.eq = last.text.size();
          last.text += t.text;
          continue;
        }
      }
      joined.push_back(std::move(t));
    }
    if (joined.empty()) continue;
    const AuthToken& first = joined.front();
    if (!first.eq) {
      // Only group 0 can name the server. A bare word opening a later group, as in "; none",
      // carries no verdict and is skipped.
      if (g == 0) r.authserv_id = ascii_lower(first.text);
      continue;
    }
    std::string_view method = std::string_view(first.text).substr(0, *first.eq);
    // Cuts a version from the method, so "dkim/1=pass" counts as dkim.
    const auto slash = method.find('/');
    if (slash != std::string_view::npos) method = method.substr(0, slash);
    Statement s;
    s.method = ascii_lower(trim_ascii_space(method));
    s.result = ascii_lower(trim_ascii_space(std::string_view(first.text).substr(*first.eq + 1)));
    if (s.method.empty() || s.result.empty()) continue;
    for (std::size_t i = 1; i < joined.size(); ++i) {
      if (auto p = auth_property(joined[i])) s.properties.push_back(std::move(*p));
    }
    statements.push_back(std::move(s));
  }

  // Once one SPF statement has smtp.mailfrom, those without it are left out. A pass with
  // smtp.mailfrom next to a fail with only smtp.helo therefore gives pass.
  bool any_mailfrom = false;
  for (const auto& s : statements) {
    if (s.method == "spf" && s.property("smtp.mailfrom")) any_mailfrom = true;
  }
  r.spf = worst(statements, [&](const Statement& s) {
    return s.method == "spf" && (!any_mailfrom || s.property("smtp.mailfrom"));
  });
  // A single passing signature is enough; failed ones count only when there is no pass.
  bool dkim_pass = false;
  for (const auto& s : statements) {
    if (s.method == "dkim" && s.result == "pass") dkim_pass = true;
  }
  r.dkim = dkim_pass ? std::optional<std::string>("pass")
                     : worst(statements, [](const Statement& s) { return s.method == "dkim"; });
  r.dmarc = worst(statements, [](const Statement& s) { return s.method == "dmarc"; });
  r.arc = worst(statements, [](const Statement& s) { return s.method == "arc"; });

  // Survives only if each DMARC statement has a readable header.from and all agree; the first that
  // does not clears it and ends the loop.
  std::optional<std::string> from;
  bool from_ok = false;
  for (const auto& s : statements) {
    if (s.method != "dmarc") continue;
    const AuthProperty* p = s.property("header.from");
    const auto d = p ? ascii_domain(p->value) : std::nullopt;
    if (!d || (from && *from != *d)) {
      from_ok = false;
      from.reset();
      break;
    }
    from = d;
    from_ok = true;
  }
  if (from_ok) r.dmarc_from = from;
  return r;
}

std::string provider_name(std::string_view domain) {
  for (const auto& p : kProviders) {
    if (p.domain == domain) return std::string(p.provider);
  }
  // An unlisted domain is its own provider, so both sides then have to reduce to the same domain.
  return std::string(domain);
}

bool same_provider(const std::optional<std::string>& authserv_id, std::string_view imap_host) {
  const std::string account = provider_name(organizational_domain(imap_host));
  // Otherwise an empty account name would equal an empty server name.
  if (account.empty()) return false;
  // Only the topmost header is read, the one the receiving server put on
  // top of anything written before it. Microsoft's servers write theirs
  // without the authserv-id RFC 8601 asks for, so for its accounts a header
  // without one is that server's; for any other provider it is not.
  if (!authserv_id) return account == "microsoft";
  return provider_name(organizational_domain(*authserv_id)) == account;
}

std::optional<AuthResults> auth_for_account(const std::optional<AuthResults>& auth, std::string_view imap_host) {
  if (!auth || !same_provider(auth->authserv_id, imap_host)) return std::nullopt;
  return auth;
}

std::optional<records::AuthResults> auth_for_account(const std::optional<records::AuthResults>& auth,
                                                     std::string_view imap_host) {
  if (!auth || !same_provider(auth->authservId, imap_host)) return std::nullopt;
  return auth;
}

}  // namespace kelv::core::mail::auth
