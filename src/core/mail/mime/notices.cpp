/*
 * Turns new messages into the data and texts of desktop notices. Messages are sorted by UID and
 * grouped by conversation key, and each group becomes one notice with a cleaned subject, its
 * latest example lines and, where a sender can be answered, reply data. Ids are hashes of the
 * account and a key, so equal input gives the same id without any stored state. The title and body
 * are made in a separate step from the finished notice, whose example lines may have been merged
 * with earlier ones.
 */
#include "core/mail/mime/notices.h"

#include <openssl/sha.h>

#include <algorithm>
#include <unordered_map>

#include "core/mail/mime/encode.h"
#include "core/mail/mime/kinds.h"
#include "base/text/header_text.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::mail::mime {
namespace {

// Reply and forward words of other mail programs, in lower case.
constexpr std::string_view kPrefixWords[] = {
    // reply
    "re", "ré", "ref", "réf", "rif", "res", "aw", "antw", "antwort", "sv", "vs", "odp", "odg", "ynt", "atb", "vá",
    "απ", "σχετ", "ответ", "отв", "回复", "答复", "回覆", "返信", "회신", "رد", "תגובה", "תשובה",
    // forward ("i̇lt", the Turkish forward word, does not count in notices)
    "fw", "tr", "wg", "rv", "vl", "vb", "pd", "fwd", "enc", "ilt", "trans", "doorst", "πρθ", "转发", "轉寄", "轉發",
    "転送", "전달", "переслано", "пересл", "העבר", "تحويل"};

// Length in bytes of a prefix at the start of `s` (word, counter, colon,
// white space), or 0.
std::size_t prefix_length(std::string_view s) {
  std::size_t i = 0, chars = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(' || c == ':' || c == '[' || c == '^') break;
    if (s.substr(i).starts_with("\xEF\xBC\x9A")) break;  // full-width colon
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len > 1 && trim_unicode(s.substr(i, len)).empty()) break;  // other white space
    i += len;
    ++chars;
  }
  // The limit counts characters, not bytes, because many words of the table take two or more bytes
  // a character: "ответ" is 5 characters in 10 bytes.
  if (chars == 0 || chars > 12) return 0;
  auto word = s.substr(0, i);
  auto lower = unicode_lower(word);
  bool ok = false;
  // "I" and "R" count only as capitals, and "re", "fw" and "fwd" in any case. The other words must
  // not begin with a small ASCII letter, so "Tr:" is a prefix but "tr:" is ordinary text.
  if (word == "I" || word == "R" || lower == "re" || lower == "fw" || lower == "fwd") {
    ok = true;
  } else if (!(word[0] >= 'a' && word[0] <= 'z')) {
    for (auto w : kPrefixWords) ok = ok || lower == w;
  }
  if (!ok) return 0;
  // The white space skipped is the distance between the start of the trimmed view and the start of
  // the input, which needs trim_unicode to return a view into its argument.
  auto skip_ws = [&](std::size_t k) {
    while (k < s.size()) {
      auto t = trim_unicode(s.substr(k));
      std::size_t skipped = static_cast<std::size_t>(t.data() - (s.data() + k));
      if (t.empty()) return s.size();
      if (skipped == 0) break;
      k += skipped;
    }
    return k;
  };
  std::size_t k = skip_ws(i);
  auto digits = [&](std::size_t from) {
    std::size_t d = from;
    while (d < s.size() && s[d] >= '0' && s[d] <= '9') ++d;
    return d;
  };
  // A counter needs at least one digit and the matching bracket. Otherwise k stays on the bracket,
  // the colon test below fails and the text is no prefix. "Re[2]: Hi" moves k from 2 to 5, past
  // the colon to 6 and past the blank to 7, the length returned.
  if (k < s.size() && (s[k] == '(' || s[k] == '[')) {
    char close = s[k] == '(' ? ')' : ']';
    std::size_t d = digits(k + 1);
    if (d > k + 1 && d < s.size() && s[d] == close) k = skip_ws(d + 1);
  } else if (k < s.size() && s[k] == '^') {
    std::size_t d = digits(k + 1);
    if (d > k + 1) k = skip_ws(d);
  }
  if (k < s.size() && s[k] == ':') ++k;
  else if (s.substr(k).starts_with("\xEF\xBC\x9A")) k += 3;
  else return 0;
  return skip_ws(k);
}

// Turns each run of white space into one space and drops it at both ends: "  a \n b " becomes "a
// b". A space is written only when more text follows, so a trailing run leaves nothing.
std::string collapse_white(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  bool pending = false;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > s.size()) len = s.size() - i;
    auto piece = s.substr(i, len);
    i += len;
    if (trim_unicode(piece).empty()) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out += piece;
  }
  return out;
}

