#include "mailview/render/batch.h"

#include <type_traits>

namespace kelv::mailview::render {

void Batch::add(MailViewRequest&& r) {
  std::visit(
      [this](auto&& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, request::Render>) {
          render = std::move(v);
          pointers.clear();
          folds.reset();
          resize.reset();
          unload = false;
        } else if constexpr (std::is_same_v<T, request::Unload>) {
          render.reset();
          pointers.clear();
          folds.reset();
          resize.reset();
          unload = true;
        } else if constexpr (std::is_same_v<T, request::SetFolds>) {
          folds = v;
        } else if constexpr (std::is_same_v<T, request::Resize>) {
          resize = v;
        } else if constexpr (std::is_same_v<T, request::Viewport>) {
          viewport = v;
        } else if constexpr (std::is_same_v<T, request::Pointer>) {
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
