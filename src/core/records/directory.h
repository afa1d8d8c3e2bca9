// Answers of the maker's directory service: the account view, key lookups,
// sign-up, sign-in and address results, device links and browser pairings.
// Texts (keys, fingerprints, times, tokens) are kept exactly as received.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/records/codec.h"
#include "core/records/transfer.h"

namespace kelv::core::records {

// Shared by AddressView and LookupResult, so a change here alters both answers.
struct DeviceView {
  std::string fingerprint;
  std::string label;
  bool operator==(const DeviceView&) const = default;
};
// Ties each JSON member name to its C++ member; a struct member without an entry has no JSON name
// here. This view can also come as an array, where members carry no names, so the order of the
// entries matters as well.
template <>
struct RecordInfo<DeviceView> {
  static constexpr std::string_view name = "DeviceView";
  static constexpr auto fields =
      std::tuple{field("fingerprint", &DeviceView::fingerprint), field("label", &DeviceView::label)};
};

// Devices hang on the address, not on the account, so two addresses of one account can hold
// different lists.
struct AddressView {
  std::string email;
  // Starts as false, so a value built in code counts as unverified until it is set.
  bool verified = false;
  std::vector<DeviceView> devices;
  // Compares member by member, including list order: the same devices in another order make two
  // views unequal.
  bool operator==(const AddressView&) const = default;
};
template <>
struct RecordInfo<AddressView> {
  static constexpr std::string_view name = "AddressView";
  // The service sends an address as an object; unlike the device and key
  // views it has no array form, so an array in its place is the wrong type.
  static constexpr bool objects_only = true;
  static constexpr auto fields = std::tuple{field("email", &AddressView::email),
                                            field("verified", &AddressView::verified),
                                            field("devices", &AddressView::devices)};
};

// The current key of an account, held in AccountView::key. Keys that were replaced use
// PreviousKeyView, which has a retirement time and no emails.
struct AccountKeyView {
  std::string ed25519;
  std::vector<std::string> emails;
  std::optional<std::string> keyFingerprint;
  bool operator==(const AccountKeyView&) const = default;
};
template <>
struct RecordInfo<AccountKeyView> {
  static constexpr std::string_view name = "AccountKeyView";
  // Only ed25519 has no read mode of its own; the other two members name one.
  static constexpr auto fields = std::tuple{field("ed25519", &AccountKeyView::ed25519),
                                            field("emails", &AccountKeyView::emails, Read::Default),
                                            field("keyFingerprint", &AccountKeyView::keyFingerprint, Read::Optional)};
};

struct PreviousKeyView {
  std::string ed25519;
  std::optional<std::string> keyFingerprint;
  // Kept as the received text, so ordering keys by age needs the time parsed first.
  std::optional<std::string> retiredAt;
  bool operator==(const PreviousKeyView&) const = default;
};
template <>
struct RecordInfo<PreviousKeyView> {
  static constexpr std::string_view name = "PreviousKeyView";
  static constexpr auto fields = std::tuple{field("ed25519", &PreviousKeyView::ed25519),
                                            field("keyFingerprint", &PreviousKeyView::keyFingerprint, Read::Optional),
                                            field("retiredAt", &PreviousKeyView::retiredAt, Read::Optional)};
};

// Filled by account_view_from_answers from two sources. If the maker API answers
// {"accountId":"a1"} and the directory {"accountId":"b2","addresses":[]}, the typed read sees "a1"
// with the directory's addresses.
struct AccountView {
  std::string accountId;
  // No key and a key with an empty email list are different states, so test the optional before
  // looking at its emails.
  std::optional<AccountKeyView> key;
  std::vector<PreviousKeyView> previousKeys;
  std::vector<AddressView> addresses;
  bool operator==(const AccountView&) const = default;
};
template <>
struct RecordInfo<AccountView> {
  // The conversion in directory.cpp spells this name by hand in its wrong-type message, so a
  // rename has to touch both places.
  static constexpr std::string_view name = "AccountView";
  static constexpr auto fields = std::tuple{field("accountId", &AccountView::accountId),
                                            field("key", &AccountView::key, Read::Default),
                                            field("previousKeys", &AccountView::previousKeys, Read::Default),
                                            field("addresses", &AccountView::addresses)};
};

// The account fetch's conversion: the directory's answer with `accountId`
// set from the maker API's answer (null when that has none). A failure is
// "unreadable account: <message>".
Result<AccountView> account_view_from_answers(const Json& api_me, Json directory_me);

// Bundles and devices are two separate lists; nothing in this type makes their lengths or order
// agree, so don't pair them by index.
struct LookupResult {
  std::string email;
  std::vector<PublicBundle> bundles;
  std::vector<DeviceView> devices;
  bool operator==(const LookupResult&) const = default;
};
template <>
struct RecordInfo<LookupResult> {
  static constexpr std::string_view name = "LookupResult";
  static constexpr auto fields = std::tuple{field("email", &LookupResult::email),
                                            field("bundles", &LookupResult::bundles),
                                            field("devices", &LookupResult::devices)};
};

// Shares verifyToken, codeSent, sender and autoVerify with ResendResult and AddAddressResult,
// under the same JSON names and read modes. A change to one of these usually belongs in all three.
struct SignupResult {
  std::string accountId;
  std::string email;
  std::optional<std::string> verifyToken;
  bool codeSent = false;
  std::optional<std::string> sender;
  bool autoVerify = false;
  bool operator==(const SignupResult&) const = default;
};
template <>
struct RecordInfo<SignupResult> {
  using R = SignupResult;
  static constexpr std::string_view name = "SignupResult";
  // The two optional texts differ in read mode: verifyToken uses Read::Optional, sender uses
  // Read::Default.
  static constexpr auto fields = std::tuple{
      field("accountId", &R::accountId), field("email", &R::email), field("verifyToken", &R::verifyToken, Read::Optional),
      field("codeSent", &R::codeSent, Read::Default), field("sender", &R::sender, Read::Default),
      field("autoVerify", &R::autoVerify, Read::Default)};
};

// Both texts are plain strings here, whereas LinkResult carries its token and account id as
// optionals, because a link may not be delivered yet.
struct LoginResult {
  std::string token;
  std::string accountId;
  bool operator==(const LoginResult&) const = default;
};
template <>
struct RecordInfo<LoginResult> {
  static constexpr std::string_view name = "LoginResult";
  static constexpr auto fields =
      std::tuple{field("token", &LoginResult::token), field("accountId", &LoginResult::accountId)};
};

// What the sign-in did with the account key: "saved" (this device holds
// it and renewed the service's copy), "restored" (the copy was opened and
// its identities stored), "none", or "error" (the key step failed; sign-in
// itself still succeeded).
enum class KeyBackupStatus : std::uint8_t { None, Saved, Restored, Error };
template <>
struct EnumInfo<KeyBackupStatus> {
  static constexpr std::string_view name = "KeyBackupStatus";
  // Positions follow the enumerators: Restored has the value 2 and names[2] is "restored". A new
  // enumerator needs its text at the same position and a larger array size; a size raised without
  // a text would leave an empty name.
  static constexpr std::array<std::string_view, 4> names{"none", "saved", "restored", "error"};
};

// A default value means "none" with no reason and zero identities. The type doesn't tie message
// and restored to status, so code that builds an outcome has to set them to match.
struct KeyBackupOutcome {
  KeyBackupStatus status = KeyBackupStatus::None;
  std::optional<std::string> message;  // the failure for "error", the reason for "none"
  std::uint32_t restored = 0;          // identities added, for "restored"
  bool operator==(const KeyBackupOutcome&) const = default;
};
template <>
struct RecordInfo<KeyBackupOutcome> {
  static constexpr std::string_view name = "KeyBackupOutcome";
  static constexpr auto fields = std::tuple{field("status", &KeyBackupOutcome::status),
                                            field("message", &KeyBackupOutcome::message, Read::Default),
                                            field("restored", &KeyBackupOutcome::restored, Read::Default)};
};

// Here verified names no read mode, unlike the codeSent and autoVerify flags of the sign-up
// results, which use Read::Default.
struct VerifyResult {
  std::string email;
  bool verified = false;
  bool operator==(const VerifyResult&) const = default;
};
template <>
struct RecordInfo<VerifyResult> {
  static constexpr std::string_view name = "VerifyResult";
  static constexpr auto fields =
      std::tuple{field("email", &VerifyResult::email), field("verified", &VerifyResult::verified)};
};

struct ResendResult {
  std::string email;
  bool codeSent = false;
  std::optional<std::string> verifyToken;
  std::optional<std::string> sender;
  bool autoVerify = false;
  bool operator==(const ResendResult&) const = default;
};
template <>
struct RecordInfo<ResendResult> {
  using R = ResendResult;
  static constexpr std::string_view name = "ResendResult";
  static constexpr auto fields = std::tuple{
      field("email", &R::email), field("codeSent", &R::codeSent, Read::Default),
      field("verifyToken", &R::verifyToken, Read::Optional), field("sender", &R::sender, Read::Default),
      field("autoVerify", &R::autoVerify, Read::Default)};
};

// Has the same members as ResendResult, but with verifyToken ahead of codeSent, so a positional
// initializer written for one doesn't fit the other.
struct AddAddressResult {
  std::string email;
  std::optional<std::string> verifyToken;
  bool codeSent = false;
  std::optional<std::string> sender;
  bool autoVerify = false;
  bool operator==(const AddAddressResult&) const = default;
};
template <>
struct RecordInfo<AddAddressResult> {
  using R = AddAddressResult;
  static constexpr std::string_view name = "AddAddressResult";
  static constexpr auto fields = std::tuple{
      field("email", &R::email), field("verifyToken", &R::verifyToken, Read::Optional),
      field("codeSent", &R::codeSent, Read::Default), field("sender", &R::sender, Read::Default),
      field("autoVerify", &R::autoVerify, Read::Default)};
};

struct LinkCreated {
  std::string linkId;
  std::string code;
  // Held as text; comparing it with a clock needs parsing by the caller.
  std::string expiresAt;
  bool operator==(const LinkCreated&) const = default;
};
template <>
struct RecordInfo<LinkCreated> {
  static constexpr std::string_view name = "LinkCreated";
  static constexpr auto fields = std::tuple{field("linkId", &LinkCreated::linkId), field("code", &LinkCreated::code),
                                            field("expiresAt", &LinkCreated::expiresAt)};
};

struct LinkStatus {
  // A free text rather than an enum, so a status unknown to this code can still be held;
  // link_waiting_key answers it with an error.
  std::string status;
  // Optional, since an answer may come without a key. Even "joined" isn't enough by itself:
  // link_waiting_key checks for the key too.
  std::optional<EphPub> ephPub;
  bool operator==(const LinkStatus&) const = default;
};
template <>
struct RecordInfo<LinkStatus> {
  static constexpr std::string_view name = "LinkStatus";
  static constexpr auto fields =
      std::tuple{field("status", &LinkStatus::status), field("ephPub", &LinkStatus::ephPub, Read::Default)};
};

// The raw poll answer, with everything but the status optional. Pass it through delivered_link
// instead of reading members directly: a status of "waiting" gives an empty result even if sealed
// is set, and "delivered" without a sessionToken gives an error.
struct LinkResult {
  std::string status;
  std::optional<Envelope> sealed;
  std::optional<std::string> sessionToken;
  std::optional<std::string> accountId;
  bool operator==(const LinkResult&) const = default;
};
template <>
struct RecordInfo<LinkResult> {
  static constexpr std::string_view name = "LinkResult";
  static constexpr auto fields = std::tuple{
      field("status", &LinkResult::status), field("sealed", &LinkResult::sealed, Read::Default),
      field("sessionToken", &LinkResult::sessionToken, Read::Default),
      field("accountId", &LinkResult::accountId, Read::Default)};
};

// The key is a plain member here, unlike in LinkStatus, so a pending pairing has no state without
// one.
struct PendingPairing {
  std::string pairingId;
  EphPub ephPub;
  std::string createdAt;
  bool operator==(const PendingPairing&) const = default;
};
template <>
struct RecordInfo<PendingPairing> {
  static constexpr std::string_view name = "PendingPairing";
  static constexpr auto fields = std::tuple{field("pairingId", &PendingPairing::pairingId),
                                            field("ephPub", &PendingPairing::ephPub),
                                            field("createdAt", &PendingPairing::createdAt)};
};

// Carries no pairing id, so the caller has to remember which pairing it belongs to.
struct PairingState {
  EphPub ephPub;
  // Unset means the answer held no envelope; there is no status text here to tell the states
  // apart.
  std::optional<Envelope> sealed;
  std::string createdAt;
  bool operator==(const PairingState&) const = default;
};
template <>
struct RecordInfo<PairingState> {
  static constexpr std::string_view name = "PairingState";
  static constexpr auto fields = std::tuple{field("ephPub", &PairingState::ephPub),
                                            field("sealed", &PairingState::sealed, Read::Optional),
                                            field("createdAt", &PairingState::createdAt)};
};

// The joining device's key when `status` is exactly "joined" and a key is
// there; otherwise the no-device message.
Result<EphPub> link_waiting_key(const LinkStatus& s);

// What a link-result poll found: nothing yet (any status but "delivered"),
// or the envelope, session token and account id (empty when absent).
struct DeliveredLink {
  // Envelope and token are plain members because delivered_link copies them only after finding
  // both present.
  Envelope sealed;
  std::string sessionToken;
  // Empty also when the service sent an empty text, so the two cases can't be told apart here.
  std::string accountId;
};
// Has three outcomes: an error for an incomplete delivery, a success holding nothing while there
// is no delivery, and a success holding the link. Check the Result first and then the optional
// inside it, since a success alone doesn't mean that a link arrived.
Result<std::optional<DeliveredLink>> delivered_link(const LinkResult& r);

}  // namespace kelv::core::records