// Counts the bytes that start a UTF-8 character and stops at the start of character n + 1, so no
// character is split. `cut` is true only when text remains: "aéb" with n = 2 gives "aé" and true,
// "aé" gives itself and false.
std::string first_chars(std::string_view s, std::size_t n, bool* cut) {
  std::size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  *cut = i < s.size();
  return std::string(s.substr(0, i));
}

std::string no_subject() { return std::string(lang::text(lang::CoreText::Mime_no_subject)); }

}  // namespace

std::uint32_t notice_id(std::string_view account_id, std::string_view key) {
  // The line feed keeps the pairs "a", "bc" and "ab", "c" from hashing the same text.
  std::string in = std::string(account_id) + "\n" + std::string(key);
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(in.data()), in.size(), d);
  std::uint32_t v = (static_cast<std::uint32_t>(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
  // Keeps 30 bits and adds 1, so the id lies between 1 and 2^30: never 0, and positive in a signed
  // 32-bit integer too.
  return (v & 0x3FFFFFFF) + 1;
}

std::string account_label(const Account& a) {
  if (a.displayName && !trim_unicode(*a.displayName).empty()) return *a.displayName;
  return a.email;
}

std::string sender_label(const MailListItem& m) {
  if (m.fromName && !trim_unicode(*m.fromName).empty()) return *m.fromName;
  if (m.fromAddr) return *m.fromAddr;
  return std::string(lang::text(lang::CoreText::Mime_unknown_sender));
}

std::string example_text(const MailListItem& m) {
  auto s = collapse_white(m.snippet.value_or(""));
  if (!s.empty()) {
    bool cut = false;
    auto head = first_chars(s, 160, &cut);
    // A text of exactly 160 characters is returned whole; a longer one loses the blanks at the cut
    // so that the ellipsis follows the last word directly.
    if (!cut) return s;
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + "\xE2\x80\xA6";
  }
  if (m.subject && !trim_unicode(*m.subject).empty()) return *m.subject;
  return no_subject();
}

// The first reference is by convention the start of the thread, so a first message with the id <A>
// and replies whose references begin with <A> share the key "a". Ids that are empty without their
// brackets are passed over.
std::string conversation_key(const MailListItem& m) {
  for (const auto& r : m.references) {
    auto s = base::text::strip_angle_brackets(r);
    if (!s.empty()) return unicode_lower(s);
  }
  if (m.inReplyTo) {
    auto s = base::text::strip_angle_brackets(*m.inReplyTo);
    if (!s.empty()) return unicode_lower(s);
  }
  if (m.messageId) {
    auto s = base::text::strip_angle_brackets(*m.messageId);
    if (!s.empty()) return unicode_lower(s);
  }
  // Without any id the message is a conversation of its own. The folder belongs in the key because
  // IMAP UIDs are unique only within one folder.
  return "uid:" + m.folder + ":" + std::to_string(m.uid);
}

// Strips prefixes in turn, also behind a leading list tag. "Re: [list] Re: Hello" and "[list]
// Hello" both give "[list] Hello", so a thread keeps one subject.
std::string notice_subject(std::string_view subject) {
  std::string_view t = trim_unicode(subject);
  std::optional<std::string> tag;
  for (int pass = 0; pass < 20; ++pass) {
    if (t.starts_with("[")) {
      auto close = t.find(']');
      if (close == std::string_view::npos) break;
      auto rest = t.substr(close + 1);
      auto r2 = trim_unicode(rest);
      rest = rest.substr(static_cast<std::size_t>(r2.data() - rest.data()));
      if (prefix_length(rest) == 0) break;
      // Only the first tag followed by a prefix is kept: "[a] Re: [b] Re: x" gives "[a] x".
      if (!tag) tag = std::string(t.substr(0, close + 1));
      t = rest;
      continue;
    }
    auto n = prefix_length(t);
    if (n == 0) break;
    t = t.substr(n);
  }
  auto rest = std::string(trim_unicode(t));
  if (tag) return rest.empty() ? *tag : *tag + " " + rest;
  return rest;
}

std::vector<MailNotice> conversation_notices(const Account& account, const std::string& folder,
                                             std::vector<MailListItem> messages) {
  // The groups below hold pointers into this vector, so it must not be sorted or resized after
  // this step. Ascending UIDs also put the newest message of each group last.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const MailListItem& a, const MailListItem& b) { return a.uid < b.uid; });
  std::vector<std::pair<std::string, std::vector<const MailListItem*>>> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  for (const auto& m : messages) {
    auto key = conversation_key(m);
    auto [it, fresh] = group_of.emplace(key, groups.size());
    if (fresh) groups.push_back({std::move(key), {&m}});
    else groups[it->second].second.push_back(&m);
  }
  // The NUL byte sets this key apart from the "uid:" keys and ordinary ids. All notices of an
  // account, count notices included, share this summary id.
  const auto summary = notice_id(account.id, std::string(1, '\0') + "résumé");
  const auto own = ascii_lower(account.email);
  std::vector<MailNotice> out;
  for (const auto& [key, list] : groups) {
    MailNotice n;
    n.account_id = account.id;
    n.account_label = account_label(account);
    // Searches from the newest message back, since a subject that is missing or only "Re:" comes
    // out empty.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      auto s = notice_subject((*it)->subject.value_or(""));
      if (!s.empty()) {
        n.subject = s;
        break;
      }
    }
    if (n.subject.empty()) n.subject = no_subject();
    for (const auto* m : list) n.examples.push_back({sender_label(*m), example_text(*m), m->receivedAt.value_or(0), m->uid});
    // Taken before the examples are trimmed: 8 messages leave 6 examples and a count of 8.
    n.message_count = list.size();
    if (n.examples.size() > kNoticeExampleLimit)
      n.examples.erase(n.examples.begin(), n.examples.end() - static_cast<std::ptrdiff_t>(kNoticeExampleLimit));
    n.folder = folder;
    n.open_account_id = account.id;
    n.open_folder = folder;
    n.open_uid = list.back()->uid;
    // The reply goes to the newest message whose sender has an address with "@" other than the
    // account's own; when there is none, `reply` stays empty.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const auto* m = *it;
      if (!m->fromAddr || m->fromAddr->find('@') == std::string::npos || ascii_lower(*m->fromAddr) == own) continue;
      n.reply = NoticeReply{*m->fromAddr, "Re: " + notice_subject(m->subject.value_or("")), m->references,
                            m->messageId, m->folder, m->uid};
      break;
    }
    n.notice_id = notice_id(account.id, key);
    n.summary_id = summary;
    out.push_back(std::move(n));
  }
  return out;
}

