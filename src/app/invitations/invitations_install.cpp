#include "app/invitations/invitations_install.h"

#include <QQuickWindow>

#include <memory>

#include "app/invitations/invitation_handlers.h"
#include "app/reader/reader_handlers.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/ui/globals_record.h"
#include "mailview/links/open_external.h"

namespace kelv::app::invitations {

std::weak_ptr<InvitationHandlers> install_invitations(shell::MainWindow& window, shim::AppHandle handle,
                                                      reader::ReaderHandlers& reader,
                                                      composer::ComposerHandlers* composer,
                                                      attachments::SaveDialog save_dialog) {
  InvitationEnvironment env;
  env.handle = std::move(handle);
  shell::MainWindow* w = &window;
  env.language = [w] { return w->language(); };
  env.toast = [w](const std::string& text) { shell::show_toast(*w, ui::Notice{QString::fromStdString(text), {}, 0}); };
  // The mail view's opener: web links only, handed to the desktop as they
  // are, so a map search keeps its percent-encoded place.
  env.open_external = [](const QString& url) { mailview::links::open_link_externally(url.toStdString()); };
  env.save_dialog = std::move(save_dialog);
  auto handlers = std::make_shared<InvitationHandlers>(window.globals().reader(), reader, window.globals().composer(),
                                                       composer, std::move(env));
  handlers->install(&window.globals().create_actions());
  // The scene goes first as the window is torn down, while its globals
  // still exist: the card's callbacks are taken off them then.
  if (QObject* scene = window.window()) {
    QObject::connect(scene, &QObject::destroyed, [weak = std::weak_ptr(handlers)] {
      if (auto h = weak.lock()) h->detach_invitation_card_callbacks();
    });
  }
  // The window holds the handlers: they go with it.
  QObject::connect(&window, &QObject::destroyed, [held = handlers]() mutable { held.reset(); });
  return handlers;
}

}  // namespace kelv::app::invitations
