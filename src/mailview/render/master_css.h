// The layout engine's default style sheet for mail pages.
#pragma once

namespace kelv::mailview::render {

extern const char* const kMasterCss;

}  // namespace kelv::mailview::render
