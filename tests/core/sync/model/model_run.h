// One sequence of the model test of sync, drawn from its seed: the
// program's own actions on the messages its cache shows (read and flag
// marks, moves, deletions, the undo of a move; taken with the server in
// reach or not, queued and replayed), a second client's changes (flags,
// moves, expunges, appends, some with a Message-ID another message has or
// with none, folders renamed, deleted and created), the regular pass, and
// cuts of the link at a chosen command of the program (before it, before
// its answer, after its answer) or another client acting while one of the
// program's commands waits.
//
// After every step the server is read again and each message (known by
// its token, the Subject) must be in one of the states the step allows:
// a reported outcome is held to what it says (done: the change is made;
// refused: nothing changed), an unknown one (queued after a try, a lost
// link) may have gone either way. At the end, with the server back, the
// queue replayed and a regular pass run: every message exists at most
// once, none is left marked deleted (but on a server without UIDPLUS,
// where moves and deletions leave their sources so), the cache equals the
// server in every folder (UIDs, tokens, flags, no ghost rows) and the
// program's folder list names the server's folders with their unread
// counts.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/sync/model/model_world.h"

namespace kelv::test::sync_model {

// What a run covered, summed over its sequences.
struct Tally {
  long sequences = 0, steps = 0, drops_armed = 0, races = 0;
  std::uint64_t first_seed = 0, last_seed = 0;
  std::map<std::string, long> operations;  // "program move", "other expunge"...
  std::map<std::string, long> drops;       // made, by "VERB mode"
  std::map<std::string, long> outcomes;    // "move done", "seen queued"...
  std::set<std::string> shapes;
  void add(const Tally& other);
  std::string summary() const;
};

struct SequenceResult {
  std::uint64_t seed = 0;
  std::string shape;
  std::vector<std::string> steps;   // as run, one line each
  std::vector<std::string> faults;  // what the checks found
  bool ok() const { return faults.empty(); }
  // The seed, the server's shape, every step and every fault.
  std::string report() const;
};

// Runs the sequence of `seed` (the world's shape must be that of the seed).
SequenceResult run_sequence(World& world, std::uint64_t seed, Tally& tally);

}  // namespace kelv::test::sync_model
