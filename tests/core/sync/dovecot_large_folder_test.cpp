// A folder of 100,000 messages downloads completely: its SEARCH answer
// (about 690 KB on one line) is read in pieces, every summary and body is
// stored once. Several minutes: labelled slow.
#include "core/sync/truth_fixture.h"

namespace kelv::core::sync {
namespace {

using namespace test_support;

TEST_F(DovecotTruth, AFolderOfAHundredThousandDownloadsCompletely) { expect_complete_download(*this, 100'000); }

}  // namespace
}  // namespace kelv::core::sync
