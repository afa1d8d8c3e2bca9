// Running seeds of the model test in shards: each shard one world (one
// Dovecot of one shape), its seeds those of a range that fall on that
// shape. KELV_SYNC_MODEL_SEEDS ("FIRST-LAST" or one seed) replaces the
// range, to run a seed again alone; KELV_SYNC_MODEL_LOG names a file that
// receives every command the program sent, KELV_SYNC_MODEL_TIMES adds
// each step's duration to the printed sequence.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/sync/model/model_run.h"

namespace kelv::test::sync_model {

// Runs every seed of [first, last] congruent to `shard` modulo `shards`
// (a multiple of the 8 shapes, so that all of them fall on one shape),
// and prints what the shard covered. A failing seed prints its sequence.
inline void run_shard(int shard, int shards, std::uint64_t first, std::uint64_t last) {
  if (const char* range = std::getenv("KELV_SYNC_MODEL_SEEDS"); range && *range) {
    const std::string r = range;
    const auto dash = r.find('-');
    first = std::stoull(r.substr(0, dash));
    last = dash == std::string::npos ? first : std::stoull(r.substr(dash + 1));
  }
  std::string why;
  World world(shape_number(shard % kShapes), why);
  ASSERT_TRUE(why.empty()) << why;
  Tally tally;
  for (std::uint64_t seed = first; seed <= last; ++seed) {
    if (static_cast<int>(seed % static_cast<std::uint64_t>(shards)) != shard) continue;
    const auto result = run_sequence(world, seed, tally);
    EXPECT_TRUE(result.ok()) << result.report();
  }
  std::cout << "shard " << shard << " of " << shards << ", seeds " << first << " to " << last << " on "
            << world.shape().name() << ": " << tally.summary() << "\n";
}

}  // namespace kelv::test::sync_model
