#include "app/receipts/receipts_install.h"

#include <memory>

#include "app/composer/composer_handlers.h"
#include "app/reader/reader_handlers.h"
#include "app/receipts/receipt_handlers.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/ui/globals_record.h"

namespace kelv::app::receipts {

std::weak_ptr<ReceiptHandlers> install_receipts(shell::MainWindow& window, shim::AppHandle handle,
                                                reader::ReaderHandlers& reader, composer::ComposerHandlers* composer) {
  ReceiptEnvironment env;
  env.core.handle = std::move(handle);
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.toast = [w](texts::NoticeKind kind, const std::string& detail) {
    shell::show_toast(*w, ui::Notice{QString::fromStdString(detail), {}, static_cast<int>(kind)});
  };
  // The composer lives as long as the window, as these handlers do.
  env.composer_open = [composer] { return composer != nullptr && composer->composer_is_open(); };
  env.open_draft = [composer](composer::ComposeDraft draft) {
    if (composer != nullptr) composer->open_composer_with_draft(std::move(draft), 0, 0);
  };
  auto handlers = std::make_shared<ReceiptHandlers>(window.globals().reader(), reader, std::move(env));
  handlers->install();
  // Receipts and delivery reports found by the account's watcher show on
  // the open message without opening it again; the handler of a window
  // gone does nothing.
  shell::add_event_handler("mail:receipts_changed", [weak = std::weak_ptr(handlers)](const shim::EventPayload& p) {
    if (auto h = weak.lock()) h->reload_receipts_for_account(shell::payload_text(p, "accountId"));
  });
  // The window holds the handlers: they go with it.
  QObject::connect(&window, &QObject::destroyed, [held = handlers]() mutable { held.reset(); });
  return handlers;
}

}  // namespace kelv::app::receipts
