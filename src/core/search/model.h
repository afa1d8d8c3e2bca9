// The local embedding model of the smart categories: a static table of
// int8 token rows and its tokenizer, found in the data directory, checked by
// the exact sizes of its two files, loaded once per process and kept until
// it is unloaded. A text's vector is the unit-length direction of the sum
// of its tokens' rows.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/search/tokenizer.h"

namespace kelv::core::search {

inline constexpr std::string_view kModelId = "kelv-m2v-fr-en-de-v1";
inline constexpr std::string_view kModelsFolder = "models";
inline constexpr std::string_view kTableFile = "embeddings.i8";
inline constexpr std::string_view kTokenizerFile = "tokenizer.json";
inline constexpr std::size_t kModelDims = 256;
inline constexpr std::uint64_t kTableRows = 82'769;
inline constexpr std::uint64_t kTableBytes = kTableRows * kModelDims;  // 21,188,864
inline constexpr std::uint64_t kTokenizerBytes = 3'138'122;
inline constexpr std::size_t kModelTextLimit = 2000;
// The padding token of the vocabulary: it carries no meaning.
inline constexpr std::uint32_t kSkippedTokenId = 1;

struct LocalModel {
  Tokenizer tokenizer;
  std::vector<std::int8_t> table;
};

// The first call sets the models root ("models" under the data directory);
// later calls change nothing.
void set_models_root(const std::filesystem::path& data_dir);
// Message error "dossier des modèles inconnu" while the root is unset.
Result<std::filesystem::path> local_model_dir();
// Both files present with exactly their sizes.
bool local_model_installed();
// The cached model, or a fresh load of it; nothing when it is not installed
// or cannot be read. Concurrent first callers wait for one load.
std::shared_ptr<const LocalModel> load_local_model();
// The first `size` bytes of a model file, or the text of the read error:
// the system's when the file cannot be opened or read, "fin de fichier
// inattendue" when it holds fewer bytes.
template <class Buffer>
std::expected<Buffer, std::string> read_model_file(const std::filesystem::path& p, std::uint64_t size);
// Drops the cached model (holders keep theirs) and deletes the model
// directory; a missing directory is success.
Result<void> unload_local_model();

// Unit-length vector of the first 2,000 characters; nothing when the text
// gives no usable token.
std::optional<std::vector<float>> embed_text(const LocalModel& model, std::string_view text);
// Signed bytes scaled on the largest magnitude, in standard base64.
std::string vector_to_text(std::span<const float> v);

}  // namespace kelv::core::search
