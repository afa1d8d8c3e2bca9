// Crash-report consent and scrubbing. Reports leave the process only while
// the user's "diagnostics" setting reads "on", and only after scrub_event has
// stripped everything personal from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kelv::core::diagnostics {

inline constexpr std::string_view kSettingKey = "diagnostics";
inline constexpr std::string_view kReleaseVersion = "0.3.3";

// The two settings-store operations the consent needs; the cache database
// provides them once it is open.
class SettingsAccess {
 public:
  virtual ~SettingsAccess() = default;
  virtual Result<std::optional<std::string>> get(std::string_view key) = 0;
  virtual Result<void> set(std::string_view key, std::string_view value) = 0;
};

enum class Consent : std::uint8_t { Off = 0, On = 1, NeverChosen = 2 };

// Reads the process-wide consent flag (0 until diagnostics_load).
bool diagnostics_enabled();
void set_diagnostics_enabled(bool on);

// "on" is On, "off" is Off; anything else, a missing value or a failed read
// is NeverChosen.
Consent diagnostics_setting_read(SettingsAccess& settings);
// Loads the flag from the setting (never chosen counts as off).
void diagnostics_load(SettingsAccess& settings);
// Stores "on"/"off"; the flag follows only when the store succeeded.
Result<void> diagnostics_setting_set(SettingsAccess& settings, bool enabled);

// "kelvaran-core@0.3.3", built once.
const std::string& crash_release_name();

// The fixed code that replaces an error text in a report.
std::string error_category(std::optional<std::string_view> text);
// Masks e-mail addresses and the user name after a home-directory prefix.
std::string redact_text(std::string_view text);
// Also masks path components equal to the local user's login name.
std::string redact_path(std::string_view path);
void scrub_frames(nlohmann::json& frames);
// The event as it may leave the machine, or nothing when consent is off.
std::optional<nlohmann::json> scrub_event(nlohmann::json event);

}  // namespace kelv::core::diagnostics
