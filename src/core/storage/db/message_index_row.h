// What the full-text row of a stored message is made of. The row itself is
// written by `search_index_upsert` (search_index.h).
//
// The body column holds every text the reader can show: the plain body,
// then the visible text of the HTML body when there is no plain body or when
// its words differ from the plain body's (a newsletter's plain part is often
// a short summary of the HTML one), then the names of the attachments. A
// text body that is only the conversion of the HTML body (mail without a
// plain part) is not taken: it keeps the words the HTML hides. The
// people column holds the sender, then the To and Cc recipients, each as its
// name and address.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/message.h"

namespace kelv::core::storage {

// The body the index gets for the vectors: the text body, else the HTML
// body turned into words, else none.
std::optional<std::string> body_for_index(const std::optional<std::string>& text, const std::optional<std::string>& html);

// The stored parts of a message that its full-text row is made from.
struct IndexSource {
  std::optional<std::string> subject;
  std::optional<std::string> from_name;
  std::optional<std::string> from_addr;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::vector<records::EmailAddress> recipients;  // To, then Cc
  std::vector<std::string> attachment_names;
};

// The three texts of the full-text row, as `emails_fts` takes them.
struct SearchRowText {
  std::string subject;
  std::string body;
  std::string people;
  bool operator==(const SearchRowText&) const = default;
};

IndexSource index_source_of(const records::MailDetail& m);
// From the cache's columns; unreadable JSON counts as no recipient or no
// attachment.
IndexSource index_source_from_columns(std::optional<std::string> subject, std::optional<std::string> from_name,
                                      std::optional<std::string> from_addr, std::optional<std::string> body_text,
                                      std::optional<std::string> body_html, const std::optional<std::string>& to_json,
                                      const std::optional<std::string>& cc_json,
                                      const std::optional<std::string>& attachments_json);

SearchRowText search_row_text(const IndexSource& m);

}  // namespace kelv::core::storage
