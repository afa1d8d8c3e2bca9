// Display hint for the domain of a sender address: an internationalised
// domain is shown in Unicode unless it may imitate another one (invisible
// characters, scripts that no language mixes, Cyrillic letters that pass
// for Latin ones), in which case it is shown in punycode and flagged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::base::text {

struct DomainDisplay {
  std::string shown;
  bool suspicious = false;
  bool operator==(const DomainDisplay&) const = default;
};

// None for a plain ASCII domain without punycode labels.
std::optional<DomainDisplay> domain_display(std::string_view domain);

struct DomainForms {
  std::string unicode;
  std::string ascii;
};
// The two forms when IDNA refuses the domain: lower case, and punycode
// labels decoded where they decode.
DomainForms domain_display_fallback(std::string_view domain);

}  // namespace kelv::base::text
