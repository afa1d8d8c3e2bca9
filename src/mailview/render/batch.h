// The requests a render thread found waiting, folded into one batch: the
// latest Render, Fold, Resize and Scroll win, a Render drops input
// meant for the old page, a Clear drops pending work, consecutive pointer
// moves merge into the last one.
#pragma once
#include <optional>
#include <vector>

#include "mailview/render/requests.h"

namespace kelv::mailview::render {

struct Batch {
  std::optional<request::Render> render;
  std::optional<request::Fold> fold;
  std::optional<request::Resize> resize;
  std::optional<request::Scroll> scroll;
  std::vector<request::Pointer> pointers;
  bool clear = false;
  bool copy = false;
  // The rest of the page's window is still to be painted after its band.
  bool rest = false;

  void add(MailViewRequest&& r);
};

}  // namespace kelv::mailview::render
