// Bounds what a page's style sheets cost the layout engine's selector
// matching, before the engine sees them. The engine tries every selector on
// every element and, for a descendant (or later-sibling) combinator, walks
// the element's ancestors (or earlier siblings) for the part on its left,
// again for each part further left, without remembering what it found: a few
// hundred selectors like "x div div div div div div p" on a page thirty
// levels deep keep it busy for minutes, and it cannot be interrupted there.
//
// Each selector's work is estimated from the page itself (how many elements
// its right-most part may match, how many matches of each part further left
// an ancestor path or a row of siblings holds, how deep the page is), and
// the selectors are kept in the order the sheets give them while the page's
// total stays within `max_work`; a selector past it, longer than
// `max_selector_bytes`, of more than `max_parts` parts, or past the
// `max_selectors` first ones is dropped from its rule (a rule left without
// one goes whole). Declarations, at-rules and inline styles are left as
// they are.
#pragma once
#include <cstddef>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

struct CssBudgetLimits {
  std::size_t max_selectors = 10'000;
  std::size_t max_selector_bytes = 1024;
  std::size_t max_parts = 16;
  // In element visits: a try of a selector's right-most part counts one, a
  // step through an ancestor or a sibling for a part further left four.
  // About 300 ms of the engine's matching at most.
  double max_work = 20'000'000;
};

struct CssBudgetOutcome {
  std::size_t selectors = 0;           // selectors of the page's sheets
  std::size_t selectors_dropped = 0;
  std::size_t rules_dropped = 0;       // rules left without a selector
  double work = 0;                     // estimated work of the selectors kept
};

CssBudgetOutcome bound_style_sheets(dom::Document& doc, const CssBudgetLimits& limits = {});

}  // namespace kelv::mailview::page
