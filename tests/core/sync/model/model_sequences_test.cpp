// The model test of sync as `make test` runs it: seeds 1 to 200 in eight
// shards, one for each server shape, run side by side; then the seeds
// that once found a fault, kept as fixed cases with what they found.
#include "core/sync/model/model_shard.h"

#include <ostream>

namespace kelv::test::sync_model {
namespace {

// The parameter is the shard number. With kShapes shards it is also the shape number, so each case
// needs one server only.
class Sequences : public ::testing::TestWithParam<int> {};

// run_shard takes the seeds congruent to the parameter: case 3 runs 3, 11, 19 and so on up to 195,
// which is 25 seeds, one after another in the same world.
TEST_P(Sequences, EndWithTheCacheEqualToTheServer) { run_shard(GetParam(), kShapes, 1, 200); }

// Range leaves its end out, so the shards are 0 to kShapes - 1. One left out would leave its shape
// untested by the range.
INSTANTIATE_TEST_SUITE_P(Shard, Sequences, ::testing::Range(0, kShapes));

struct FixedCase {
  // Decides both the sequence drawn and the server's shape.
  std::uint64_t seed;
  // Only printed when the case fails; it plays no part in what is checked.
  const char* found;
  // GoogleTest finds this by argument-dependent lookup. Without it a case would be printed as its
  // raw bytes, a pointer among them, which can differ from run to run.
  friend void PrintTo(const FixedCase& c, std::ostream* os) { *os << "seed " << c.seed; }
};

// Seeds that found a fault, with the fault; each runs on its own shape
// (seed mod 8, see shape_number).
constexpr FixedCase kFixedCases[] = {
    {96, "a queued move into a folder holding another message with the same Message-ID is replayed as tried before: "
         "the other message is taken for its copy and the moved one is expunged, lost"},
    {60, "the same without CONDSTORE/QRESYNC"},
    {89, "the same without MOVE"},
    {1817, "a message without a Message-ID, moved without MOVE, the link lost before the COPY's answer: the replay "
           "copies it again, two copies"},
    {229, "the same twice over, three copies, without CONDSTORE/QRESYNC"},
    {496, "a message another client expunged below the first page of a folder stays in the cache, a ghost row after "
          "the regular pass"},
    {41, "the same without MOVE"},
    {12, "the same for a message another client moved away, without CONDSTORE/QRESYNC"},
    {9, "a folder another client deleted keeps its rows after the folder list was read again"},
    {32, "a folder another client renamed keeps its rows under the old name"},
    {3, "without UIDPLUS a move (and a deletion) is reported refused although the copy was made and the source "
        "marked deleted"},
    {10, "without UIDPLUS a deletion replayed from the queue is reported refused although the message was marked "
         "deleted"},
    {15, "without UIDPLUS moves replayed from the queue are reported refused although they were made"},
    {3125, "a queued move of a message without a Message-ID takes another message of the same size and date in the "
           "target for its copy: the moved one is expunged, lost, and its cached row names the other"},
    {2248, "the same with a message of the same Message-ID, size and date another client put in the target"},
    {2158, "the same with MOVE and without UIDPLUS: the moved message is left marked deleted in its folder, and the "
           "cached row names the other"},
    {4453, "a move cut off after its copy and its source's deletion mark, the copy then expunged elsewhere: the replay "
           "copies the marked source again, and the new copy is marked deleted"},
    {3597, "a move cut off after its copy and its source's deletion mark, the target then deleted elsewhere: the "
           "replay is refused and leaves the source marked deleted"},
    {4005, "the same once the copy's UID was known"},
    {2877, "a move cut off after its copy and its source's deletion mark, the copy then moved elsewhere: the replay "
           "copies the marked source again"},
    {3403, "a deletion whose first try marked its message, replayed in a folder holding a second copy of it: the "
           "model took the other copy for the one removed"},
    {457, "the undo of a move, the link lost after its COPY: the message is in both folders"},
    {29, "the undo of a move, the link lost before the COPY's answer: the message is in both folders"},
    {1593, "the undo of a move, the link lost before the STORE's answer: copied back, and left marked deleted in the "
           "folder it had been moved to"},
    {3101, "the undo of a move, the link lost before the EXPUNGE: left marked deleted in the folder it had been moved "
           "to"},
    {294, "the undo of a move whose search was cut, once queued: it took the cached row of an older message with the "
          "same Message-ID (the moved one not listed yet) and moved that one back instead"},
};

// Unlike a shard, each case starts a world of its own, so nothing an earlier seed did to a server
// can reach it.
class FixedSeeds : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSeeds, PassAgain) {
  const auto& c = GetParam();
  std::string why;
  // run_sequence requires the world to have the seed's shape, so the shape is derived from the
  // seed and not stated in the table: seed 89 gives 89 mod 8 = 1, the server without MOVE.
  World world(shape_of_seed(c.seed), why);
  // A world that failed to start may lack its link or its database, so the test must stop here
  // before using them.
  ASSERT_TRUE(why.empty()) << why;
  // run_sequence needs somewhere to count; the totals are not printed for a single seed.
  Tally tally;
  const auto result = run_sequence(world, c.seed, tally);
  EXPECT_TRUE(result.ok()) << "once found: " << c.found << "\n" << result.report();
}

// Cases are named by seed, such as seed96, so one can be picked with a filter. GoogleTest wants
// these names unique, so a seed can stand in the table only once.
INSTANTIATE_TEST_SUITE_P(Found, FixedSeeds, ::testing::ValuesIn(kFixedCases),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace kelv::test::sync_model
