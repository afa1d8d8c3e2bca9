// A fast HTML5 parse for the markup mail is made of: a tokenizer and tree
// builder that follow the standard rules for the common insertion modes
// (document start, head, body, tables, rows and cells, after body) and stop
// the moment the input needs a rule they do not implement (the adoption
// agency's re-parenting, foster parenting in tables, foreign content,
// framesets, forms, scripts, character references outside their table, bytes
// that are not UTF-8, ...). The caller then parses with the full library.
//
// Whatever it accepts, its tree equals the library's: the same elements,
// attributes, text and comments in the same order (checked by a differential
// test over the mail corpus and by a mutation driver).
#pragma once

#include <string_view>

#include "mailview/dom/document.h"

namespace kelv::mailview::dom::detail {

// Builds the whole parse of `html` into `doc` (which must be empty of nodes)
// and returns true, or returns false when the input needs a rule this parser
// leaves to the library; `doc` is then to be thrown away. Inputs deeper than
// `limits.max_depth` or with more than `limits.max_nodes` nodes are left to
// the library too, which bounds them. For the latter `cut`, when given, is
// set to the offset in `html` of the token that passed the node limit: the
// input before it holds one node fewer than the limit, or about.
bool parse_common(std::string_view html, const ParseLimits& limits, Document& doc, std::size_t* cut = nullptr);

}  // namespace kelv::mailview::dom::detail
