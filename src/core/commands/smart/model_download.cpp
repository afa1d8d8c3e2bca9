#include "core/commands/smart/model_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/commands/smart/smart_commands.h"
#include "base/text/values.h"
#include "core/search/category_model.h"
#include "core/search/model.h"
#include "core/search/refresh.h"
#include "core/search/smart_state.h"
#include "core/state/offline_registry.h"
#include "core/storage/db/settings.h"
#include "core/storage/search/search_semantic.h"
#include "net/http_client.h"
#include "shim/log.h"

namespace kelv::core::commands::smart {
namespace {

// The system's error when the file cannot be made or written whole.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code out;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out = {errno, std::generic_category()};
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && !out) out = {errno, std::generic_category()};
  return out;
}

Result<void> write_in_place(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  const auto part = dir / (name + ".part");
  if (std::error_code written = write_file(part, bytes)) {
    kelv::log::get("commands")->warn("modèle local : {} non écrit : {}", part.string(), written.message());
    return fail(CoreError::io(written));
  }
  std::error_code ec;
  std::filesystem::rename(part, dir / name, ec);
  if (ec) return fail(CoreError::io(ec));
  return {};
}

boost::asio::awaitable<Result<void>> switch_on(shim::AppHandle handle, storage::CacheDb& db, ModelSource source) {
  auto dir = search::local_model_dir();
  if (!dir) co_return fail(dir.error());
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) co_return fail(CoreError::io(ec));

  std::string host = source.host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  std::uint64_t received = 0;
  const std::uint64_t total = source.total();
  // Progress goes out after every piece the network hands over and at the
  // end of each file, so that a slow line still moves the bar.
  for (const auto& file : source.files) {
    net::HttpClientConfig config;
    config.timeout = kModelDownloadTimeout;
    net::HttpClient client(std::move(config));
    net::HttpRequest req;
    req.url = host + "/models/" + std::string(search::kModelId) + "/" + file.name;
    // The body piece by piece: counted for the progress, and refused as soon
    // as it grows past the expected size.
    std::string body;
    body.reserve(file.size);
    bool too_large = false;
    req.body_sink = [&](const net::BodyPiece& piece) {
      if (piece.status < 200 || piece.status > 299) return true;
      if (piece.data.size() > file.size - body.size()) {
        too_large = true;
        return false;
      }
      body.append(piece.data);
      emit_smart_download(handle, received + body.size(), total);
      return true;
    };
    auto answer = co_await client.send(std::move(req));
    if (too_large || (!answer && answer.error().kind == net::HttpErrorKind::BodyTooLarge))
      co_return fail(CoreError::message(unexpected_model_file_text(file.name)));
    // A failure once a successful answer's body had begun is a read error and
    // carries its own text; one before it (no answer, or a refusing one) is a
    // download failure.
    if (!answer && answer.error().status >= 200 && answer.error().status <= 299)
      co_return fail(CoreError::message(answer.error().text()));
    if (!answer)
      co_return fail(
          CoreError::message(base::texts::coded(base::texts::CoreText::CommandsSmart_model_download, answer.error().text())));
    if (answer->status < 200 || answer->status > 299)
      co_return fail(CoreError::message(
          base::texts::coded(base::texts::CoreText::CommandsSmart_model_download, "HTTP " + std::to_string(answer->status))));
    if (body.size() != file.size || base::text::sha256_hex(body) != file.sha256)
      co_return fail(CoreError::message(unexpected_model_file_text(file.name)));
    if (auto w = write_in_place(*dir, file.name, body); !w) co_return fail(w.error());
    received += file.size;
    emit_smart_download(handle, received, total);
  }
  if (auto s = storage::kv_setting_set(db, search::kSmartCategoriesSetting, "on"); !s) co_return fail(s.error());
  state::flag_categories_dirty();
  co_return Result<void>{};
}

Result<void> switch_off(const shim::AppHandle& handle, storage::CacheDb& db) {
  if (auto s = storage::kv_setting_set(db, search::kSmartCategoriesSetting, "off"); !s) return s;
  if (auto u = search::unload_local_model(); !u) return u;
  if (auto r = storage::sem_reset(db); !r) return r;
  (void)storage::kv_setting_set(db, search::kCategoryStatsSetting, "");
  (void)handle.emit(search::kCategoriesChangedEvent, nullptr);
  return {};
}

}  // namespace

ModelSource published_model_source() {
  // Stand-in digests: no host publishes this model's files yet, so these
  // match no real file and every download fails its check (the feature
  // stays off) until they are replaced by the digests of the files the
  // host publishes for this model id, which change only with the model id.
  return ModelSource{std::string(kDefaultModelHost),
                     {ModelFile{std::string(search::kTableFile), search::kTableBytes,
                                "3f6b1c0f1f0e5d2a8e44c1d1b0b7a6f09d2e8c5b4a3f2e1d0c9b8a7f6e5d4c3b"},
                      ModelFile{std::string(search::kTokenizerFile), search::kTokenizerBytes,
                                "9a1e5c7d3b2f4e6a8c0d1f3e5a7b9c2d4f6e8a0b1c3d5e7f9a2b4c6d8e0f1a3b"}}};
}

base::texts::CodedText unexpected_model_file_text(std::string_view name) {
  return base::texts::coded(base::texts::CoreText::CommandsSmart_unexpected_model_file, name);
}

boost::asio::awaitable<Result<void>> download_category_model(shim::AppHandle handle, state::AppState& state, bool on,
                                                             ModelSource source) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  if (!on) co_return switch_off(handle, **db);
  auto done = co_await switch_on(handle, **db, std::move(source));
  co_return done;
}

}  // namespace kelv::core::commands::smart
