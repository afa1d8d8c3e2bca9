// Version texts of the updater: the Semantic Versioning 2.0.0 versions the
// update server offers, and the Debian versions the package database holds.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build-metadata identifiers
};

// One leading lower-case "v" dropped, then the exact Semantic Versioning
// 2.0.0 grammar (three numeric components without leading zeros).
std::expected<SemVer, std::string> parse_version(std::string_view text);

// Precedence, then build metadata identifier by identifier as a tie-break:
// negative, zero or positive.
int compare_versions(const SemVer& a, const SemVer& b);

// True when Debian version `a` sorts at or after `b` in the package
// manager's own order (epoch, upstream part, revision; "~" before anything).
// One leading lower-case "v" is dropped from each; a text that is not a
// Debian version answers false. Its callers compare versions of installed
// and downloaded packages, which carry a revision ("0.3.4-1") and may carry
// an epoch or a "~" pre-release: a package built from 0.3.4 has 0.3.4, which
// a semantic-version reading of "0.3.4-1" (a pre-release) would deny.
bool version_at_least(std::string_view a, std::string_view b);

// The Debian form of an offered version: the pre-release after "~" (so that
// it sorts before the release), build metadata after "+".
std::string debian_form_of(const SemVer& v);

}  // namespace kelv::updater
