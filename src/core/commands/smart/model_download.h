// Switching smart sorting on downloads the local model's two files from the
// maker's web host, checks each one's exact size and SHA-256 digest before
// anything is written, and stores it under a temporary name renamed into
// place; progress goes out as smart:download events. Switching off deletes
// the model and everything it produced.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"

namespace kelv::core::commands::smart {

inline constexpr std::string_view kDefaultModelHost = "https://kelvaran.app";
inline constexpr std::chrono::seconds kModelDownloadTimeout{600};

struct ModelFile {
  std::string name;
  std::uint64_t size = 0;
  // Lower-case hexadecimal SHA-256 of the published file.
  std::string sha256;
};

// Where the files come from and what they must be; tests point it at a
// stand-in with files of their own.
struct ModelSource {
  std::string host;
  std::array<ModelFile, 2> files;
  std::uint64_t total() const { return files[0].size + files[1].size; }
};

// The published model: the table, then the tokenizer description.
ModelSource published_model_source();

// "modèle " name " : fichier inattendu, refusé" (by language).
base::texts::CodedText unexpected_model_file_text(std::string_view name);

boost::asio::awaitable<Result<void>> download_category_model(shim::AppHandle handle, state::AppState& state, bool on,
                                                             ModelSource source = published_model_source());

}  // namespace kelv::core::commands::smart
