/*
 * Translates the plain values the user-interface side sends into the types that page marking and
 * pointer handling take, keeping no state.
 */
#include "mailview/render/requests.h"

namespace kelv::mailview::render {

page::QuoteMarkOptions quote_mark_options(const RenderOptions& o) {
  page::QuoteMarkOptions q = page::default_quote_mark_options();
  q.forwarded_by_label = o.forwarded_by_label;
  q.forwarded_title = o.forwarded_message_label;
  q.subject_label = o.subject_label;
  q.to_label = o.to_label;
  q.cc_label = o.cc_label;
  q.signature_label = o.signature_label;
  q.forwarder_name = o.sender;
  q.quotes_expanded = o.quotes_expanded;
  // Reply and Neither both give 0.
  q.forwarded_hint = o.subject_kind == SubjectKind::Forward ? 1 : 0;
  // Passed by number (None 0, Shown 1, Folded 2), so reordering SignatureFold changes what the
  // marking receives.
  q.signature_fold = static_cast<int>(o.signature_fold);
  return q;
}

PointerKind pointer_kind_from(int n) {
  if (n == 0) return PointerKind::Press;
  if (n == 2) return PointerKind::Release;
  return PointerKind::Move;
}

}  // namespace kelv::mailview::render
