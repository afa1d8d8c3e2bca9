#include "app/reader/reader_install.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include "app/list/list_controller.h"
#include "app/shell/main_window.h"
#include "app/shell/notices.h"
#include "app/shell/toast.h"
#include "app/state/ui_state.h"
#include "core/mail/text/unicode.h"
#include "app/shell/ui_ticks.h"
#include "app/ui/globals_record.h"
#include "shim/clock.h"

namespace kelv::app::reader {

namespace {

// Lives as long as the user-interface thread's main window.
std::unique_ptr<ReaderHandlers>& handlers_slot() {
  static std::unique_ptr<ReaderHandlers> slot;
  return slot;
}

}  // namespace

void install_reader(shell::MainWindow& window, shim::AppHandle handle,
                    std::function<void(const std::string&, const std::string&, std::uint32_t)> marked_read) {
  ReaderEnvironment env;
  env.handle = std::move(handle);
  env.marked_read = std::move(marked_read);
  shell::MainWindow* w = &window;
  env.dark_theme = [w] { return w->get_dark_theme(); };
  env.scale = [w] {
    return w->window() != nullptr ? static_cast<float>(w->window()->effectiveDevicePixelRatio()) : 1.0F;
  };
  env.language = [w] { return w->language(); };
  env.composer = &window.globals().composer();
  env.toast = [w](std::uint8_t kind, const std::string& text) {
    shell::show_toast(*w, shell::make_notice(kind, QString::fromStdString(text)));
  };
  auto& slot = handlers_slot();
  slot = std::make_unique<ReaderHandlers>(window.globals().reader(), std::move(env));
  slot->install();
  window.engine().addImageProvider(QLatin1String(kBodyImageProvider), new BodyImageProvider(slot->images()));
  shell::ui_ticks().every_16ms.install([] {
    if (auto* h = installed_reader()) h->tick(shim::clock().now());
  });
  list::set_message_open_hook([](const list::ListEntry& entry) {
    OpenRequest r;
    r.item = entry.item;
    r.account_id = entry.account_id;
    {
      auto ui = state::ui_state().borrow();
      for (const auto& a : ui->accounts) r.own_addresses.push_back(core::mail::text::lower_full(a.address));
      if (auto it = ui->folders_by_account.find(entry.account_id); it != ui->folders_by_account.end()) {
        for (const auto& f : it->second)
          if (f.role == core::records::FolderRole::Drafts) r.drafts_folder = f.name;
      }
    }
    open_in_reader(r);
  });
  list::set_message_close_hook([] {
    if (auto* h = installed_reader(); h && !h->entries().entries().empty()) h->close();
  });
  // The handlers go with the window's engine.
  QObject::connect(&window, &QObject::destroyed, [] { handlers_slot().reset(); });
}

ReaderHandlers* installed_reader() { return handlers_slot().get(); }

void open_in_reader(const OpenRequest& request) {
  if (auto* h = installed_reader()) h->open(request);
}

}  // namespace kelv::app::reader
