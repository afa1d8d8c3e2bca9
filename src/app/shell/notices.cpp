/*
 * Fills notices from a kind and a text; the error variant builds on the plain one, then adds the
 * detail that make_notice leaves at its default.
 */
#include "app/shell/notices.h"

#include "app/texts/failure_cause.h"

namespace kelv::app::shell {

ui::Notice make_notice(std::uint8_t kind, QString text) {
  ui::Notice n;
  n.text = std::move(text);
  n.kind = kind;
  return n;
}

ui::Notice notice_from_error(std::uint8_t kind, const core::CoreError& error) {
  ui::Notice n = make_notice(kind, QString::fromStdString(texts::failure_notice_text(error)));
  n.detail = QString::fromStdString(error.text());
  return n;
}

}  // namespace kelv::app::shell
