// The media type of a file attached from disk, from its name alone (the
// file is neither opened nor sniffed).
#pragma once

#include <string_view>

namespace kelv::app::helpers {

// The extension is the text after the last "." (the whole name when it has
// none), lower-cased; unknown extensions give "application/octet-stream".
std::string_view mime_type_for_file_name(std::string_view file_name);

}  // namespace kelv::app::helpers
