// Small conversions the composer's pieces share when they write the
// `Composer` global: text between the core's UTF-8 and Qt, the notice
// record, the typed row models. No state; calls nothing of the composer.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "app/ui/enums.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "base/text/unicode.h"

namespace kelv::app::composer::view {

inline bool blank(std::string_view s) { return base::text::trim_unicode_space(s).empty(); }

// A recipient field: 0 To, 1 Cc, 2 Bcc.
inline bool valid_field(int field) { return field >= 0 && field <= 2; }

using NoticeKind = ui::ComposerNoticeKind;

// Reopening the composer without a notice of its own.
inline constexpr auto kNoComposerNotice = static_cast<NoticeKind>(255);

// A suggestion row's address that stands for one of the user's mailing
// lists (the list's id follows).
inline constexpr std::string_view kListPrefix = "\x01list:";

inline ui::ComposerNotice notice_of(NoticeKind kind, std::string text = {}, std::string detail = {}, int count = 0) {
  ui::ComposerNotice n;
  n.kind = kind;
  n.text = q(text);
  n.detail = q(detail);
  n.count = count;
  n.visible = true;
  return n;
}

template <class Row>
ui::RowModel<Row>* typed(ui::RowModelBase* m) {
  return static_cast<ui::RowModel<Row>*>(m);
}

}  // namespace kelv::app::composer::view
