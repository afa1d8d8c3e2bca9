/*
 * Resolves a contract name to its canonical form by searching the tables in turn, canonical names
 * before aliases.
 */
#include "app/ui/contract.h"

#include <string>

namespace kelv::app::ui {

namespace {
// Globals that are not generated from a schema: the text tables (generated
// from ui/texts) and the palette.
constexpr std::string_view kOtherGlobals[] = {"SharedTexts", "SettingsStrings", "Palette", "MakerTexts", "ListsTexts"};
}  // namespace

std::optional<std::string_view> canonical_name(std::string_view name) {
  for (std::string_view g : kOtherGlobals) {
    if (g == name) return g;
  }
  for (const ContractGlobal& g : contract_globals()) {
    if (g.name == name) return g.name;
  }
  for (const ContractRecord& r : contract_records()) {
    if (r.name == name) return r.name;
  }
  for (const ContractMember& m : contract_members()) {
    // The length test comes first, so the index of the dot is within `name`.
    if (name.size() == m.global.size() + 1 + m.name.size() && name.starts_with(m.global) &&
        name[m.global.size()] == '.' && name.ends_with(m.name)) {
      // The table holds the two halves apart, so this returns the caller's own view, valid only
      // while the caller's text lives.
      return name;
    }
  }
  for (std::string_view c : contract_components()) {
    if (c == name) return c;
  }
  for (const ContractAlias& a : contract_aliases()) {
    if (a.alias == name) return a.canonical;
  }
  return std::nullopt;
}

}  // namespace kelv::app::ui
