// The reader's cards as the `Reader` global shows them: each entry's row
// built (header, details, security lines, the body's picture or text),
// completed by the decorators other features add, published whole or one
// at a time, and the open message's marks, subject and draft flag. It owns
// the decorators; the entries are the shared context's. It calls no other
// piece.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "app/reader/reader_context.h"

namespace kelv::app::reader {

class ReaderRows {
 public:
  explicit ReaderRows(ReaderContext& context) : c_(context) {}
  ReaderRows(const ReaderRows&) = delete;
  ReaderRows& operator=(const ReaderRows&) = delete;

  // The cards' own callbacks of the global: the details, the whole
  // conversation.
  void install_callbacks();

  using RowDecorator =
      std::function<void(std::size_t index, const ReaderEntry& entry, ui::ReaderEntry& row, int language)>;
  int add_row_decorator(RowDecorator decorator) {
    const int key = c_.next_hook_key();
    decorators_.emplace_back(key, std::move(decorator));
    return key;
  }
  void remove_row_decorator(int key) {
    std::erase_if(decorators_, [key](const auto& d) { return d.first == key; });
  }

  void publish();
  void publish_row(std::size_t index);
  void refresh_open_flags();

 private:
  ui::ReaderEntry decorated(std::size_t index, ui::ReaderEntry row, int language) const;

  ReaderContext& c_;
  std::vector<std::pair<int, RowDecorator>> decorators_;
};

}  // namespace kelv::app::reader
