/*
 * Turns identifiers into catalogue text in the language the caller passes: an error code becomes a
 * sentence, and the shortcut help becomes rows of a label with its keys. Both functions build
 * their strings anew on each call and keep no state, so after a change of language the caller has
 * to ask again.
 */
#include "app/texts/window_lists.h"

#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string resolve_error_text(Lang lang, std::string_view code) {
  struct Row {
    std::string_view code;
    TextKey text;
  };
  // The table holds catalogue keys instead of sentences, so it can be constexpr and serve every
  // language.
  static constexpr Row kRows[] = {
      {"quota_exceeded", TextKey::WindowLists_resolve_quota_exceeded},
      {"forbidden_target", TextKey::WindowLists_resolve_forbidden_target},
      {"too_many_redirects", TextKey::WindowLists_resolve_too_many_redirects},
      {"upstream_timeout", TextKey::WindowLists_resolve_upstream_timeout},
      {"upstream_error", TextKey::WindowLists_resolve_upstream_error},
      {"google_account", TextKey::WindowLists_resolve_google_account},
      {"invalid_api_key", TextKey::WindowLists_resolve_invalid_api_key},
      {"unreachable", TextKey::WindowLists_resolve_unreachable},
  };
  // A code is matched exactly, letter case included. No code gives the
  // general sentence; a code this version has no sentence for is shown as
  // the service sent it, which says more than the general sentence would.
  if (code.empty()) return std::string(text(TextKey::WindowLists_resolve_failed, lang));
  // "upstream_timeout" stops at the fourth row; "Upstream_timeout" matches none and comes back
  // unchanged.
  for (const Row& r : kRows) {
    if (r.code == code) return std::string(text(r.text, lang));
  }
  return std::string(code);
}

// Symbols and letters are literals, while the names of keys come from the catalogue. "Ctrl+"
// brings its own plus sign, but the shift text is joined straight to the click text, so any
// separator between them has to be part of the catalogue entry.
std::vector<ShortcutRow> keyboard_shortcut_list(Lang lang) {
  auto s = [lang](TextKey key) { return std::string(text(key, lang)); };
  const std::string click = s(TextKey::WindowLists_key_click);
  return {
      {s(TextKey::WindowLists_shortcut_next_message), {"J", "\u2193"}},
      {s(TextKey::WindowLists_shortcut_previous_message), {"K", "\u2191"}},
      {s(TextKey::WindowLists_shortcut_reply), {"R"}},
      {s(TextKey::WindowLists_shortcut_reply_all), {"A"}},
      {s(TextKey::WindowLists_shortcut_forward), {"F"}},
      {s(TextKey::WindowLists_shortcut_archive), {"E"}},
      {s(TextKey::WindowLists_shortcut_delete), {s(TextKey::WindowLists_key_delete), "#"}},
      {s(TextKey::WindowLists_shortcut_star), {"S"}},
      {s(TextKey::WindowLists_shortcut_mark_read), {"U"}},
      {s(TextKey::WindowLists_shortcut_compose), {"C"}},
      {s(TextKey::WindowLists_shortcut_search), {"/"}},
      {s(TextKey::SharedTexts_keyboard_shortcuts_label), {"?"}},
      {s(TextKey::WindowLists_shortcut_close_message), {s(TextKey::WindowLists_key_escape)}},
      {s(TextKey::WindowLists_shortcut_select_several), {"Ctrl+" + click}},
      {s(TextKey::WindowLists_shortcut_select_range), {s(TextKey::WindowLists_key_shift) + click}},
      {s(TextKey::WindowLists_shortcut_select_all), {"Ctrl+A"}},
  };
}

}  // namespace kelv::app::texts
