#include "app/composer/composer_handlers.h"

#include "app/runtime/ui_guard.h"
#include "app/ui/globals.h"

namespace kelv::app::composer {

// Each piece is handed the shared state and the pieces it calls; they are
// members of this object, made in the order declared, and go together.
ComposerHandlers::ComposerHandlers(ui::Composer& composer, ComposerEnvironment env)
    : state_(composer, std::move(env)),
      drafts_(state_, recipients_, attachments_, sending_),
      replies_(state_, drafts_),
      recipients_(state_, drafts_, sending_),
      attachments_(state_, drafts_, recipients_, sending_),
      sending_(state_, drafts_, recipients_) {}

void ComposerHandlers::install_composer_callbacks(ui::CreateActions* create_actions) {
  if (create_actions != nullptr) {
    create_actions->on_new_mail(runtime::ui_guarded(state_.alive, [this] { drafts_.open_new_message(); }));
    // The list button offers its chooser once both kinds can be created.
    create_actions->set_actions_ready(create_actions->callbacks_without_handler().isEmpty());
  }
  replies_.install_callbacks();
  recipients_.install_callbacks();
  attachments_.install_callbacks();
  drafts_.install_callbacks();
  sending_.install_callbacks();
}

}  // namespace kelv::app::composer
