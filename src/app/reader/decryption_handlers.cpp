#include "app/reader/decryption_handlers.h"

#include <QString>

#include <utility>

#include "app/texts/catalogue.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/reader/signature_block.h"
#include "app/reader/message_source.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "app/reader/reader_rows.h"
#include "app/reader/body_painting.h"

namespace kelv::app::reader {

void DecryptionHandlers::install_callbacks() {
  // Every callback acts only on the interface's thread and only while
  // the reader's handlers live (a task still running keeps the flag after
  // they went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(c_.alive, std::move(handler)); };
  c_.view.on_decrypt_message(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    start_entry_decryption(static_cast<std::size_t>(index));
  }));
}

void DecryptionHandlers::start_entry_decryption(std::size_t index) {
  auto& e = c_.entries.entry(index);
  // Nothing while it runs, once it succeeded, or for a message that could
  // not be loaded.
  if (!e.detail || !e.detail->security.encryption || e.decrypt_state == 1 || e.decrypt_state == 2 ||
      e.load_state == ui::MessageLoadState::Failed)
    return;
  e.decrypt_state = 1;
  e.alert_text.clear();
  e.alert_from_change = false;
  e.certificate_import_offered = false;
  rows_.publish_row(index);
  core::commands::secure::DecryptRequest request;
  request.message = *e.detail;
  request.account_id = c_.entries.account_id();
  request.folder = e.folder;
  request.uid = e.uid;
  if (e.detail->from) request.sender = e.detail->from->addr;
  auto options = c_.env.decrypt_options ? c_.env.decrypt_options() : core::commands::secure::DecryptOptions{};
  shim::spawn_detached([this, alive = c_.alive, handle = c_.env.handle, generation = c_.entries.view_token(),
                        folder = e.folder, uid = e.uid, request = std::move(request),
                        options = std::move(options)]() mutable -> boost::asio::awaitable<void> {
    auto answer = co_await decrypt_message(handle, std::move(request), std::move(options));
    runtime::post_to_ui([this, alive, generation, folder, uid, answer = std::move(answer)]() mutable {
      if (*alive) complete_decryption(generation, folder, uid, std::move(answer));
    });
  });
}

void DecryptionHandlers::certificates_changed() {
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    const auto& e = c_.entries.entries()[i];
    if (e.certificate_import_offered && e.decrypt_state == 3) start_entry_decryption(i);
  }
}

void DecryptionHandlers::complete_decryption(std::uint64_t generation, const std::string& folder, std::uint32_t uid,
                               core::commands::secure::DecryptAnswer answer) {
  auto found = c_.entries.find_entry_for_result(generation, folder, uid);
  if (!found) return;
  auto& e = c_.entries.entry(*found);
  if (!answer) {
    e.decrypt_state = 3;
    const auto& f = answer.error();
    const auto lang = texts::language_of(c_.lang());
    e.alert_text = texts::decryption_failed_notice(lang, f.kind, f.text);
    e.alert_from_change = false;
    // Kinds 0 and 1: no certificate of this device opens the message.
    e.certificate_import_offered = f.kind == 0 || f.kind == 1;
    rows_.publish_row(*found);
    return;
  }
  apply_decrypted_content(*found, std::move(*answer));
}

void DecryptionHandlers::apply_decrypted_content(std::size_t index, core::mail::openpgp::DecryptedMessage content) {
  auto& e = c_.entries.entry(index);
  e.decrypt_state = 2;
  e.decrypted_unprotected = !content.tamper_protected;
  if (e.detail) {
    e.loaded_text = QString();
    e.detail->bodyText = std::move(content.body_text);
    e.detail->bodyHtml = std::move(content.body_html);
    e.detail->attachments = std::move(content.attachments);
    // The list now holds the decrypted files: the payload's place in the
    // encrypted one would name one of them.
    if (e.detail->security.encryption) e.detail->security.encryption->payloadAttachment.reset();
    if (content.signature) e.detail->security.signature = std::move(content.signature);
  }
  // A hook may remove another: each runs from a copy of the list.
  for (const auto& [key, hook] : std::vector(content_hooks_)) hook(index);
  if (index >= c_.entries.entries().size()) return;
  rows_.publish_row(index);
  // The decrypted message may bring its own subject and marks to the
  // reader's header.
  rows_.refresh_open_flags();
  start_signature_check(index);
  if (c_.entries.entries()[index].view_width > 0) body_.render_reader_body(index);
}

void DecryptionHandlers::start_signature_check(std::size_t index) {
  auto& e = c_.entries.entry(index);
  if (!e.detail) return;
  const auto request = ++e.signature_request;
  // The thread reads the subject and the bodies alone: a copy of the whole
  // message (a hundred thousand recipients, ten thousand files) would be
  // made here, on the window's thread.
  core::records::MailDetail read;
  read.subject = e.detail->subject;
  read.bodyHtml = e.detail->bodyHtml;
  read.bodyText = e.detail->bodyText;
  if (!start_signature_thread(std::move(read), [this, alive = c_.alive, generation = c_.entries.view_token(), entry_id = e.entry_id,
                                          request](std::optional<std::string> block) {
        runtime::post_to_ui([this, alive, generation, entry_id, request, block = std::move(block)]() mutable {
          if (*alive) complete_signature_block(generation, entry_id, request, std::move(block));
        });
      }))
    log::get("reader")->warn("fil de la signature non démarré");
}

void DecryptionHandlers::complete_signature_block(std::uint64_t generation, std::uint64_t entry_id, std::uint64_t request,
                                          std::optional<std::string> block) {
  if (c_.entries.view_token() != generation) return;
  const auto index = c_.entries.find_by_entry_id(entry_id);
  if (!index) return;
  auto& e = c_.entries.entry(*index);
  if (e.signature_request != request) return;
  e.signature_block = std::move(block);
  rows_.publish_row(*index);
  body_.resend_render_options();
}

}  // namespace kelv::app::reader
