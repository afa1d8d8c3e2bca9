// The lists of the send-encrypted-file dialog, kept on the user-interface
// thread while the dialog is open, and the rules the dialog's handlers
// apply to them: files added once each, recipients trimmed and lower-cased
// without repeats, removals by row, the sending identities offered and the
// name of the package file. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/directory/account_key.h"
#include "core/kelvpass/identity_bundle.h"

namespace kelv::app::transfer {

struct SendingIdentity {
  std::string address;
  std::string fingerprint;
  bool operator==(const SendingIdentity&) const = default;
};

struct TransferForm {
  std::vector<std::string> files;       // paths, in the order added
  std::vector<std::string> recipients;  // addresses, trimmed and lower-cased
  std::vector<SendingIdentity> identities;
  // Counts the dialog's openings and closings: a result carries the value
  // it started with and is dropped once it changed.
  std::uint64_t serial = 0;
};

// The last component of a path, split at "/" and at "\".
std::string path_file_name(std::string_view path);

// The dialog's two lists as its models show them: the files' names (each
// path cut after its last "/" or "\") and the recipients.
std::pair<std::vector<std::string>, std::vector<std::string>> transfer_lists_view(const TransferForm& form);

// Appends the paths not yet listed, in order; repeats are dropped.
void add_transfer_files(TransferForm& form, const std::vector<std::string>& paths);

// Appends a recipient as given.
void push_transfer_recipient(TransferForm& form, std::string address);

// What adding a typed recipient gave: 0 added, 1 not an address (no "@"),
// 2 already a recipient.
enum class RecipientOutcome { Added = 0, NotAnAddress = 1, AlreadyAdded = 2 };
// `normalized` is the typed text as the dialog keeps it (trimmed, lower case).
RecipientOutcome add_transfer_recipient(TransferForm& form, const std::string& normalized);

// Remove the entry at `index`; nothing when it is outside the list.
void remove_transfer_file(TransferForm& form, int index);
void remove_transfer_recipient(TransferForm& form, int index);

// The sending identity at the picker's index; none for a negative index
// or one past the end.
std::optional<SendingIdentity> selected_identity(const TransferForm& form, int index);

// The package's file name: one file gives its name without its last
// extension (a name whose only dot leads keeps it), several give
// `several_files_name` (the Transfer global's default_package_name); then
// ".kvpf".
std::string package_file_name(const std::vector<std::string>& files, std::string_view several_files_name);

// The identities that can sign: those of the current account key when this
// device holds it, otherwise every local one; one per address, oldest first.
std::vector<SendingIdentity> sending_identities(const std::vector<core::kelvpass::IdentityPublicView>& local,
                                                const std::optional<core::api::directory::KeyStatus>& status);

}  // namespace kelv::app::transfer
