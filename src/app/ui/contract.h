// The user-interface contract as data: every global, member and record the
// views and the logic may use, and the other names they are known by.
// Generated from the schemas and docs/ui/aliases.tsv; tests check that each
// entry exists on the live objects and that every alias resolves.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kelv::app::ui {

enum class MemberKind { Property, Callback, Function };

struct ContractGlobal {
  std::string_view name;
  bool exported;
  std::string_view note;
};

struct ContractMember {
  std::string_view global;
  std::string_view name;
  MemberKind kind;
  std::string_view type;
  std::string_view note;
};

struct ContractRecord {
  std::string_view name;
  int fields;
  std::string_view note;
};

// `alias` is another name for `canonical` ("Global", "Global.member", a
// record name or a view component's name); `note` says how the two relate
// when it is not plain.
struct ContractAlias {
  std::string_view alias;
  std::string_view canonical;
  std::string_view note;
};

std::span<const ContractGlobal> contract_globals();
std::span<const ContractMember> contract_members();
std::span<const ContractRecord> contract_records();
std::span<const ContractAlias> contract_aliases();
// The view components the alias table names as canonical, each one a QML
// file of ui/ when the table was generated.
std::span<const std::string_view> contract_components();

// The canonical name an alias stands for; a canonical name stands for
// itself. Empty when the name is unknown.
std::optional<std::string_view> canonical_name(std::string_view name);

}  // namespace kelv::app::ui
