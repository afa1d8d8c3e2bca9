#include <gtest/gtest.h>

#include "core/mail/mime/disposition_type.h"

namespace kelv::core::mail::mime {
namespace {

TEST(DispositionType, LastTypeWithoutModifierLowerCased) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"automatic-action/MDN-sent-automatically; Deleted", "deleted"},
      {"displayed/error", "displayed"},
      {"manual-action/MDN-sent-manually; displayed;", "displayed"},
      // A stray final ";" would otherwise leave an empty type, shown as read.
      {"automatic-action/MDN-sent-automatically; deleted;", "deleted"},
      {"displayed", "displayed"},
      {"  Processed  ", "processed"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(disposition_type(in), out) << in;
}

}  // namespace
}  // namespace kelv::core::mail::mime
