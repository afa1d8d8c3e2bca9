/*
 * Builds the message for a reply draft, reports what a raw draft contains, picks the drafts folder
 * and prepares UID lists for download. The functions are independent of one another and work only
 * on their arguments.
 */
#include "core/mail/mime/drafts.h"

#include <algorithm>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/encode.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/writer.h"

namespace kelv::core::mail::mime {
Result<Bytes> build_draft_message(const Account& account, const ReplyDraft& draft) {
  // Checked before anything is built; the normalized form has its angle brackets, so "a@b" goes on
  // as "<a@b>".
  auto id = normalize_message_id(draft.messageId);
  if (!id) return fail(CoreError::message("Message-ID de brouillon invalide"));
  NewEmail m;
  m.to = draft.to;
  m.cc = draft.cc;
  m.subject = draft.subject;
  m.bodyText = draft.body;
  m.inReplyTo = draft.inReplyTo;
  m.references = draft.references;
  auto built = build_outgoing_message(account, m, nullptr, {}, *id);
  if (!built) return fail(built.error());
  return std::move(built->bytes);
}

std::vector<int> draft_content_flags(std::string_view raw) {
  auto parsed = parse_message(raw);
  // An unreadable message gives code 4 alone, since nothing else can be told about it.
  if (!parsed) return {4};
  const auto& m = **parsed;
  bool html = false;
  int plain = 0;
  for (const auto& p : m.parts) {
    if (p.kind == BodyKind::Html) html = true;
    if (p.kind == BodyKind::Text && p.content_type && p.content_type->is("text", "plain")) ++plain;
    else if (p.kind == BodyKind::Text && !p.content_type) ++plain;
  }
  std::vector<int> out;
  if (html) out.push_back(0);
  if (plain > 1 || !m.attachments.empty()) out.push_back(1);
  if (!flatten_addresses(m.cc).empty()) out.push_back(2);
  if (!flatten_addresses(m.bcc).empty()) out.push_back(3);
  return out;
}

std::optional<std::string> drafts_folder_name(const std::vector<FolderEntry>& folders) {
  // The first marked folder wins over a match by name.
  for (const auto& f : folders)
    if (f.marked_drafts) return f.name;
  const FolderEntry* best = nullptr;
  // Among names with the drafts role the shortest wins; the strict "<" keeps the earlier one on a
  // tie.
  for (const auto& f : folders)
    if (folder_role_by_name(f.name) == FolderRole::Drafts && (!best || f.name.size() < best->name.size())) best = &f;
  if (best) return best->name;
  return std::nullopt;
}

// Takes its list by value, so sorting leaves the caller's order alone. {7, 3, 7} gives "3,7", and
// an empty list gives "".
std::string uid_set_text(std::vector<std::uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::string out;
  for (auto u : uids) {
    if (!out.empty()) out += ',';
    out += std::to_string(u);
  }
  return out;
}

std::vector<std::vector<std::uint32_t>> uid_batches(const std::vector<std::uint32_t>& uids,
                                                    const std::map<std::uint32_t, std::uint64_t>& sizes,
                                                    std::size_t max_count, std::uint64_t max_bytes) {
  std::vector<std::vector<std::uint32_t>> out;
  std::vector<std::uint32_t> cur;
  std::uint64_t total = 0;
  for (auto u : uids) {
    // Without any sizes only the count limits a batch.
    if (sizes.empty()) {
      if (cur.size() >= max_count) {
        out.push_back(std::move(cur));
        cur.clear();
      }
    } else {
      auto it = sizes.find(u);
      // A UID with no known size counts as 0 bytes.
      std::uint64_t s = it == sizes.end() ? 0 : it->second;
      // The test for an empty batch lets a message larger than `max_bytes` through in a batch of
      // its own. With a limit of 100, sizes 60, 50 and 200 give three batches.
      if (!cur.empty() && (cur.size() >= max_count || total + s > max_bytes)) {
        out.push_back(std::move(cur));
        cur.clear();
        total = 0;
      }
      total += s;
    }
    cur.push_back(u);
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace kelv::core::mail::mime
