#include "app/shell/notices.h"

namespace kelv::app::shell {

ui::Notice make_notice(std::uint8_t kind, QString text) {
  ui::Notice n;
  n.text = std::move(text);
  n.kind = kind;
  return n;
}

ui::Notice notice_from_error(std::uint8_t kind, const core::CoreError& error) {
  return make_notice(kind, QString::fromStdString(error.text()));
}

}  // namespace kelv::app::shell
