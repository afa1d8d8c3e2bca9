#include "app/receipts/receipts_install.h"

#include <memory>

#include "app/composer/composer_handlers.h"
#include "app/composer/composer_install.h"
#include "app/reader/reader_install.h"
#include "app/receipts/receipt_handlers.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/ui/globals_record.h"

namespace kelv::app::receipts {

namespace {

std::unique_ptr<ReceiptHandlers>& handlers_slot() {
  static std::unique_ptr<ReceiptHandlers> slot;
  return slot;
}

}  // namespace

void install_receipts(shell::MainWindow& window, shim::AppHandle handle) {
  auto* reader = reader::installed_reader();
  if (reader == nullptr) return;
  ReceiptEnvironment env;
  env.core.handle = std::move(handle);
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.toast = [w](texts::NoticeKind kind, const std::string& detail) {
    shell::show_toast(*w, ui::Notice{QString::fromStdString(detail), {}, static_cast<int>(kind)});
  };
  env.composer_open = [] {
    auto* c = composer::installed_composer();
    return c != nullptr && c->composer_is_open();
  };
  env.open_draft = [](composer::ComposeDraft draft) {
    if (auto* c = composer::installed_composer()) c->open_composer_with_draft(std::move(draft), 0, 0);
  };
  auto& slot = handlers_slot();
  slot = std::make_unique<ReceiptHandlers>(window.globals().reader(), *reader, std::move(env));
  slot->install();
  // Receipts and delivery reports found by the account's watcher show on
  // the open message without opening it again.
  // The handler reaches the handlers of the moment: added once.
  static const bool followed = shell::add_event_handler("mail:receipts_changed", [](const shim::EventPayload& p) {
    auto* h = installed_receipts();
    if (h != nullptr) h->reload_receipts_for_account(shell::payload_text(p, "accountId"));
  });
  (void)followed;
  QObject::connect(&window, &QObject::destroyed, [] { handlers_slot().reset(); });
}

ReceiptHandlers* installed_receipts() { return handlers_slot().get(); }

}  // namespace kelv::app::receipts
