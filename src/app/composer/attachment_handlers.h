// The draft's attachments: files chosen, dropped or handed over (checked
// against the size limits, refusals counted in their notice), their chips,
// their removal, and the drop zone's highlight while files are dragged over
// the window. It owns the drag's hover flag; the attached files are the
// draft's, in the shared state. It calls the draft piece (the autosave),
// the recipients (the newsletter card) and the sending (Send offered).
#pragma once

#include <QObject>

#include <string>

#include "app/composer/composer_state.h"

namespace kelv::app::composer {

class DraftHandlers;
class RecipientHandlers;
class SendHandlers;

class AttachmentHandlers {
 public:
  AttachmentHandlers(ComposerState& state, DraftHandlers& draft, RecipientHandlers& recipients,
                     SendHandlers& sending)
      : s_(state), draft_(draft), recipients_(recipients), sending_(sending) {}
  AttachmentHandlers(const AttachmentHandlers&) = delete;
  AttachmentHandlers& operator=(const AttachmentHandlers&) = delete;

  // The attachments' and drops' callbacks of the global.
  void install_callbacks();

  // One file handed to the composer (chooser, drop or another handler).
  void add_attachment_paths(const std::string& path);
  void refresh_attachments();

 private:
  void attach_files_clicked();
  void drop_hover_changed(bool hovering);
  bool composer_accepts_drop() const;
  void refresh_drop_highlight();

  ComposerState& s_;
  DraftHandlers& draft_;
  RecipientHandlers& recipients_;
  SendHandlers& sending_;
  // Files are being dragged over the window (the drag has not left, been
  // cancelled or dropped).
  bool drop_hovering_ = false;
  // The context of this piece's Qt connections: they end with it.
  QObject slot_context_;
};

}  // namespace kelv::app::composer
