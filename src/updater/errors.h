// The updater's failures and their texts. They are French only, like the
// program's log texts, and are shown as they stand in the update banner.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kelv::updater {

struct ClientError {
  enum class Kind : std::uint8_t {
    DownloadFailed,
    HttpStatus,
    SizeMismatch,
    DigestMismatch,
    BadSignature,
    PatchFailed,
    DecompressionFailed,
    Cache,
  };
  Kind kind = Kind::DownloadFailed;
  std::string text;  // the transport's, verifier's, decoder's or system's message
  std::uint16_t status = 0;
  std::uint64_t announced = 0;
  std::uint64_t received = 0;

  static ClientError download_failed(std::string message) { return {Kind::DownloadFailed, std::move(message)}; }
  static ClientError http_status(std::uint16_t s) { return {Kind::HttpStatus, {}, s}; }
  static ClientError size_mismatch(std::uint64_t announced, std::uint64_t received) {
    return {Kind::SizeMismatch, {}, 0, announced, received};
  }
  static ClientError digest_mismatch() { return {Kind::DigestMismatch, {}}; }
  static ClientError bad_signature(std::string message) { return {Kind::BadSignature, std::move(message)}; }
  static ClientError patch_failed(std::string message) { return {Kind::PatchFailed, std::move(message)}; }
  static ClientError decompression_failed(std::string message) {
    return {Kind::DecompressionFailed, std::move(message)};
  }
  static ClientError cache(std::string message) { return {Kind::Cache, std::move(message)}; }
};

struct UpdaterError {
  enum class Kind : std::uint8_t {
    Network,
    ServerStatus,
    UnreadableResponse,
    InvalidEndpoint,
    Client,
    LocalState,
    NoPendingUpdate,
    NoVerifiedFile,
    AlreadyInstalledByApt,
    UnsupportedInstallation,
    Installation,
    InstallationRefused,
  };
  Kind kind = Kind::Network;
  std::string text;
  std::uint16_t status = 0;
  ClientError client{};

  static UpdaterError network(std::string message) { return {Kind::Network, std::move(message)}; }
  static UpdaterError server_status(std::uint16_t s, std::string body) { return {Kind::ServerStatus, std::move(body), s}; }
  static UpdaterError unreadable(std::string message) { return {Kind::UnreadableResponse, std::move(message)}; }
  static UpdaterError invalid_endpoint(std::string text) { return {Kind::InvalidEndpoint, std::move(text)}; }
  static UpdaterError of(ClientError e) { return {Kind::Client, {}, 0, std::move(e)}; }
  static UpdaterError local_state(std::string message) { return {Kind::LocalState, std::move(message)}; }
  static UpdaterError simple(Kind k) { return {k, {}}; }
  static UpdaterError unsupported(std::string text) { return {Kind::UnsupportedInstallation, std::move(text)}; }
  static UpdaterError installation(std::string text) { return {Kind::Installation, std::move(text)}; }
};

std::string format_client_error(const ClientError& e);
std::string format_updater_error(const UpdaterError& e);

// A text between double quotes with backslash escapes for quotes,
// backslashes and the named controls (\t \r \n \0), and every other
// non-printable character as \u{hex}, as the error texts quote values.
std::string quoted_for_error(std::string_view s);

// The status of an ended child as the texts show it: "exit status: N",
// "signal: N (SIGNAME)" with " (core dumped)" when a core was written.
std::string exit_status_text(int wait_status);

}  // namespace kelv::updater
