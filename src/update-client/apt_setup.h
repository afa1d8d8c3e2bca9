// Adding the maker's APT repository: its key fetched and checked against
// the fingerprint the program carries, the root script run through pkexec,
// and APT's sources read again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "updater/apt.h"
#include "updater/config.h"

namespace kelv::update_client {

namespace asio = boost::asio;

struct AptSetupOutcome {
  enum class Kind : std::uint8_t { Added, Refused, Failed };
  Kind kind = Kind::Failed;
  updater::AptStatus status;  // Added
  std::string text;           // Failed: the banner's text
};

// What the set-up reads of the system; tests give their own.
struct AptSetupSystem {
  std::filesystem::path etc_dir = "/etc/apt";
  // The running program's package; none asks the package database.
  std::optional<std::string> package;
  std::string pkexec = "pkexec";
};

// `config` is the updater's configuration as the application gives it when
// the task starts; none (no state folder) fails with "dossier d'état
// introuvable".
asio::awaitable<AptSetupOutcome> setup_apt_repository(std::optional<updater::UpdaterDefaults> config,
                                                     AptSetupSystem system = {});

}  // namespace kelv::update_client
