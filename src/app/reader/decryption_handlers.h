// An encrypted message opened and a signed one's signature block: the
// decryption of an entry (at once for S/MIME, on the user's request for
// OpenPGP), its failure said on the card with the certificate import
// offered, the decrypted parts put in place of the encrypted ones, the
// decryptions tried again once a certificate was imported, and the
// sender's signature block read on its own thread. It owns the hooks told
// when an entry's parts were replaced. It calls the rows (publishing) and
// the body painting (the decrypted body painted, the folds sent again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reader/reader_context.h"

namespace kelv::app::reader {

class ReaderRows;
class BodyPainting;

class DecryptionHandlers {
 public:
  DecryptionHandlers(ReaderContext& context, ReaderRows& rows, BodyPainting& body)
      : c_(context), rows_(rows), body_(body) {}
  DecryptionHandlers(const DecryptionHandlers&) = delete;
  DecryptionHandlers& operator=(const DecryptionHandlers&) = delete;

  // The decrypt button of the global.
  void install_callbacks();

  using LoadedHook = std::function<void(std::size_t index)>;
  int add_content_replaced_hook(LoadedHook hook) {
    const int key = c_.next_hook_key();
    content_hooks_.emplace_back(key, std::move(hook));
    return key;
  }
  void remove_content_replaced_hook(int key) {
    std::erase_if(content_hooks_, [key](const auto& h) { return h.first == key; });
  }
  void start_entry_decryption(std::size_t index);
  void apply_decrypted_content(std::size_t index, core::mail::openpgp::DecryptedMessage content);
  void certificates_changed();
  // The sender's signature block of the entry's loaded message, read on
  // the signature thread and kept in the entry while the reader still
  // shows the same message or conversation.
  void start_signature_check(std::size_t index);

 private:
  void complete_signature_block(std::uint64_t generation, std::uint64_t entry_id, std::uint64_t request,
                                std::optional<std::string> block);
  void complete_decryption(std::uint64_t generation, const std::string& folder, std::uint32_t uid,
                           core::commands::secure::DecryptAnswer answer);

  ReaderContext& c_;
  ReaderRows& rows_;
  BodyPainting& body_;
  std::vector<std::pair<int, LoadedHook>> content_hooks_;
};

}  // namespace kelv::app::reader
