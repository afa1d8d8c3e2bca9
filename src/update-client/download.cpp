/*
 * Fetches the pending offer into a private work folder and leaves one checked file in the download
 * folder, recorded in `client.verified`. Up to three routes are tried in order of cost: a patch
 * against a kept base, a zstd copy, then the raw artefact. A route that fails removes its output
 * and hands its kind to the next request as a marker. Whichever route succeeds, the resulting
 * artefact passes the same signature and hash check before it is renamed into place. The chain
 * reads `client.pending` by reference across its suspensions, so the client must stay untouched
 * until it returns.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shim/log.h"
#include "update-client/client.h"
#include "updater/minisign.h"
#include "updater/versions.h"

namespace kelv::update_client {

namespace fs = std::filesystem;
using updater::DownloadKind;
using updater::DownloadProgress;

namespace {

// A private working folder for one download chain, removed with it.
class WorkDir {
 public:
  // mkdtemp replaces the X's in its buffer and creates the folder for this user alone, so two
  // chains under one parent get different folders. On failure the errno text is returned and no
  // WorkDir exists to remove anything.
  static std::expected<WorkDir, std::string> make(const fs::path& parent) {
    std::string tmpl = (parent / ".travail-XXXXXX").native();
    if (!::mkdtemp(tmpl.data())) return std::unexpected(std::string(std::strerror(errno)));
    WorkDir w;
    w.path_ = tmpl;
    return w;
  }
  // The source path is cleared by hand because a moved-from path has no guaranteed value; left
  // set, the temporary in make() would delete the folder its successor is using.
  WorkDir(WorkDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  WorkDir& operator=(WorkDir&&) = delete;
  // The error_code overload keeps a failed removal from throwing out of the destructor; the folder
  // then simply stays behind.
  ~WorkDir() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  const fs::path& path() const { return path_; }

 private:
  WorkDir() = default;
  fs::path path_;
};

// State shared by the body callback and the coroutine that waits for the response. `over_limit`
// and `write_errno` record why the callback stopped the transfer, since its false return carries
// no reason.
struct Sink {
  int fd = -1;
  std::uint64_t received = 0;
  std::uint64_t limit = 0;
  std::optional<std::uint64_t> expected;
  bool over_limit = false;
  int write_errno = 0;
  long status = 0;
  DownloadKind kind = DownloadKind::Raw;
  updater::ProgressCallback progress;
  bool reported_start = false;
};

}  // namespace

// Streams one URL into a new file through a callback and judges the outcome once the transfer has
// ended. A failure leaves the partial file on disk, so the caller has to remove it before reusing
// the path.
asio::awaitable<std::expected<std::uint64_t, ClientError>> download_update_artifact(DownloadContext context,
                                                                                     DownloadRequest request,
                                                                                     fs::path out,
                                                                                     updater::ProgressCallback progress) {
  using Result = std::expected<std::uint64_t, ClientError>;
  net::HttpClientConfig hc;
  hc.ca_file = context.ca_file;
  // No limit on the whole download, which may be large and slow; but a
  // connection that stalls (under 1 KiB/s for a minute) is given up.
  hc.low_speed_bytes = 1024;
  hc.low_speed_time = context.stall_time;
  hc.connect_timeout = std::chrono::seconds(30);
  const net::HttpClient http(hc, context.engine ? context.engine : net::HttpEngine::shared());

  auto sink = std::make_shared<Sink>();
  // O_EXCL makes an existing `out` an error instead of overwriting it, and O_NOFOLLOW refuses a
  // symlink as the last path component.
  sink->fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (sink->fd < 0) co_return Result(std::unexpected(ClientError::download_failed(std::strerror(errno))));
  // An announced size replaces the general limit: a patch announced at 5000 bytes is cut off above
  // 5000, and `context.limit` counts only when no size is known.
  sink->limit = request.expected_size.value_or(context.limit);
  sink->expected = request.expected_size;
  sink->kind = request.kind;
  sink->progress = progress;

  net::HttpRequest req;
  req.url = request.url;
  req.headers = context.headers;
  if (request.fallback) req.headers.emplace_back("x-nolv-repli", std::string(updater::download_kind_header(*request.fallback)));
  // The callback owns a share of the sink, so the state lives as long as the request that holds
  // the callback.
  req.body_sink = [sink](const net::BodyPiece& piece) {
    sink->status = piece.status;
    // Returning true lets the error response run to its end, so that its status can be reported
    // below.
    if (piece.status < 200 || piece.status >= 300) return true;  // an error page: not written
    if (!sink->reported_start) {
      sink->reported_start = true;
      if (sink->progress) {
        sink->progress(DownloadProgress{sink->expected ? sink->expected : piece.content_length, 0, 0, sink->kind});
      }
    }
    // Counted before writing, so the piece that crosses the limit never reaches the file. With a
    // limit of 5000 and 4096 bytes received, a piece of 1024 gives 5120: the transfer stops, the
    // file keeps 4096 bytes and the error reports 5120.
    sink->received += piece.data.size();
    if (sink->received > sink->limit) {
      sink->over_limit = true;
      return false;
    }
    if (auto w = updater::write_all(sink->fd, updater::bytes_of(piece.data)); !w) {
      sink->write_errno = w.error();
      return false;
    }
    if (sink->progress) {
      sink->progress(
          DownloadProgress{sink->expected ? sink->expected : piece.content_length, sink->received, 0, sink->kind});
    }
    return true;
  };
  auto resp = co_await http.send(std::move(req));
  ::close(sink->fd);
  sink->fd = -1;
  // The callback's own reasons are tested before `resp`, because a transfer it stopped may also
  // come back as a general transport error that would hide the cause.
  if (sink->over_limit) co_return Result(std::unexpected(ClientError::size_mismatch(sink->limit, sink->received)));
  if (sink->write_errno) co_return Result(std::unexpected(ClientError::download_failed(std::strerror(sink->write_errno))));
  if (!resp) co_return Result(std::unexpected(ClientError::download_failed(resp.error().text())));
  if (resp->status < 200 || resp->status >= 300) {
    co_return Result(std::unexpected(ClientError::http_status(static_cast<std::uint16_t>(resp->status))));
  }
  // A successful response with an empty body brings no piece to the callback, so the start report
  // is sent here.
  if (!sink->reported_start && progress) {
    progress(DownloadProgress{sink->expected, 0, 0, sink->kind});
  }
  // The limit catches a body that is too long; this catches one that is too short, such as 4000
  // bytes of an announced 5000.
  if (request.expected_size && sink->received != *request.expected_size) {
    co_return Result(std::unexpected(ClientError::size_mismatch(*request.expected_size, sink->received)));
  }
  co_return Result(sink->received);
}

namespace {

// Checks the finished artefact, not the patch or the compressed copy it came from. The signature
// and hash of the offer therefore cover the output of the delta and zstd steps as well.
std::expected<void, ClientError> verify_file(const updater::ProgressCallback& progress, const fs::path& file,
                                             const PendingUpdate& p, const UpdaterDefaults& c) {
  auto map = updater::MappedFile::open(file);
  if (!map) return std::unexpected(ClientError::download_failed(map.error()));
  return updater::verify_update_artifact({progress, p.signature, p.extension.sha256, c.public_key}, map->bytes());
}

}  // namespace

asio::awaitable<std::expected<void, UpdaterError>> download_update(UpdateClient& client,
                                                                  updater::ProgressCallback progress) {
  using Result = std::expected<void, UpdaterError>;
  if (!client.pending) co_return Result(std::unexpected(UpdaterError::simple(UpdaterError::Kind::NoPendingUpdate)));
  // `p` refers into the client across every co_await below. A check clears `pending`, so it must
  // not run meanwhile; run_update holds the cell's lock for this.
  const PendingUpdate& p = *client.pending;
  const UpdaterDefaults& c = client.config;
  auto log = log::get("updater");

  if (auto ok = updater::ensure_state_dir(c); !ok) co_return Result(std::unexpected(ok.error()));
  const fs::path downloads = updater::state_dir(c) / "telechargements";
  std::error_code ec;
  fs::create_directories(downloads, ec);
  if (ec) co_return Result(std::unexpected(UpdaterError::local_state(ec.message())));
  // The work folder sits inside the download folder so that the final rename stays on one
  // filesystem; rename cannot cross filesystems.
  auto work = WorkDir::make(downloads);
  if (!work) co_return Result(std::unexpected(UpdaterError::local_state(work.error())));

  auto context_for = [&](const std::string& url) {
    return DownloadContext{update_request_headers(c, url), client.engine, c.ca_file, updater::kArtifactSizeLimit};
  };
  const fs::path artefact = work->path() / "artefact";
  // Kind of the last route that failed, sent with the next request. If the patch and then the zstd
  // copy fail, the raw request names only the zstd copy; a patch skipped for lack of a base sets
  // nothing.
  std::optional<DownloadKind> marker;
  bool have = false;

  if (p.extension.delta) {
    if (auto base_path = updater::find_delta_base(updater::state_dir(c) / "base", p.extension.delta->base_sha256)) {
      const fs::path patch = work->path() / "patch";
      // Starts as success. Each step below overwrites it with its own error, so it still holds
      // success only if download, patching and verification all passed.
      std::expected<void, ClientError> r;
      DownloadContext ctx = context_for(p.extension.delta->url);
      DownloadRequest dl{p.extension.delta->url, p.extension.delta->size, DownloadKind::Patch, std::nullopt};
      auto got = co_await download_update_artifact(ctx, dl, patch, progress);
      if (!got) {
        r = std::unexpected(got.error());
      } else if (auto base = updater::MappedFile::open(*base_path); !base) {
        r = std::unexpected(ClientError::patch_failed(base.error()));
      } else if (r = updater::apply_delta(base->bytes(), patch, artefact, updater::kArtifactSizeLimit); r) {
        r = verify_file(progress, artefact, p, c);
      }
      fs::remove(patch, ec);
      if (r) {
        have = true;
      } else {
        log->warn("patch inutilisable, repli sur le complet (error={})", updater::format_client_error(r.error()));
        // The raw route opens this same path with O_EXCL, so a leftover artefact would make it
        // fail.
        fs::remove(artefact, ec);
        marker = DownloadKind::Patch;
      }
    }
  }
  if (!have && p.extension.full_zst) {
    const fs::path zst = work->path() / "complet.zst";
    std::expected<void, ClientError> r;
    DownloadContext ctx = context_for(p.extension.full_zst->url);
    DownloadRequest dl{p.extension.full_zst->url, p.extension.full_zst->size, DownloadKind::FullZst, marker};
    auto got = co_await download_update_artifact(ctx, dl, zst, progress);
    if (!got) {
      r = std::unexpected(got.error());
    } else if (r = updater::decompress_full_artifact(zst, artefact, updater::kArtifactSizeLimit); r) {
      r = verify_file(progress, artefact, p, c);
    }
    fs::remove(zst, ec);
    if (r) {
      have = true;
    } else {
      log->warn("copie zstd inutilisable, repli sur l'artefact brut (error={})", updater::format_client_error(r.error()));
      fs::remove(artefact, ec);
      marker = DownloadKind::FullZst;
    }
  }
  // Last route: with nothing left to fall back to, its errors end the chain. No size is passed, so
  // only the general artefact limit bounds the body.
  if (!have) {
    DownloadContext ctx = context_for(p.url);
    DownloadRequest dl{p.url, std::nullopt, DownloadKind::Raw, marker};
    auto got = co_await download_update_artifact(ctx, dl, artefact, progress);
    if (!got) co_return Result(std::unexpected(UpdaterError::of(got.error())));
    if (auto r = verify_file(progress, artefact, p, c); !r) co_return Result(std::unexpected(UpdaterError::of(r.error())));
  }

  auto map = updater::MappedFile::open(artefact);
  if (!map) co_return Result(std::unexpected(UpdaterError::local_state(map.error())));
  // The new artefact becomes the base that a later patch can be applied to. Failing to keep it
  // costs only a larger download next time, so it is logged and the update goes on.
  if (auto kept = updater::keep_delta_base(updater::state_dir(c) / "base", map->bytes()); !kept) {
    log->warn("base non conservée : la prochaine mise à jour sera complète (error={})",
              updater::format_client_error(kept.error()));
  }
  // install_verified compares the saved file with this digest again before installing it.
  const std::string digest = updater::artifact_digest(map->bytes());
  const std::string ext = p.install_kind.kind == InstallKind::Kind::Deb ? "deb" : "bin";
  const fs::path saved = downloads / (c.app_name + "-" + p.info.version + "." + ext);
  // The offered version comes from the server: it may not name another folder.
  if (saved.parent_path() != downloads || p.info.version.find('/') != std::string::npos) {
    co_return Result(std::unexpected(UpdaterError::local_state("nom de version invalide")));
  }
  // The mode is set before the file gets its final name. The rename replaces an earlier download
  // of the same version in one step and takes the artefact out of the work folder, which is
  // deleted on return.
  if (::chmod(artefact.c_str(), 0600) != 0 || ::rename(artefact.c_str(), saved.c_str()) != 0) {
    co_return Result(std::unexpected(UpdaterError::local_state(std::strerror(errno))));
  }
  // Set last, so a failure at an earlier step never records a file here.
  client.verified = VerifiedDownload{p.install_kind, saved, digest, p.signature, p.info.version};
  co_return Result{};
}

}  // namespace kelv::update_client
