// A server that sends a keep-alive every second for thirty seconds while
// the watcher waits: no change is announced. Half a minute: labelled slow.
#include "core/sync/watch_fixture.h"

namespace kelv::core::sync {
namespace {

using namespace watch_support;

TEST_F(DovecotWatch, KeepAlivesEverySecondForHalfAMinuteWakeNothing) { expect_keepalives_wake_nothing(1.0, 30s); }

}  // namespace
}  // namespace kelv::core::sync
