// What the program is asked to do at start or by a second start: write to
// the recipients of a `mailto:` link, or show a saved message file. Paths
// stay bytes from the command line to the file system; they become text
// only on the single-instance wire (JSON), which cannot carry other bytes.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelv::app::startup {

struct MailtoLaunch {
  std::vector<std::string> to;
  std::string subject;
  bool operator==(const MailtoLaunch&) const = default;
};

struct EmlLaunch {
  std::filesystem::path path;  // canonical, absolute
  bool operator==(const EmlLaunch&) const = default;
};

using Launch = std::variant<MailtoLaunch, EmlLaunch>;

// The flag that asks for a start hidden in the notification area.
inline constexpr std::string_view kHiddenFlag = "--masque";

std::optional<MailtoLaunch> parse_mailto(std::string_view text);
// The addresses of a mailto: URL's address part (already decoded): cut at
// every ",", each piece trimmed, empty pieces dropped.
std::vector<std::string> mailto_recipients(std::string_view address_part);
// Every argument after the program path, in order.
std::vector<std::string> launch_arguments(int argc, const char* const* argv);

// One argument as a message file: `file://` URLs (empty or "localhost"
// host) are decoded to bytes, other arguments are taken as they are. The
// result is the canonical path of an existing regular file ending in .eml.
std::optional<std::filesystem::path> eml_path_of(std::string_view arg);

// The command line without the program name, in order. Unusable arguments
// are dropped (paths with a DEBUG line).
std::vector<Launch> parse_launch_args(const std::vector<std::string>& args);

// The wire form (the launch record of the core): one compact JSON array of
// {"Mailto":{"to":[...],"subject":s}} and {"Eml":path}. A path that is not UTF-8 cannot be written: the error is
// "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> launches_to_json(const std::vector<Launch>& launches);
std::expected<std::vector<Launch>, std::string> launches_from_json(std::string_view text);

// Recipients and subject as a log line may show them: counted, not named,
// unless the log is at TRACE.
std::string describe_launch_for_log(const Launch& launch);

}  // namespace kelv::app::startup
