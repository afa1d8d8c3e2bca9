// Start at login: a desktop entry in the user's XDG autostart folder that
// starts the program hidden (`--masque`). The settings switch shows whether
// the entry exists; nothing else is stored.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::app::ui {
class SystemGlobal;
}

namespace kelv::app::desktop {

inline constexpr std::string_view kAutostartFileName = "app.kelv.mails.desktop";

// The environment the entry's place and command are read from (a table in
// tests, the process environment otherwise).
struct AutostartEnv {
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  // Set by an AppImage runtime: the image file, the path that stays valid
  // after the image's transient mount goes away.
  std::optional<std::string> appimage;
  // What /proc/self/exe names (it may end in " (deleted)" once an update
  // replaced the file).
  std::optional<std::string> self_exe;
};
AutostartEnv process_autostart_env();

// $XDG_CONFIG_HOME when absolute, else $HOME/.config, then
// autostart/app.kelv.mails.desktop; nothing when neither is usable.
std::optional<std::filesystem::path> autostart_desktop_path(const AutostartEnv& env);

// The executable the entry starts: $APPIMAGE when it names an existing
// absolute file, else the running executable without a " (deleted)" mark.
std::expected<std::filesystem::path, std::string> autostart_executable(const AutostartEnv& env);

// `path` written for an Exec key: unchanged when it only holds safe
// characters, else quoted with the quoting and escaping rules of desktop
// entries (so a space, "$", "%", "\" or a quote survive the launcher).
std::string desktop_exec_argument(std::string_view path);

// The whole entry for `executable`.
std::string autostart_entry_text(std::string_view executable);

// Writes (atomically: a temporary file renamed over the entry) or removes
// the entry. Removing an absent entry succeeds.
std::expected<void, std::string> set_autostart(const AutostartEnv& env, bool enable);

// Whether the entry exists as a regular file.
bool autostart_present(const AutostartEnv& env);

// Shows the entry's presence on the settings switch and installs its
// toggle: the entry is written or removed, then the switch shows what is
// really on disk.
void install_autostart_toggle(ui::SystemGlobal& system);

}  // namespace kelv::app::desktop
