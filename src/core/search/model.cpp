/*
 * Locates the model files, loads them into one shared read-only object and turns text into vectors
 * with it. set_models_root has to run before the directory can be resolved; until then loading
 * yields nothing. One mutex guards the root and another the cached model. Loading takes the model
 * mutex and then the root mutex, while unloading releases the first before it needs the second, so
 * the two are never taken in opposite orders.
 */
#include "core/search/model.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <mutex>
#include <system_error>

#include "base/text/unicode.h"
#include "core/storage/features/model_examples.h"
#include "shim/log.h"

namespace kelv::core::search {
namespace {

std::mutex g_root_mutex;
std::optional<std::filesystem::path> MODELS_ROOT;

std::mutex g_model_mutex;
// Null until a load succeeds; a failed load leaves it null, so the next call tries again.
std::shared_ptr<const LocalModel> LOCAL_MODEL_CACHE;

// A missing or unreadable file sets the error code and counts as a mismatch instead of throwing.
bool has_size(const std::filesystem::path& p, std::uint64_t size) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(p, ec);
  return !ec && n == size;
}

}  // namespace

template <class Buffer>
std::expected<Buffer, std::string> read_model_file(const std::filesystem::path& p, std::uint64_t size) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  Buffer out;
  // Sized before the read, because the stream writes straight into the buffer.
  out.resize(size);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) {
    if (in.bad()) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    return std::unexpected(std::string("fin de fichier inattendue"));
  }
  return out;
}
// The template's body is in this source file, so each buffer type used elsewhere needs an
// instantiation here to link.
template std::expected<std::string, std::string> read_model_file(const std::filesystem::path&, std::uint64_t);
template std::expected<std::vector<std::int8_t>, std::string> read_model_file(const std::filesystem::path&,
                                                                               std::uint64_t);

void set_models_root(const std::filesystem::path& data_dir) {
  std::lock_guard l(g_root_mutex);
  if (!MODELS_ROOT) MODELS_ROOT = data_dir / kModelsFolder;
}

Result<std::filesystem::path> local_model_dir() {
  std::lock_guard l(g_root_mutex);
  if (!MODELS_ROOT) return std::unexpected(CoreError::message("dossier des modèles inconnu"));
  return *MODELS_ROOT / kModelId;
}

bool local_model_installed() {
  auto dir = local_model_dir();
  return dir && has_size(*dir / kTableFile, kTableBytes) && has_size(*dir / kTokenizerFile, kTokenizerBytes);
}

std::shared_ptr<const LocalModel> load_local_model() {
  std::lock_guard l(g_model_mutex);
  // The mutex stays held through the file reads and parsing below, which is what makes other
  // callers wait instead of loading a second copy.
  if (LOCAL_MODEL_CACHE) return LOCAL_MODEL_CACHE;
  if (!local_model_installed()) return nullptr;
  auto dir = local_model_dir();
  if (!dir) return nullptr;
  auto table = read_model_file<std::vector<std::int8_t>>(*dir / kTableFile, kTableBytes);
  if (!table) return nullptr;
  auto log = kelv::log::get("search");
  auto desc = read_model_file<std::string>(*dir / kTokenizerFile, kTokenizerBytes);
  if (!desc) {
    log->warn("tokenizer du modèle illisible : {}", desc.error());
    return nullptr;
  }
  auto tok = Tokenizer::from_json(*desc);
  if (!tok) {
    log->warn("tokenizer du modèle illisible : {}", tok.error());
    return nullptr;
  }
  // Stored only once both files have been read and the tokenizer parsed, so a half-loaded model is
  // never shared.
  LOCAL_MODEL_CACHE = std::make_shared<LocalModel>(LocalModel{std::move(*tok), std::move(*table)});
  return LOCAL_MODEL_CACHE;
}

Result<void> unload_local_model() {
  {
    // The inner scope frees the mutex before the slower directory removal.
    std::lock_guard l(g_model_mutex);
    LOCAL_MODEL_CACHE.reset();
  }
  auto dir = local_model_dir();
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  if (!std::filesystem::exists(*dir, ec)) return {};
  std::filesystem::remove_all(*dir, ec);
  if (ec) return std::unexpected(CoreError::io(ec));
  return {};
}

std::optional<std::vector<float>> embed_text(const LocalModel& model, std::string_view text) {
  // The first 2,000 scalar values: cut at the byte where the 2,001st starts.
  std::size_t cut = 0;
  // Each call moves cut past one code point, so the cut never splits a character: 2,000 two-byte
  // letters keep 4,000 bytes. A shorter text is kept whole.
  for (std::size_t chars = 0; cut < text.size() && chars < kModelTextLimit; ++chars)
    (void)base::text::next_code_point(text, cut);
  auto ids = model.tokenizer.encode(text.substr(0, cut));
  if (!ids) return std::nullopt;
  std::vector<float> acc(kModelDims, 0.0f);
  const std::uint64_t rows = model.table.size() / kModelDims;
  std::size_t counted = 0;
  for (std::uint32_t id : *ids) {
    // Ids are checked against the expected row count and the table actually held, so the pointer
    // below stays inside it; 82,768 is the highest usable id.
    if (id == kSkippedTokenId || id >= kTableRows || id >= rows) continue;
    const std::int8_t* row = model.table.data() + static_cast<std::size_t>(id) * kModelDims;
    for (std::size_t i = 0; i < kModelDims; ++i) acc[i] += static_cast<float>(row[i]);
    ++counted;
  }
  if (counted == 0) return std::nullopt;
  double sum = 0;
  for (float v : acc) sum += static_cast<double>(v) * v;
  // Rows can cancel out to zero, which has no direction and would divide by zero below.
  if (sum == 0) return std::nullopt;
  // Dividing by the length also removes the effect of the token count: sums of 3 and 4, with zeros
  // elsewhere, become 0.6 and 0.8.
  const float norm = static_cast<float>(std::sqrt(sum));
  for (float& v : acc) v /= norm;
  return acc;
}

std::string vector_to_text(std::span<const float> v) {
  return storage::vector_to_i8_base64(std::vector<float>(v.begin(), v.end()));
}

}  // namespace kelv::core::search
