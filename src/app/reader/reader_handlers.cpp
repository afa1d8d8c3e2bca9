#include "app/reader/reader_handlers.h"

#include "app/ui/globals.h"

namespace kelv::app::reader {

// Each piece is handed the shared context and the pieces it calls; they
// are members of this object, made in the order declared, and go
// together.
ReaderHandlers::ReaderHandlers(ui::Reader& reader, ReaderEnvironment env)
    : context_(reader, std::move(env)),
      rows_(context_),
      loading_(context_, rows_, body_, decryption_),
      body_(context_, rows_, loading_),
      decryption_(context_, rows_, body_),
      actions_(context_, rows_, loading_, body_) {}

std::vector<std::string> ReaderHandlers::unset_hooks() const {
  std::vector<std::string> out;
  const auto check = [&](bool set, const char* name) {
    if (!set) out.emplace_back(name);
  };
  check(static_cast<bool>(context_.env.marked_read), "marked_read");
  check(static_cast<bool>(context_.env.mark_changed), "mark_changed");
  check(static_cast<bool>(context_.env.removed), "removed");
  check(static_cast<bool>(context_.env.compose), "compose");
  check(static_cast<bool>(context_.env.quote_text_of), "quote_text_of");
  check(static_cast<bool>(context_.env.toast), "toast");
  check(context_.env.prepare_page && context_.env.link_activated, "page hooks");
  check(static_cast<bool>(context_.env.similar), "similar");
  check(static_cast<bool>(context_.env.confirm), "confirm");
  check(static_cast<bool>(context_.env.offer_action), "offer_action");
  check(static_cast<bool>(context_.env.open_action), "open_action");
  check(static_cast<bool>(context_.env.delete_is_permanent), "delete_is_permanent");
  return out;
}

void ReaderHandlers::install() {
  body_.install_callbacks();
  loading_.install_callbacks();
  actions_.install_callbacks();
  rows_.install_callbacks();
  decryption_.install_callbacks();
}

}  // namespace kelv::app::reader
