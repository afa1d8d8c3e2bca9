// Launch actions: what a second start of the program hands to the running
// one over the single-instance socket, as a JSON array of actions:
// {"Mailto":{"to":[...],"subject":"..."}} or {"Eml":"<path>"}.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

struct LaunchMailto {
  std::vector<std::string> to;
  std::string subject;
  bool operator==(const LaunchMailto&) const = default;
};
template <>
struct RecordInfo<LaunchMailto> {
  static constexpr std::string_view name = "Mailto";
  static constexpr std::string_view expecting = "struct variant Launch::Mailto";
  static constexpr auto fields = std::tuple{field("to", &LaunchMailto::to), field("subject", &LaunchMailto::subject)};
};

struct Launch {
  enum class Kind : std::uint8_t { Mailto, Eml };
  Kind kind = Kind::Mailto;
  LaunchMailto mailto;
  // Eml: the file to open.
  std::string path;
  bool operator==(const Launch&) const = default;
};

template <>
struct Codec<Launch> {
  static bool read(JsonReader& in, Launch& out);
  static bool read(const Json& j, Launch& out, ValueIn& in);
};

// The single-instance message; fails with "path contains invalid UTF-8
// characters" for a path that is not UTF-8.
std::expected<std::string, std::string> json_write_launch_list(const std::vector<Launch>& actions);

}  // namespace kelv::core::records
