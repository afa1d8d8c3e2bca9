// The remote-content banner of a message: what happened to its remote
// images (kinds 1 to 7), how many trackers were blocked, and what that
// means for the reader's privacy.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

struct RemoteImageFacts {
  std::string_view reason = {};         // kind 4
  std::string_view tracker_names = {};  // kind 6, may be empty
  double kind = 0;                 // 1 hidden, 2 off, 3 never, 4 failed, 5 proxy failed, 6 direct, 7 proxied
  int trackers = 0;
  bool gmail = false;  // kind 6: loaded on a Gmail account's terms
  bool quota = false;  // kind 5: the proxy's weekly quota is used up
};

std::string remote_tracker_count_text(Lang lang, const RemoteImageFacts& info);
std::string remote_images_status(Lang lang, const RemoteImageFacts& info);
std::string remote_images_explanation(Lang lang, const RemoteImageFacts& info);
// a, or a + " · " + b when b is not empty.
std::string join_with_dot(std::string_view a, std::string_view b);

}  // namespace kelv::app::texts
