#include "core/mail/imap/folder_roles.h"

#include "core/mail/imap/protocol/mutf7.h"
#include "core/mail/imap/protocol/token.h"
#include "core/mail/mime/contents.h"
#include "base/text/neighbour_helpers.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::imap {

using records::FolderRole;

std::string default_folder_display_name(FolderRole role, std::string_view name) {
  switch (role) {
    case FolderRole::Inbox: return "Boîte de réception";
    case FolderRole::Sent: return "Envoyés";
    case FolderRole::Drafts: return "Brouillons";
    case FolderRole::Trash: return "Corbeille";
    case FolderRole::Spam: return "Spam";
    case FolderRole::Archive: return "Archives";
    case FolderRole::Other: break;
  }
  // A name that does not decode is shown whole, as the server sent it: its
  // separators may lie inside the bad encoding, and a piece of it would
  // read as another name. Its invisible characters (controls among them)
  // are marked, so that it never reads as nothing. A name whose last level
  // is empty is shown whole too.
  if (!decode_modified_utf7(name)) return base::text::mask_invisible_characters(name);
  std::string_view last = name;
  if (auto p = name.rfind('/'); p != std::string_view::npos) last = name.substr(p + 1);
  else if (auto q = name.rfind('.'); q != std::string_view::npos) last = name.substr(q + 1);
  return display_mailbox_name(last.empty() ? name : last);
}

std::optional<std::string> find_sent_folder(const std::vector<std::pair<std::string, FolderRole>>& folders) {
  for (const auto& [n, r] : folders)
    if (r == FolderRole::Sent) return n;
  for (const auto& [n, r] : folders)
    if (mime::folder_role_by_name(n) == FolderRole::Sent) return n;
  return std::nullopt;
}

bool server_keeps_sent(const records::Account& account) {
  if (account.provider && (*account.provider == "google" || *account.provider == "microsoft")) return true;
  std::string_view h = account.smtpHost;
  while (!h.empty() && (h.front() == ' ' || h.front() == '\t' || h.front() == '\n' || h.front() == '\r'))
    h.remove_prefix(1);
  while (!h.empty() && (h.back() == ' ' || h.back() == '\t' || h.back() == '\n' || h.back() == '\r' || h.back() == '.'))
    h.remove_suffix(1);
  std::string host = ascii_lower(h);
  for (const char* d : {"gmail.com", "googlemail.com", "office365.com", "outlook.com"}) {
    std::string dom(d);
    if (host == dom || (host.size() > dom.size() && host.ends_with("." + dom))) return true;
  }
  return false;
}

// The one table of media types by extension is the text library's, which
// the contents extraction reads for TNEF attachments.
std::string mime_type_for_name(std::string_view name) { return base::text::mime_from_file_name(name); }

std::optional<std::string> message_id_search_key(std::string_view id) {
  while (!id.empty() && (id.front() == ' ' || id.front() == '\t' || id.front() == '\r' || id.front() == '\n'))
    id.remove_prefix(1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\t' || id.back() == '\r' || id.back() == '\n'))
    id.remove_suffix(1);
  if (id.empty()) return std::nullopt;
  for (char c : id)
    if (c < '!' || c > '~' || c == '\\' || c == '"') return std::nullopt;
  return "HEADER Message-ID \"" + std::string(id) + "\"";
}

}  // namespace kelv::core::mail::imap
