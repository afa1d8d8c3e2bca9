// What "Show images" fetches, decided on the parsed message and the styles
// a renderer computes for it: the images and backgrounds the page would
// show, and nothing else. An image or background that would not be seen —
// hidden by the element or an ancestor (display, visibility, opacity, a box
// of no size, a place far off the page), or a box of at most 2 × 2 pixels —
// is a tracking pixel and is never fetched; so is an image without a size on
// a mailing service's open path, whatever its host; neither is an address of
// a known tracking service. Only the properties a renderer loads images for count
// (background, background-image, list-style, list-style-image; not
// behaviours, bindings or expressions), rules that hold only on :hover and
// the like are left out, image sets are empty, and user names and
// passwords are removed from every address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mailview/page/remote.h"

namespace kelv::mailview::page {

struct RemotePlan {
  // The addresses to fetch, each once, in document order, written as the
  // prepared page writes them ("&" as "&amp;") so that the loaded images
  // can take their place.
  std::vector<std::string> urls;
  std::vector<TrackingPixel> pixels;
  // The services behind the pixels, each once.
  std::vector<std::string> services;
};

RemotePlan plan_remote_content(std::string_view html);

}  // namespace kelv::mailview::page
