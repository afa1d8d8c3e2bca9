/*
 * Compares folders for the sidebar, and reads and tidies loosely typed preference JSON. The folder
 * comparison uses the role's rank first and the lower-cased name only on a tie. The preference
 * functions treat a missing or wrongly typed member as absent instead of failing, and no state is
 * kept between calls.
 */
#include "core/records/folder_order.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kelv::core::records {

namespace {
// The root locale keeps the order independent of the user's language; Turkish rules, for example,
// would lower "I" to a dotless letter.
std::string lower(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// Three outcomes: true, false, or nullopt when nothing usable is there. The number 1 and the
// string "true" both give nullopt.
std::optional<bool> flag(const Json& prefs, const char* key) {
  if (!prefs.is_object()) return std::nullopt;
  const auto it = prefs.find(key);
  if (it == prefs.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}
}  // namespace

int folder_sidebar_rank(FolderRole r) {
  switch (r) {
    case FolderRole::Inbox: return 0;
    case FolderRole::Drafts: return 1;
    case FolderRole::Sent: return 2;
    case FolderRole::Archive: return 3;
    case FolderRole::Spam: return 4;
    case FolderRole::Trash: return 5;
    case FolderRole::Other: return 6;
  }
  return 6;
}

bool folder_order_less(const Folder& a, const Folder& b) {
  const int ra = folder_sidebar_rank(a.role), rb = folder_sidebar_rank(b.role);
  if (ra != rb) return ra < rb;
  return lower(a.displayName) < lower(b.displayName);
}

ConversationPrefs conversation_prefs(const Json& prefs) {
  ConversationPrefs out;
  const auto chosen = flag(prefs, "conversationsChosen");
  const auto conversations = flag(prefs, "conversations");
  if (chosen == true) {
    out.conversation_view = conversations.value_or(true);
  } else if (chosen == false) {
    // An explicit false overrides the stored value: with `conversationsChosen` false and
    // `conversations` false the view is still on.
    out.conversation_view = true;
  } else {
    out.conversation_view = conversations.value_or(true);
  }
  if (prefs.is_object()) {
    const auto it = prefs.find("unreadCount");
    if (it != prefs.end() && it->is_string() && it->get_ref<const std::string&>() == "messages")
      out.unread_by_conversation = false;
  }
  return out;
}

void prune_muted_since(Json& prefs) {
  if (!prefs.is_object()) return;
  auto since = prefs.find("mutedSince");
  if (since == prefs.end() || !since->is_object()) return;
  // Stays empty when `mutedThreads` is missing or not an array, and then every entry of
  // `mutedSince` is erased.
  std::vector<std::string> listed;
  const auto threads = prefs.find("mutedThreads");
  if (threads != prefs.end() && threads->is_array())
    for (const auto& t : *threads)
      if (t.is_string()) listed.push_back(t.get<std::string>());
  for (auto it = since->begin(); it != since->end();) {
    if (std::find(listed.begin(), listed.end(), it.key()) == listed.end()) {
      // Erasing invalidates the iterator, so the loop continues from the one erase returns.
      it = since->erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kelv::core::records
