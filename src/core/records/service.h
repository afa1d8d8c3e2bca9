// Answers of the maker's web API (health, usage, link resolution, error
// bodies, key checks, pending pairings), server autoconfiguration and update
// offers. Read only when the HTTP status is 2xx, except ErrorBody.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/account.h"
#include "core/records/codec.h"
#include "core/records/directory.h"

namespace kelv::core::records {

struct Health {
  std::string version;
  bool operator==(const Health&) const = default;
};
template <>
struct RecordInfo<Health> {
  static constexpr std::string_view name = "Health";
  static constexpr auto fields = std::tuple{field("version", &Health::version)};
};

struct Counter {
  std::int64_t used = 0;
  std::int64_t limit = 0;
  std::int64_t resetAt = 0;
  bool unlimited = false;
  bool operator==(const Counter&) const = default;
};
template <>
struct RecordInfo<Counter> {
  static constexpr std::string_view name = "Counter";
  static constexpr auto fields = std::tuple{field("used", &Counter::used), field("limit", &Counter::limit),
                                            field("resetAt", &Counter::resetAt),
                                            field("unlimited", &Counter::unlimited, Read::Default)};
};

struct Usage {
  Counter images;
  Counter linkResolves;
  bool operator==(const Usage&) const = default;
};
template <>
struct RecordInfo<Usage> {
  static constexpr std::string_view name = "Usage";
  static constexpr auto fields =
      std::tuple{field("images", &Usage::images), field("linkResolves", &Usage::linkResolves)};
};

struct ResolvedLink {
  std::string url;
  std::uint32_t hops = 0;
  std::optional<std::string> phishing;
  bool operator==(const ResolvedLink&) const = default;
};
template <>
struct RecordInfo<ResolvedLink> {
  static constexpr std::string_view name = "ResolvedLink";
  static constexpr auto fields = std::tuple{field("url", &ResolvedLink::url), field("hops", &ResolvedLink::hops),
                                            field("phishing", &ResolvedLink::phishing, Read::Default)};
};

struct ErrorBody {
  std::string error;
  bool operator==(const ErrorBody&) const = default;
};
template <>
struct RecordInfo<ErrorBody> {
  static constexpr std::string_view name = "ErrorBody";
  static constexpr auto fields = std::tuple{field("error", &ErrorBody::error)};
};

// The error code of an answer outside 2xx: its `error`, else "http_<status>".
std::string api_error_code(int status, std::string_view body);

struct Published {
  bool published = false;
  bool operator==(const Published&) const = default;
};
template <>
struct RecordInfo<Published> {
  static constexpr std::string_view name = "Published";
  static constexpr auto fields = std::tuple{field("published", &Published::published)};
};

struct Wrap {
  std::vector<PendingPairing> pairings;
  bool operator==(const Wrap&) const = default;
};
template <>
struct RecordInfo<Wrap> {
  static constexpr std::string_view name = "Wrap";
  static constexpr auto fields = std::tuple{field("pairings", &Wrap::pairings)};
};

// ---- server autoconfiguration -------------------------------------------------
struct AcServer {
  std::string protocol;
  std::string host;
  std::uint16_t port = 0;
  std::string security;
  std::string auth;
  bool operator==(const AcServer&) const = default;
};
template <>
struct RecordInfo<AcServer> {
  static constexpr std::string_view name = "AcServer";
  static constexpr auto fields =
      std::tuple{field("protocol", &AcServer::protocol), field("host", &AcServer::host), field("port", &AcServer::port),
                 field("security", &AcServer::security), field("auth", &AcServer::auth)};
};

struct AcOidc {
  std::string issuer;
  // One text, not a list.
  std::string scopes;
  bool operator==(const AcOidc&) const = default;
};
template <>
struct RecordInfo<AcOidc> {
  static constexpr std::string_view name = "AcOidc";
  static constexpr auto fields = std::tuple{field("issuer", &AcOidc::issuer), field("scopes", &AcOidc::scopes)};
};

struct MailConfig {
  std::string domain;
  std::optional<AcOidc> oidc;
  std::vector<AcServer> imap;
  std::vector<AcServer> pop3;
  std::vector<AcServer> smtp;
  std::string source;
  // "not_found" means the service found nothing for the domain.
  std::string status;
  std::vector<std::string> trace;
  bool operator==(const MailConfig&) const = default;
};
template <>
struct RecordInfo<MailConfig> {
  static constexpr std::string_view name = "MailConfig";
  static constexpr auto fields = std::tuple{
      field("domain", &MailConfig::domain), field("oidc", &MailConfig::oidc, Read::Default),
      field("imap", &MailConfig::imap, Read::Default), field("pop3", &MailConfig::pop3, Read::Default),
      field("smtp", &MailConfig::smtp, Read::Default), field("source", &MailConfig::source),
      field("status", &MailConfig::status), field("trace", &MailConfig::trace, Read::Default)};
};

// The connection security an autoconfiguration text names: "ssl" or "tls"
// (any case) TLS from the first byte, "starttls" (any case) STARTTLS, and
// plaintext only for the exact text "none". Anything else - the empty text
// included - names nothing: the configuration is incomplete, never
// silently plaintext.
std::optional<Security> parse_security(std::string_view text);

// The servers the account setup takes from an answer: the first IMAP server
// (else the first POP3 one, and the account then receives by POP3) and the
// first SMTP server. Absent for "not_found", for an answer without an
// incoming or outgoing server, or when a chosen server's security names
// nothing (parse_security).
struct AutoconfigChoice {
  IncomingProtocol protocol = IncomingProtocol::Imap;
  AcServer incoming;
  Security incomingSecurity = Security::Ssl;
  AcServer outgoing;
  Security outgoingSecurity = Security::Ssl;
};
std::optional<AutoconfigChoice> choose_autoconfig_servers(const MailConfig& c);

// "google" or "microsoft" for the issuers of those providers, else absent.
std::optional<std::string> provider_from_issuer(std::string_view issuer);

// ---- update offers ----------------------------------------------------------------
struct Download {
  std::string url;
  std::uint64_t size = 0;
  bool operator==(const Download&) const = default;
};
template <>
struct RecordInfo<Download> {
  static constexpr std::string_view name = "Download";
  static constexpr auto fields = std::tuple{field("url", &Download::url), field("size", &Download::size)};
};

struct Delta {
  std::string url;
  std::uint64_t size = 0;
  std::string base_sha256;
  bool operator==(const Delta&) const = default;
};
template <>
struct RecordInfo<Delta> {
  static constexpr std::string_view name = "Delta";
  static constexpr auto fields = std::tuple{field("url", &Delta::url), field("size", &Delta::size),
                                            field("base_sha256", &Delta::base_sha256)};
};

struct NolvExtension {
  std::string schema;
  bool mandatory = false;
  std::optional<std::string> min_version;
  std::string sha256;
  std::optional<Download> full_zst;
  std::optional<Delta> delta;
  bool operator==(const NolvExtension&) const = default;
};
template <>
struct RecordInfo<NolvExtension> {
  using R = NolvExtension;
  static constexpr std::string_view name = "NolvExtension";
  static constexpr auto fields = std::tuple{
      field("schema", &R::schema), field("mandatory", &R::mandatory), field("min_version", &R::min_version, Read::Default),
      field("sha256", &R::sha256), field("full_zst", &R::full_zst, Read::Default), field("delta", &R::delta, Read::Default)};
};

struct UpdateResponse {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  NolvExtension nolv;
  bool operator==(const UpdateResponse&) const = default;
};
template <>
struct RecordInfo<UpdateResponse> {
  using R = UpdateResponse;
  static constexpr std::string_view name = "UpdateResponse";
  static constexpr auto fields = std::tuple{
      field("version", &R::version), field("notes", &R::notes, Read::Default), field("pub_date", &R::pub_date, Read::Default),
      field("url", &R::url), field("signature", &R::signature), field("nolv", &R::nolv)};
};

}  // namespace kelv::core::records
