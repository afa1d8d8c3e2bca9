// The link-cleaning rules document served by the maker's web API: named
// providers of patterns, switched-on decoders and opaque hosts. Every field
// is defaulted; patterns are kept as texts and never compiled while reading.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

struct Provider {
  std::string urlPattern;
  std::vector<std::string> rules;
  std::vector<std::string> rawRules;
  std::vector<std::string> referralMarketing;
  std::vector<std::string> exceptions;
  std::vector<std::string> redirections;
  bool operator==(const Provider&) const = default;
};
template <>
struct RecordInfo<Provider> {
  static constexpr std::string_view name = "Provider";
  static constexpr auto fields = std::tuple{
      field("urlPattern", &Provider::urlPattern, Read::Default),
      field("rules", &Provider::rules, Read::Default),
      field("rawRules", &Provider::rawRules, Read::Default),
      field("referralMarketing", &Provider::referralMarketing, Read::Default),
      field("exceptions", &Provider::exceptions, Read::Default),
      field("redirections", &Provider::redirections, Read::Default)};
};

struct LinkRules {
  // Ordered by name, ascending byte order; a name repeated in the text
  // keeps its last entry.
  std::map<std::string, Provider> providers;
  std::vector<std::string> decoders;
  std::vector<std::string> opaqueHosts;
  bool operator==(const LinkRules&) const = default;
};
template <>
struct RecordInfo<LinkRules> {
  static constexpr std::string_view name = "LinkRules";
  static constexpr auto fields = std::tuple{field("providers", &LinkRules::providers, Read::Default),
                                            field("decoders", &LinkRules::decoders, Read::Default),
                                            field("opaqueHosts", &LinkRules::opaqueHosts, Read::Default)};
};

}  // namespace kelv::core::records
