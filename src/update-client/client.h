// The update client: asks the update server whether a newer version
// exists for this installation, and downloads and verifies it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/service.h"
#include "net/http_client.h"
#include "updater/artifact.h"
#include "updater/config.h"
#include "updater/errors.h"

namespace kelv::update_client {

namespace asio = boost::asio;
using updater::ClientError;
using updater::InstallKind;
using updater::UpdaterDefaults;
using updater::UpdaterError;

struct UpdateInfo {
  std::optional<std::uint64_t> size;
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> min_version;
  bool mandatory = false;
  bool delta_usable = false;
  bool apt_installed = false;
  bool operator==(const UpdateInfo&) const = default;
};

struct PendingUpdate {
  UpdateInfo info;
  InstallKind install_kind;
  std::string url;
  std::string signature;
  core::records::NolvExtension extension;
};

struct VerifiedDownload {
  InstallKind install_kind;
  std::filesystem::path path;
  std::string sha256;
  std::string signature;
  std::string version;
};

struct UpdateClient {
  explicit UpdateClient(UpdaterDefaults c) : config(std::move(c)) {}
  UpdaterDefaults config;
  std::optional<PendingUpdate> pending;
  std::optional<VerifiedDownload> verified;
  // The engine downloads run on: large bodies are written from its thread,
  // which the program's other requests do not share.
  std::shared_ptr<net::HttpEngine> engine;
};

// Headers of every request to `url`: "Accept", and the bearer token of
// "jeton" only for an endpoint's own origin over https (or loopback).
net::HeaderList update_request_headers(const UpdaterDefaults& c, std::string_view url);
// The check URLs in order (channel in effect, then the fallback channel;
// each endpoint in order), or InvalidEndpoint.
std::expected<std::vector<std::string>, UpdaterError> update_urls(const UpdaterDefaults& c, const InstallKind& kind);

// One check: nothing offered, an offer, or an error. Clears `pending` and
// `verified` first.
asio::awaitable<std::expected<std::optional<UpdateInfo>, UpdaterError>> check_for_update(UpdateClient& client);

// One artefact download into `out` (created 0600), streamed, with the
// limit and size checks; returns the byte count.
struct DownloadRequest {
  std::string url;
  std::optional<std::uint64_t> expected_size;
  updater::DownloadKind kind = updater::DownloadKind::Raw;
  std::optional<updater::DownloadKind> fallback;
};
struct DownloadContext {
  net::HeaderList headers;  // as update_request_headers gives them for the URL
  std::shared_ptr<net::HttpEngine> engine;
  std::optional<std::string> ca_file;
  std::uint64_t limit = updater::kArtifactSizeLimit;
  // A download that brings under 1 KiB/s for this long is given up.
  std::chrono::seconds stall_time{60};
};
// Coroutines take their arguments by value: a reference parameter would
// outlive the caller's temporaries once the call returns its awaitable.
asio::awaitable<std::expected<std::uint64_t, ClientError>> download_update_artifact(DownloadContext context,
                                                                                     DownloadRequest request,
                                                                                     std::filesystem::path out,
                                                                                     updater::ProgressCallback progress);

// The download chain (patch, zstd copy, raw), verification and saving:
// sets `verified`.
asio::awaitable<std::expected<void, UpdaterError>> download_update(UpdateClient& client,
                                                                  updater::ProgressCallback progress);

}  // namespace kelv::update_client
