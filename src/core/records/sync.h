// Settings-synchronisation records (state kept under "sync_state", pulled
// pages and push answers, opened items), the image-proxy token key, and the
// pending automatic address verifications ("autoverify_pending").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

namespace sync {
// The record names (State, Known, Plain) are those a failed read names, as
// in "expected struct State with 3 elements".
//
// One item the device last synchronised.
struct Known {
  std::string itemId;
  std::string hash;
  std::int64_t version = 0;
  bool operator==(const Known&) const = default;
};

// The device's synchronisation state, kept under "sync_state".
struct State {
  std::int64_t since = 0;
  std::string keyId;
  // Keyed by "<collection>/<id>"; written in ascending byte order of keys.
  std::map<std::string, Known> items;
  bool operator==(const State&) const = default;
};

// The decrypted content of one synchronised item.
struct Plain {
  std::string collection;
  std::string id;
  // Any JSON value, null included.
  Json data;
  bool operator==(const Plain&) const = default;
};

struct SyncItemOut {
  std::string collection;
  std::string itemId;
  std::int64_t version = 0;
  std::optional<std::string> ciphertext;
  bool deleted = false;
  bool operator==(const SyncItemOut&) const = default;
};

struct SyncPage {
  std::int64_t version = 0;
  std::vector<SyncItemOut> items;
  bool more = false;
  bool operator==(const SyncPage&) const = default;
};

struct SyncPushed {
  std::vector<SyncItemOut> items;
  bool operator==(const SyncPushed&) const = default;
};

// "sync_state" as stored; a missing or unreadable value starts afresh.
State load_state(const std::optional<std::string>& stored);
// The order a pulled page is applied in: "accounts" first, then the rest,
// each group by ascending version, equal versions in answer order.
std::vector<SyncItemOut> pull_order(std::vector<SyncItemOut> items);
// The version a push answer gives the pushed item `item_id`; 0 when the
// answer does not list it.
std::int64_t pushed_version(const SyncPushed& answer, std::string_view item_id);
}  // namespace sync

namespace proxy {
struct KeyInfo {
  // Monday 00:00 UTC of the key's week, Unix seconds.
  std::int64_t weekStart = 0;
  std::string publicKey;
  std::uint64_t batchMax = 0;
  bool operator==(const KeyInfo&) const = default;
};
}  // namespace proxy

namespace autoverify {
struct Pending {
  std::string email;
  std::string sender;
  std::string baseUrl;
  std::int64_t requestedAt = 0;
  std::optional<std::string> nonce;
  std::vector<std::string> tried;
  bool operator==(const Pending&) const = default;
};
// The setting's object: lower-cased address to its pending verification.
using PendingMap = std::map<std::string, Pending>;
}  // namespace autoverify

template <>
struct RecordInfo<sync::Known> {
  using R = sync::Known;
  static constexpr std::string_view name = "Known";
  static constexpr auto fields =
      std::tuple{field("itemId", &R::itemId), field("hash", &R::hash), field("version", &R::version)};
};
template <>
struct RecordInfo<sync::State> {
  using R = sync::State;
  static constexpr std::string_view name = "State";
  static constexpr auto fields = std::tuple{field("since", &R::since), field("keyId", &R::keyId, Read::Default),
                                            field("items", &R::items)};
};
template <>
struct RecordInfo<sync::Plain> {
  using R = sync::Plain;
  static constexpr std::string_view name = "Plain";
  static constexpr auto fields =
      std::tuple{field("collection", &R::collection), field("id", &R::id), field("data", &R::data)};
};
template <>
struct RecordInfo<sync::SyncItemOut> {
  using R = sync::SyncItemOut;
  static constexpr std::string_view name = "SyncItemOut";
  static constexpr auto fields = std::tuple{
      field("collection", &R::collection), field("itemId", &R::itemId), field("version", &R::version),
      field("ciphertext", &R::ciphertext, Read::Default), field("deleted", &R::deleted, Read::Default)};
};
template <>
struct RecordInfo<sync::SyncPage> {
  using R = sync::SyncPage;
  static constexpr std::string_view name = "SyncPage";
  static constexpr auto fields =
      std::tuple{field("version", &R::version), field("items", &R::items), field("more", &R::more, Read::Default)};
};
template <>
struct RecordInfo<sync::SyncPushed> {
  static constexpr std::string_view name = "SyncPushed";
  static constexpr auto fields = std::tuple{field("items", &sync::SyncPushed::items)};
};
template <>
struct RecordInfo<proxy::KeyInfo> {
  using R = proxy::KeyInfo;
  static constexpr std::string_view name = "KeyInfo";
  static constexpr auto fields =
      std::tuple{field("weekStart", &R::weekStart), field("publicKey", &R::publicKey), field("batchMax", &R::batchMax)};
};
template <>
struct RecordInfo<autoverify::Pending> {
  using R = autoverify::Pending;
  static constexpr std::string_view name = "Pending";
  static constexpr auto fields = std::tuple{
      field("email", &R::email),         field("sender", &R::sender),
      field("baseUrl", &R::baseUrl),     field("requestedAt", &R::requestedAt),
      field("nonce", &R::nonce, Read::Optional), field("tried", &R::tried, Read::Default)};
};

}  // namespace kelv::core::records