// Leaves the examples empty, which makes notice_texts show just the subject and the account label.
// The fixed key gives each account one such id, whatever the folder.
MailNotice count_notice(const Account& account, const std::string& folder, std::uint64_t count) {
  MailNotice n;
  n.account_id = account.id;
  n.account_label = account_label(account);
  auto c = std::to_string(count);
  n.subject = count == 1 ? std::string(lang::text(lang::CoreText::Mime_new_message))
                         : c + std::string(lang::text(lang::CoreText::Mime_new_messages));
  n.folder = folder;
  n.open_account_id = account.id;
  n.open_folder = folder;
  n.notice_id = notice_id(account.id, std::string(1, '\0') + "relève");
  n.summary_id = notice_id(account.id, std::string(1, '\0') + "résumé");
  return n;
}

std::pair<std::string, std::string> notice_texts(const MailNotice& n) {
  const auto lines = n.examples.size();
  if (lines == 0) return {n.subject, n.account_label};
  // message_count may be smaller than the number of examples, as its default is 0; the larger
  // number also keeps the single-message layout for one message only.
  const auto count = std::max(lines, n.message_count);
  if (count == 1) {
    const auto& e = n.examples[0];
    // An example without a snippet repeats the subject, perhaps with its "Re:", so it is compared
    // after the same stripping and not shown twice.
    if (notice_subject(e.text) == n.subject) return {e.label, n.subject + "\n" + n.account_label};
    return {e.label, n.subject + "\n" + e.text + "\n" + n.account_label};
  }
  std::string title = n.subject + " \xC2\xB7 " + std::to_string(count) +
                      std::string(lang::text(lang::CoreText::Mime_messages));
  std::string body;
  // Only the last three examples are shown: with 5, those at 2, 3 and 4.
  std::size_t from = lines > 3 ? lines - 3 : 0;
  for (std::size_t i = from; i < lines; ++i) {
    if (!body.empty()) body += "\n";
    body += lang::format(lang::CoreText::Mime_label_value, n.examples[i].label, n.examples[i].text);
  }
  return {title, body + "\n" + n.account_label};
}

// A fresh example replaces the stored one with its UID. Sorting must come before the trim, which
// drops the lowest UIDs from the front.
std::vector<NoticeExample> merge_notice_examples(const std::vector<NoticeExample>& stored,
                                                 const std::vector<NoticeExample>& fresh, std::size_t limit) {
  std::vector<NoticeExample> out;
  for (const auto& s : stored)
    if (std::none_of(fresh.begin(), fresh.end(), [&](const NoticeExample& f) { return f.uid == s.uid; })) out.push_back(s);
  out.insert(out.end(), fresh.begin(), fresh.end());
  std::stable_sort(out.begin(), out.end(), [](const NoticeExample& a, const NoticeExample& b) { return a.uid < b.uid; });
  if (out.size() > limit) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(limit));
  return out;
}

}  // namespace kelv::core::mail::mime
