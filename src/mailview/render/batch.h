// The requests a render thread found waiting, folded into one batch: the
// latest Render, SetFolds, Resize and Viewport win, a Render drops input
// meant for the old page, an Unload drops pending work, consecutive pointer
// moves merge into the last one.
#pragma once
#include <optional>
#include <vector>

#include "mailview/render/requests.h"

namespace kelv::mailview::render {

struct Batch {
  std::optional<request::Render> render;
  std::optional<request::SetFolds> folds;
  std::optional<request::Resize> resize;
  std::optional<request::Viewport> viewport;
  std::vector<request::Pointer> pointers;
  bool unload = false;
  bool copy = false;

  void add(MailViewRequest&& r);
};

}  // namespace kelv::mailview::render
