/*
 * Applies the rules of the dialog's lists to a TransferForm the caller owns, keeping nothing
 * between calls. Entries are appended at the end and removed by row, so a row of
 * transfer_lists_view is also the index a removal takes. sending_identities only returns its list;
 * selected_identity can find an entry once the caller has stored that list in the form. `serial`
 * is left to the caller.
 */
#include "app/transfer/send_form.h"

#include <algorithm>

namespace kelv::app::transfer {

std::string path_file_name(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  // A path ending in a separator gives an empty name: the cut is then the last character, and
  // substr at the size is still valid.
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

namespace {

void remove_entry(std::vector<std::string>& list, int index) {
  // Later entries move up one row, so an index taken before a removal may name another entry after
  // it.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
  list.erase(list.begin() + index);
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> transfer_lists_view(const TransferForm& form) {
  std::vector<std::string> names;
  names.reserve(form.files.size());
  for (const auto& f : form.files) names.push_back(path_file_name(f));
  return {std::move(names), form.recipients};
}

void add_transfer_files(TransferForm& form, const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    // Whole paths are compared: /a/x.pdf and /b/x.pdf both stay, though both show as x.pdf.
    // Searching the growing list also drops repeats within `paths`.
    if (std::find(form.files.begin(), form.files.end(), p) == form.files.end()) form.files.push_back(p);
  }
}

void push_transfer_recipient(TransferForm& form, std::string address) { form.recipients.push_back(std::move(address)); }

RecipientOutcome add_transfer_recipient(TransferForm& form, const std::string& normalized) {
  if (normalized.find('@') == std::string::npos) return RecipientOutcome::NotAnAddress;
  // The match is exact, so differing case or spaces would pass as a new address unless normalized
  // first.
  if (std::find(form.recipients.begin(), form.recipients.end(), normalized) != form.recipients.end())
    return RecipientOutcome::AlreadyAdded;
  push_transfer_recipient(form, normalized);
  return RecipientOutcome::Added;
}

void remove_transfer_file(TransferForm& form, int index) { remove_entry(form.files, index); }

void remove_transfer_recipient(TransferForm& form, int index) { remove_entry(form.recipients, index); }

std::optional<SendingIdentity> selected_identity(const TransferForm& form, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= form.identities.size()) return std::nullopt;
  return form.identities[static_cast<std::size_t>(index)];
}

std::string package_file_name(const std::vector<std::string>& files, std::string_view several_files_name) {
  if (files.size() == 1) {
    std::string name = path_file_name(files.front());
    const auto dot = name.rfind('.');
    // report.final.pdf gives report.final.kvpf, while .env gives .env.kvpf.
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name + ".kvpf";
  }
  return std::string(several_files_name) + ".kvpf";
}

std::vector<SendingIdentity> sending_identities(const std::vector<core::kelvpass::IdentityPublicView>& local,
                                                const std::optional<core::api::directory::KeyStatus>& status) {
  std::vector<SendingIdentity> out;
  for (const auto& id : local) {
    // Old keys stay to open what was sent to them; new packages are signed
    // with the current key.
    if (status && status->held_here && status->account_key_fingerprint &&
        id.account_key_fingerprint != *status->account_key_fingerprint)
      continue;
    // Runs after the key test, so that an identity of an old key does not take the place of the
    // current one with the same address.
    if (std::any_of(out.begin(), out.end(), [&](const SendingIdentity& s) { return s.address == id.email; })) continue;
    out.push_back({id.email, id.fingerprint});
  }
  return out;
}

}  // namespace kelv::app::transfer
