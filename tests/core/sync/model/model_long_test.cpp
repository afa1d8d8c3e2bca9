// The model test of sync at length (`make sync-model`): seeds 1 to 5,000
// in sixteen shards, two for each server shape.
#include "core/sync/model/model_shard.h"

namespace kelv::test::sync_model {
namespace {

constexpr int kLongShards = 2 * kShapes;

class LongRun : public ::testing::TestWithParam<int> {};

TEST_P(LongRun, EndsWithTheCacheEqualToTheServer) { run_shard(GetParam(), kLongShards, 1, 5000); }

INSTANTIATE_TEST_SUITE_P(Shard, LongRun, ::testing::Range(0, kLongShards));

}  // namespace
}  // namespace kelv::test::sync_model
