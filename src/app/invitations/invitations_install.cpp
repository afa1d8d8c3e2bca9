#include "app/invitations/invitations_install.h"

#include <QQuickWindow>

#include <memory>

#include "app/attachments/attachments_install.h"
#include "app/composer/composer_install.h"
#include "app/invitations/invitation_handlers.h"
#include "app/reader/reader_install.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/ui/globals_record.h"
#include "mailview/links/open_external.h"

namespace kelv::app::invitations {

namespace {

std::unique_ptr<InvitationHandlers>& handlers_slot() {
  static std::unique_ptr<InvitationHandlers> slot;
  return slot;
}

}  // namespace

void install_invitations(shell::MainWindow& window, shim::AppHandle handle) {
  auto* reader = reader::installed_reader();
  if (reader == nullptr) return;
  InvitationEnvironment env;
  env.handle = std::move(handle);
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.toast = [w](const std::string& text) { shell::show_toast(*w, ui::Notice{QString::fromStdString(text), {}, 0}); };
  // The mail view's opener: web links only, handed to the desktop as they
  // are, so a map search keeps its percent-encoded place.
  env.open_external = [](const QString& url) { mailview::links::open_link_externally(url.toStdString()); };
  env.save_dialog = attachments::installed_save_dialog();
  auto& slot = handlers_slot();
  slot = std::make_unique<InvitationHandlers>(window.globals().reader(), *reader, window.globals().composer(),
                                              composer::installed_composer(), std::move(env));
  slot->install(&window.globals().create_actions());
  // The scene goes first as the window is torn down, while its globals
  // still exist: the card's callbacks are taken off them then.
  if (QObject* scene = window.window()) {
    QObject::connect(scene, &QObject::destroyed, [] {
      if (auto* h = handlers_slot().get()) h->detach_invitation_card_callbacks();
    });
  }
  QObject::connect(&window, &QObject::destroyed, [] { handlers_slot().reset(); });
}

InvitationHandlers* installed_invitations() { return handlers_slot().get(); }

}  // namespace kelv::app::invitations
