// The self-updater inside the application: the process's update client,
// the check at start, the update banner's run and restart, the package
// repository offer, and the stored channel choice.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update-client/run.h"
#include "updater/config.h"

namespace kelv::app::shell {
struct AptHooks;
struct UpdateHooks;
}

namespace kelv::app::updates {

// The update server the program asks (its "/v1" path is added).
inline constexpr std::string_view kUpdateServer = "https://updates.kelvaran.app";
// Base64 of the minisign public-key file the release artefacts are signed
// with (public: it only verifies).
inline constexpr std::string_view kReleasePublicKey = "dW50cnVzdGVkIGNvbW1lbnQ6IEtlbHZhcmFuIHJlbGVhc2Uga2V5IEIzOEUyNUQzMjM1QjQ4RUQKUldUdFNGc2oweVdPc3hDaithM1diUjdMY1J3MjBSTGpOSmtROVZCbE5qNDI2NFh2dEkrK1FxbC8K";
// SHA-256 of the package repository's signing key as the repository serves
// it; when set, the repository set-up installs no other key. Empty, the key
// the update server serves over https is the one installed.
inline constexpr std::string_view kAptKeySha256 = "";

updater::UpdaterDefaults updater_defaults(const std::filesystem::path& data_dir, std::string version);

// The updater's configuration: the defaults with the application's data
// directory as state folder, or none when there is no data directory.
std::optional<updater::UpdaterDefaults> updater_config();

// The process's update client behind its lock; empty until installed, or
// for good when there is no data directory.
update_client::UpdaterCell& update_client_cell();
// Set while an update run is going; the check does not run then.
std::atomic<bool>& update_in_progress();

// Fills the cell, fills `update` with the update banner's hooks (the check
// offers through them too) and `apt` with the repository offer's (left
// empty without a data directory), and starts the check and the repository
// status in the background. `argv` is the program's own command line, for
// the restart.
void wire_updates(const std::optional<std::filesystem::path>& data_dir, int argc, char** argv,
                  std::shared_ptr<shell::UpdateHooks> update, shell::AptHooks& apt);

}  // namespace kelv::app::updates
