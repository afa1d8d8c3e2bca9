/*
 * Folds one request into the batch according to its type, so that requests must be added in the
 * order they arrived.
 */
#include "mailview/render/batch.h"

#include <type_traits>

namespace kelv::mailview::render {

void Batch::add(MailViewRequest&& r) {
  std::visit(
      [this](auto&& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, request::Render>) {
          render = std::move(v);
          // Scroll and copy are left alone here and by a Clear.
          pointers.clear();
          fold.reset();
          resize.reset();
          // Whichever of Render and Clear comes last cancels the other.
          clear = false;
        } else if constexpr (std::is_same_v<T, request::Clear>) {
          render.reset();
          pointers.clear();
          fold.reset();
          resize.reset();
          clear = true;
        } else if constexpr (std::is_same_v<T, request::Fold>) {
          fold = v;
        } else if constexpr (std::is_same_v<T, request::Resize>) {
          resize = v;
        } else if constexpr (std::is_same_v<T, request::Scroll>) {
          scroll = v;
        } else if constexpr (std::is_same_v<T, request::Pointer>) {
          // Only neighbouring moves merge: two moves, another kind and a move leave three entries,
          // keeping the position before the other event.
          if (v.kind == PointerKind::Move && !pointers.empty() && pointers.back().kind == PointerKind::Move) {
            pointers.back() = v;
          } else {
            pointers.push_back(v);
          }
        } else {
          copy = true;
        }
      },
      std::move(r));
}

}  // namespace kelv::mailview::render
