/*
 * Describes what happened to a message's remote images, as a status line and a longer explanation,
 * both chosen by info.kind. The status joins its sentence to the tracker count, which is empty
 * when there is nothing to add. An unknown kind gives two empty strings.
 */
#include "app/texts/remote_image_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

// An empty second part drops the separator too, so callers can pass an optional text without
// testing it.
std::string join_with_dot(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!b.empty()) {
    out += " \u00b7 ";
    out += b;
  }
  return out;
}

std::string remote_tracker_count_text(Lang lang, const RemoteImageFacts& info) {
  if (info.trackers < 1) return {};
  // Loaded directly, the status already says the sender was told.
  if (same_code(info.kind, 6) && !info.gmail) return {};
  // The count picks the word: 1 takes the singular key, 3 the plural.
  const TextKey word =
      same_code(info.trackers, 1) ? TextKey::RemoteImageTexts_trackers_one : TextKey::RemoteImageTexts_trackers_many;
  return format(word, lang, info.trackers);
}

std::string remote_images_status(Lang lang, const RemoteImageFacts& info) {
  const std::string trackers = remote_tracker_count_text(lang, info);
  auto tx = [lang](TextKey key) { return text(key, lang); };
  if (same_code(info.kind, 1)) return join_with_dot(tx(TextKey::RemoteImageTexts_hidden), trackers);
  if (same_code(info.kind, 2)) {
    return join_with_dot(format(TextKey::RemoteImageTexts_turned_off, lang, tx(TextKey::SharedTexts_settings_label),
                                tx(TextKey::SharedTexts_privacy_label)),
                         trackers);
  }
  // The tracker count is left out for kinds 3, 4 and 5.
  if (same_code(info.kind, 3)) return std::string(tx(TextKey::RemoteImageTexts_never_loaded));
  if (same_code(info.kind, 4)) return format(TextKey::RemoteImageTexts_not_loaded, lang, info.reason);
  if (same_code(info.kind, 5)) {
    return std::string(tx(info.quota ? TextKey::RemoteImageTexts_proxy_quota : TextKey::RemoteImageTexts_proxy_unavailable));
  }
  if (same_code(info.kind, 6)) {
    if (info.gmail) return join_with_dot(tx(TextKey::RemoteImageTexts_loaded_from_device), trackers);
    // With no trackers the line says the sender sees the IP address; with one or more, that the
    // sender was told.
    const std::string_view who =
        tx(info.trackers < 1 ? TextKey::RemoteImageTexts_sender_sees_ip : TextKey::RemoteImageTexts_sender_was_told);
    return join_with_dot(tx(TextKey::RemoteImageTexts_loaded_directly), who);
  }
  if (same_code(info.kind, 7)) return join_with_dot(tx(TextKey::RemoteImageTexts_shown), trackers);
  return {};
}

// Only kinds 5, 6 and 7 have an explanation; the others give an empty string.
std::string remote_images_explanation(Lang lang, const RemoteImageFacts& info) {
  if (same_code(info.kind, 5)) return std::string(text(TextKey::RemoteImageTexts_direct_sees_ip, lang));
  if (same_code(info.kind, 6)) {
    if (info.gmail) return std::string(text(TextKey::SharedTexts_gmail_images_note, lang));
    if (info.trackers < 1) return std::string(text(TextKey::RemoteImageTexts_loaded_directly_sees_ip, lang));
    std::string who = tracker_count_label(lang, info.trackers);
    // The names are optional: without them the tracker count stands alone, with no empty
    // parentheses.
    if (!info.tracker_names.empty()) who += " (" + std::string(info.tracker_names) + ")";
    return format(TextKey::RemoteImageTexts_loaded_directly_reported, lang, who);
  }
  if (same_code(info.kind, 7)) return std::string(text(TextKey::RemoteImageTexts_proxy_loaded, lang));
  return {};
}

}  // namespace kelv::app::texts
