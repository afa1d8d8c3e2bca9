#include "core/sync/model/model_run.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include "core/commands/messages/action_queue.h"
#include "core/commands/messages/message_moves.h"
#include "core/storage/db/pending_actions.h"
#include "core/sync/folder_refresh.h"
#include "shim/runtime.h"

namespace kelv::test::sync_model {

namespace messages = core::commands::messages;
using core::storage::PendingAction;
using namespace std::chrono_literals;

namespace {

// ---- the states a message may be in ----------------------------------------

struct Place {
  std::string folder;
  bool seen = false, flagged = false;
  auto operator<=>(const Place&) const = default;
};
// The undeleted copies of one message on the server, in order: none once
// it is gone, two while a move that copied it has not removed the source.
using Copies = std::vector<Place>;
using States = std::set<Copies>;

Copies sorted(Copies c) {
  std::sort(c.begin(), c.end());
  return c;
}

std::map<std::string, Copies> by_token(const ServerView& view) {
  std::map<std::string, Copies> out;
  for (const auto& [folder, in_folder] : view.folders)
    for (const auto& [uid, m] : in_folder)
      if (!m.deleted) out[m.token].push_back(Place{folder, m.seen, m.flagged});
  for (auto& [token, copies] : out) copies = sorted(std::move(copies));
  return out;
}

std::string show(const Copies& copies) {
  if (copies.empty()) return "gone";
  std::string s;
  for (const auto& p : copies)
    s += (s.empty() ? "" : " + ") + p.folder + (p.seen ? " seen" : "") + (p.flagged ? " flagged" : "");
  return s;
}
std::string show(const States& states) {
  std::string s;
  for (const auto& c : states) s += (s.empty() ? "" : " | ") + show(c);
  return s.empty() ? "nothing" : s;
}

// What a step may do to the copies of one message: every state it may
// leave them in.
using Change = std::function<States(const Copies&)>;

auto in_folder(const std::string& folder) {
  return [folder](const Place& p) { return p.folder == folder; };
}

// One state for each copy in `folder` that `act` may be the one for (two
// copies of a message can share a folder: the copy a first try made and the
// source another client moved in beside it); the copies as they are when
// none is there.
States each_in(const Copies& c, const std::string& folder, const std::function<void(Copies&, std::size_t)>& act) {
  States out;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].folder != folder) continue;
    Copies next = c;
    act(next, i);
    out.insert(sorted(std::move(next)));
  }
  if (out.empty()) out.insert(c);
  return out;
}
Change one_way(std::function<Copies(Copies)> f) {
  return [f = std::move(f)](const Copies& c) { return States{sorted(f(c))}; };
}

// The copy in `from` goes to `to` (where a copy already waits, only the
// source goes).
Change moved(const std::string& from, const std::string& to) {
  return [=](const Copies& c) {
    return each_in(c, from, [&](Copies& n, std::size_t i) {
      Place p = n[i];
      n.erase(n.begin() + static_cast<long>(i));
      if (std::none_of(n.begin(), n.end(), in_folder(to))) {
        p.folder = to;
        n.push_back(p);
      }
    });
  };
}
// Another client's move: the copy in `from` goes to `to`, whatever is
// there already.
Change carried(const std::string& from, const std::string& to) {
  return [=](const Copies& c) { return each_in(c, from, [&](Copies& n, std::size_t i) { n[i].folder = to; }); };
}
// A move that made its copy and got no further.
Change copied(const std::string& from, const std::string& to) {
  return [=](const Copies& c) {
    if (std::any_of(c.begin(), c.end(), in_folder(to))) return States{c};
    return each_in(c, from, [&](Copies& n, std::size_t i) {
      Place p = n[i];
      p.folder = to;
      n.push_back(p);
    });
  };
}
Change removed(const std::string& from) {
  return [=](const Copies& c) {
    return each_in(c, from, [](Copies& n, std::size_t i) { n.erase(n.begin() + static_cast<long>(i)); });
  };
}
// A mark set or cleared on the copy in `folder` (on every copy when empty).
Change marked(const std::string& folder, bool flag_mark, bool value) {
  auto set = [=](Place& p) { (flag_mark ? p.flagged : p.seen) = value; };
  if (folder.empty())
    return one_way([=](Copies c) {
      for (auto& p : c) set(p);
      return c;
    });
  return [=](const Copies& c) { return each_in(c, folder, [&](Copies& n, std::size_t i) { set(n[i]); }); };
}
Change renamed(const std::string& from, const std::string& to) {
  return one_way([=](Copies c) {
    for (auto& p : c)
      if (p.folder == from) p.folder = to;
    return c;
  });
}
Change folder_dropped(const std::string& folder) {
  return one_way([=](Copies c) {
    c.erase(std::remove_if(c.begin(), c.end(), in_folder(folder)), c.end());
    return c;
  });
}

// The states each message may be in after a step, starting from the
// server as read before it.
class Allowed {
 public:
  explicit Allowed(const ServerView& view) {
    for (auto& [token, copies] : by_token(view)) states_[token] = {copies};
  }
  // The step makes the change.
  void must(const std::string& token, const Change& change) {
    if (!states_.contains(token)) return;
    States next;
    for (const auto& c : states_[token]) next.merge(change(c));
    states_[token] = std::move(next);
  }
  // The step may make it or not.
  void may(const std::string& token, const Change& change) {
    if (!states_.contains(token)) return;
    States next = states_[token];
    for (const auto& c : states_[token]) next.merge(change(c));
    states_[token] = std::move(next);
  }
  void must_all(const Change& change) {
    for (auto& [token, states] : states_) must(token, change);
  }
  void appears(const std::string& token, const Place& place) { states_[token] = {Copies{place}}; }
  // Anything of at most two copies among `folders`, with either value of
  // the marks in `free_marks` ("seen", "flagged"), none at all when
  // `may_go`: a message another client changed while the program's
  // command on it waited.
  void loosely(const std::string& token, const std::vector<std::string>& folders, bool may_go,
               const std::set<std::string>& free_marks) {
    if (!states_.contains(token)) return;
    auto& states = states_[token];
    if (states.empty()) return;
    const Copies base = *states.begin();
    if (base.empty()) return;
    const Place like = base.front();
    std::vector<Place> places;
    for (const auto& f : folders)
      for (int seen = 0; seen < 2; ++seen)
        for (int flagged = 0; flagged < 2; ++flagged) {
          Place p{f, seen != 0, flagged != 0};
          if (!free_marks.contains("seen") && p.seen != like.seen) continue;
          if (!free_marks.contains("flagged") && p.flagged != like.flagged) continue;
          places.push_back(p);
        }
    if (may_go) states.insert(Copies{});
    for (std::size_t i = 0; i < places.size(); ++i) {
      states.insert(Copies{places[i]});
      // Two in one folder too: the copy a first try made, and the source
      // the other client moved in beside it.
      for (std::size_t j = i; j < places.size(); ++j) states.insert(sorted({places[i], places[j]}));
    }
  }
  const std::map<std::string, States>& states() const { return states_; }

 private:
  std::map<std::string, States> states_;
};

// ---- the sequence -------------------------------------------------------------

enum class Kind { Seen, Flagged, Move, Delete };

const char* kind_word(Kind k) {
  switch (k) {
    case Kind::Seen: return "seen";
    case Kind::Flagged: return "flagged";
    case Kind::Move: return "move";
    case Kind::Delete: return "delete";
  }
  return "?";
}

// The marks an action of this kind may change.
std::set<std::string> marks_of(Kind k) {
  if (k == Kind::Seen) return {"seen"};
  if (k == Kind::Flagged) return {"flagged"};
  return {};
}

// One of the program's actions on one message, as the user took it.
struct Intent {
  Kind kind = Kind::Seen;
  std::string token, message_id, folder, target;
  std::uint32_t uid = 0;
  bool value = false;
  // Another client changed the message (or its folders) after the program
  // read it: the action may reach nothing, and whatever it reports is
  // accepted (what the server and the cache end with still counts).
  bool overtaken = false;
};

// What a step arms on the link for the program's next call.
struct Arm {
  enum class What { Nothing, Drop, Race } what = What::Nothing;
  std::string verb;
  CutAt at = CutAt::Before;
};

constexpr std::size_t kMaxFaultLines = 6;

class Sequence {
 public:
  Sequence(World& world, std::uint64_t seed, Tally& tally)
      : w_(world), seed_(seed), tally_(tally), rng_(seed * 0x9E3779B97F4A7C15ull + 17) {
    out_.seed = seed;
    out_.shape = world.shape().name();
  }

  SequenceResult run() {
    w_.begin_sequence(seed_);
    set_up();
    const int steps = 8 + static_cast<int>(pick(5));
    for (int i = 0; i < steps && out_.faults.size() < kMaxFaultLines; ++i) step();
    finish();
    ++tally_.sequences;
    tally_.shapes.insert(out_.shape);
    if (tally_.sequences == 1 || seed_ < tally_.first_seed) tally_.first_seed = seed_;
    tally_.last_seed = std::max(tally_.last_seed, seed_);
    return std::move(out_);
  }

 private:
  // ---- drawing ----
  std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
  template <class T>
  const T& one_of(const std::vector<T>& v) {
    return v[pick(v.size())];
  }

  std::string new_token() { return "k" + std::to_string(seed_) + "-" + std::to_string(++tokens_); }
  std::string new_message_id() { return "m" + std::to_string(seed_) + "-" + std::to_string(++ids_) + "@model.test"; }
  // A fresh Message-ID, none, or one another message carries already;
  // how the step line tells it.
  std::optional<std::string> draw_message_id(const std::string& token, std::string& told) {
    const int roll = static_cast<int>(pick(100));
    told.clear();
    if (roll < 20) {
      told = " (no Message-ID)";
      return std::nullopt;
    }
    if (roll < 45 && !used_ids_.empty()) {
      const auto& [id, first] = one_of(used_ids_);
      told = " (the Message-ID of " + first + ")";
      return id;
    }
    auto id = new_message_id();
    used_ids_.emplace_back(id, token);
    return id;
  }

  // ---- logging and faults ----
  void log_step(const std::string& line) {
    static const bool timed = std::getenv("KELV_SYNC_MODEL_TIMES") != nullptr;
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - step_started_).count();
    step_started_ = now;
    out_.steps.push_back(std::to_string(out_.steps.size() + 1) + ". " + line + (timed ? " [" + std::to_string(ms) + " ms]" : ""));
    ++tally_.steps;
  }
  void fault(const std::string& what) {
    if (out_.faults.size() < kMaxFaultLines * 4) out_.faults.push_back("after step " + std::to_string(out_.steps.size()) + ": " + what);
  }
  void count(const std::string& operation) { ++tally_.operations[operation]; }

  // ---- the world as read ----
  std::vector<std::string> server_folders() const {
    std::vector<std::string> out;
    for (const auto& [f, m] : view_.folders) out.push_back(f);
    return out;
  }
  bool holds(const std::string& folder, std::uint32_t uid, const std::string& token) const {
    auto f = view_.folders.find(folder);
    if (f == view_.folders.end()) return false;
    auto m = f->second.find(uid);
    return m != f->second.end() && m->second.token == token && !m->second.deleted;
  }
  const ServerMessage* find_on_server(const std::string& token, std::string* folder) const {
    for (const auto& [f, in] : view_.folders)
      for (const auto& [uid, m] : in)
        if (m.token == token && !m.deleted) {
          if (folder) *folder = f;
          return &m;
        }
    return nullptr;
  }
  std::vector<PendingAction> queue() {
    auto q = core::storage::pending_actions_list(w_.db(), w_.account());
    return q ? *q : std::vector<PendingAction>{};
  }
  bool has_pending_move_or_delete(const std::string& token) const {
    for (const auto& [id, in] : intents_)
      if (in.token == token && (in.kind == Kind::Move || in.kind == Kind::Delete)) return true;
    return false;
  }

  // Reads the server after a step and holds it to what the step allowed.
  void settle(const Allowed& allowed, const std::string& step) {
    auto read = w_.server_view();
    if (!read) {
      fault("the server could not be read after: " + step);
      return;
    }
    const auto now = by_token(*read);
    for (const auto& [token, copies] : now) {
      auto it = allowed.states().find(token);
      if (it == allowed.states().end()) {
        fault(token + " is on the server (" + show(copies) + "), where nothing put it — " + step);
        continue;
      }
      if (it->second.contains(copies)) continue;
      const std::string what = copies.size() > 1 ? " is doubled: " : " is at ";
      fault(token + what + show(copies) + "; allowed: " + show(it->second) + " — " + step);
    }
    for (const auto& [token, states] : allowed.states()) {
      if (now.contains(token) || states.contains(Copies{})) continue;
      std::string marked_in;
      for (const auto& [folder, in] : read->folders)
        for (const auto& [uid, m] : in)
          if (m.token == token) marked_in = folder;
      if (!marked_in.empty())
        fault(token + " is only left marked deleted in " + marked_in + "; allowed: " + show(states) + " — " + step);
      else
        fault(token + " is lost; allowed: " + show(states) + " — " + step);
    }
    view_ = std::move(*read);
  }

  // ---- the link around the program's calls ----
  void restore_link() {
    if (down_) w_.link().down();
    else w_.link().clear();
  }
  // The verbs a cut may strike for an action of this kind.
  std::vector<std::string> verbs_of(Kind k) const {
    const auto& s = w_.shape();
    switch (k) {
      case Kind::Seen:
      case Kind::Flagged: return {"LOGIN", "SELECT", "STORE", "STORE"};
      case Kind::Delete: return {"SELECT", "STORE", "EXPUNGE", "EXPUNGE"};
      case Kind::Move:
        if (s.move) return {"CAPABILITY", "SELECT", "FETCH", "EXAMINE", "SEARCH", "MOVE", "MOVE", "MOVE"};
        return {"SELECT", "FETCH", "EXAMINE", "SEARCH", "COPY", "COPY", "COPY", "STORE", "STORE", "EXPUNGE", "EXPUNGE"};
    }
    return {};
  }
  // `race_chance`: how often, in percent, another client acts on the
  // message while one of the program's commands waits instead.
  Arm draw_arm(Kind k, int race_chance) {
    Arm arm;
    if (down_) return arm;
    if (race_chance > 0 && chance(race_chance)) {
      arm.what = Arm::What::Race;
      const std::vector<std::string> verbs =
          k == Kind::Move ? std::vector<std::string>{"SELECT", "FETCH", w_.shape().move ? "MOVE" : "COPY"}
                          : std::vector<std::string>{"SELECT", "STORE"};
      arm.verb = one_of(verbs);
      return arm;
    }
    if (!chance(50)) return arm;
    arm.what = Arm::What::Drop;
    // Without MOVE, the copy is where a cut leaves the most to find out.
    arm.verb = k == Kind::Move && !w_.shape().move && chance(40) ? "COPY" : one_of(verbs_of(k));
    arm.at = static_cast<CutAt>(pick(3));
    return arm;
  }
  void apply(const Arm& arm) {
    if (arm.what == Arm::What::Drop) {
      w_.link().drop(arm.verb, arm.at);
      ++tally_.drops_armed;
    } else if (arm.what == Arm::What::Race) {
      w_.link().pause(arm.verb);
    }
  }
  std::string show_arm(const Arm& arm, const LinkProxy::Status& after, bool raced) {
    if (arm.what == Arm::What::Drop) {
      if (after.struck.empty()) return ", cut " + std::string(cut_name(arm.at)) + " " + arm.verb + " (not met)";
      ++tally_.drops[after.struck];
      return ", cut " + std::string(cut_name(arm.at)) + " " + arm.verb;
    }
    if (arm.what == Arm::What::Race) return raced ? ", another client at " + arm.verb : ", race at " + arm.verb + " (not met)";
    return "";
  }

  // Runs `call` (a program's call); while one of its commands waits at
  // the proxy, `when_paused` acts as the other client, then lets it go on.
  template <class T>
  T run_program(const std::function<T()>& call, const std::function<void()>& when_paused, bool& raced) {
    raced = false;
    if (!when_paused) return call();
    auto done = std::async(std::launch::async, call);
    while (done.wait_for(2ms) != std::future_status::ready) {
      if (!raced && !w_.link().status().paused.empty()) {
        when_paused();
        raced = true;
        w_.link().release();
      }
    }
    return done.get();
  }

  // The other client moves or expunges `token` (in `folder` at `uid`)
  // while a command of the program waits; the folders it may end in.
  std::vector<std::string> race_on(const std::string& token, const std::string& folder, std::uint32_t uid,
                                   const std::string& target, bool& gone, std::string& line) {
    std::vector<std::string> places = {folder};
    if (!target.empty()) places.push_back(target);
    gone = false;
    std::vector<std::string> elsewhere;
    for (const auto& f : server_folders())
      if (f != folder && f != target) elsewhere.push_back(f);
    if (!elsewhere.empty() && chance(60)) {
      // Often where the program moves it too, as a second device would.
      const auto to = !target.empty() && chance(50) ? target : one_of(elsewhere);
      auto r = w_.other_commands(folder, {"UID MOVE " + std::to_string(uid) + " \"" + to + "\""});
      line += " [meanwhile another client moves " + token + " to " + to + (r ? "]" : ": refused]");
      places.push_back(to);
    } else {
      auto r = w_.other_commands(folder, {"UID STORE " + std::to_string(uid) + " +FLAGS.SILENT (\\Deleted)",
                                          "UID EXPUNGE " + std::to_string(uid)});
      line += " [meanwhile another client expunges " + token + (r ? "]" : ": refused]");
      gone = true;
    }
    ++tally_.races;
    moved_while_copied(token);
    for (auto& [id, in] : intents_)
      if (in.token == token) in.overtaken = true;
    return places;
  }

  // ---- effects ----
  // A folder's name now: the program follows a rename made elsewhere (its
  // queue and rows go to the new name once it has read the folder list).
  std::string now_named(std::string folder) const {
    for (auto it = renamed_to_.find(folder); it != renamed_to_.end(); it = renamed_to_.find(folder))
      folder = it->second;
    return folder;
  }
  Change effect_of(const Intent& in) const {
    const std::string folder = now_named(in.folder), target = now_named(in.target);
    switch (in.kind) {
      case Kind::Seen: return marked(folder, false, in.value);
      case Kind::Flagged: return marked(folder, true, in.value);
      case Kind::Move: return moved(folder, target);
      case Kind::Delete: return removed(folder);
    }
    return [](const Copies& c) { return States{c}; };
  }
  // An action whose end is not known: it may have gone all the way, or (a
  // move) have stopped after its copy.
  void may_have_run(Allowed& a, const Intent& in) const {
    a.may(in.token, effect_of(in));
    if (in.kind == Kind::Move) a.may(in.token, copied(now_named(in.folder), now_named(in.target)));
    copies_may(a, in);
  }
  // A mark reaches the other messages of the same Message-ID the cache
  // holds, each on its own connection, skipped when it fails.
  void copies_may(Allowed& a, const Intent& in) const {
    if (in.message_id.empty() || (in.kind != Kind::Seen && in.kind != Kind::Flagged)) return;
    for (const auto& [f, in_folder] : view_.folders)
      for (const auto& [uid, m] : in_folder)
        if (m.message_id == in.message_id && !(f == in.folder && uid == in.uid))
          // Wherever the copy is by then: an action earlier in the same
          // replay may have moved it.
          a.may(m.token, marked({}, in.kind == Kind::Flagged, in.value));
  }
  std::string describe(const Intent& in) const {
    std::string s = std::string(kind_word(in.kind)) + " " + in.token + " (" + in.folder + "/" + std::to_string(in.uid);
    if (in.message_id.empty()) s += ", no Message-ID";
    s += ")";
    if (in.kind == Kind::Seen || in.kind == Kind::Flagged) s += in.value ? " on" : " off";
    if (in.kind == Kind::Move) s += " to " + in.target;
    return s;
  }

  // ---- set-up ----
  void set_up() {
    std::vector<std::string> folders = {"Work", "Lists"};
    const bool big = chance(40);
    if (big) folders.push_back("Big");
    std::vector<std::string> commands;
    for (const auto& f : folders) commands.push_back("CREATE \"" + f + "\"");
    if (auto r = w_.other_commands({}, commands); !r) fault("set-up: " + r.error().text());
    const std::vector<std::pair<std::string, int>> counts = {{"INBOX", 4}, {"Work", 3}, {"Lists", 3}, {"Trash", 1}};
    std::string line = "set up:";
    for (const auto& [folder, n] : counts) {
      std::vector<std::pair<std::string, std::string>> mail;
      for (int i = 0; i < n; ++i) {
        const auto token = new_token();
        std::string told;
        const auto id = draw_message_id(token, told);
        std::string flags = "(";
        if (chance(50)) flags += "\\Seen";
        if (chance(20)) flags += std::string(flags.size() > 1 ? " " : "") + "\\Flagged";
        flags += ")";
        mail.emplace_back(flags, model_message(token, id));
        line += " " + token + "@" + folder + told;
      }
      if (auto r = w_.append_all(folder, mail); !r) fault("set-up: " + r.error().text());
    }
    if (big) {
      // More than a page: the older ones lie below the first page, which
      // is all the regular pass reads.
      std::vector<std::pair<std::string, std::string>> mail;
      for (int i = 0; i < 70; ++i) {
        auto id = new_message_id();
        mail.emplace_back(chance(50) ? "(\\Seen)" : "()", model_message(new_token(), id));
      }
      if (auto r = w_.append_all("Big", mail); !r) fault("set-up: " + r.error().text());
      line += " and 70 in Big";
    }
    log_step(line);
    // The cache as a first visit leaves it: every folder, every page.
    auto pass = w_.regular_pass(true);
    if (pass.error) fault("the first pass failed: " + pass.error->text());
    if (auto busy = w_.wait_for_bodies(); !busy.empty()) fault("the link never went quiet after the first pass: " + busy);
    if (auto read = w_.server_view()) view_ = std::move(*read);
    else fault("the server could not be read after the set-up");
  }

  // ---- one step ----
  void step() {
    struct Choice {
      int weight;
      std::function<bool()> run;
    };
    const bool queued = !intents_.empty();
    std::vector<Choice> choices = {
        {12, [&] { return program_action(Kind::Seen); }},
        {10, [&] { return program_action(Kind::Flagged); }},
        {18, [&] { return program_action(Kind::Move); }},
        {6, [&] { return program_action(Kind::Delete); }},
        {down_ ? 0 : (queued ? 20 : 2), [&] { return program_replay(false); }},
        {down_ ? 0 : 6, [&] { return program_pass(false); }},
        {down_ ? 0 : 6, [&] { return set_down(true); }},
        {down_ ? 12 : 0, [&] { return set_down(false); }},
        {6, [&] { return other_mark(); }},
        {5, [&] { return other_move(); }},
        {5, [&] { return other_expunge(); }},
        {6, [&] { return other_append(); }},
        {2, [&] { return other_rename(); }},
        {1, [&] { return other_delete_folder(); }},
        {1, [&] { return other_create(); }},
    };
    // The undo follows the move it takes back, as the notice offering it
    // does.
    last_move_ = std::move(next_move_);
    next_move_.reset();
    if (last_move_ && chance(40) && program_undo()) return;
    last_move_.reset();
    int total = 0;
    for (const auto& c : choices) total += c.weight;
    for (int tries = 0; tries < 20; ++tries) {
      int roll = static_cast<int>(pick(static_cast<std::uint64_t>(total)));
      for (const auto& c : choices) {
        if (roll < c.weight) {
          if (c.run()) return;
          break;
        }
        roll -= c.weight;
      }
    }
  }

  // A row the list shows, in a folder the sidebar shows; none with a move
  // or deletion still waiting (the list shows those as leaving).
  std::optional<CachedRow> pick_row() {
    std::set<std::string> shown;
    for (const auto& f : w_.folder_list()) shown.insert(f.name);
    std::map<std::string, std::vector<CachedRow>> rows;
    for (auto& r : w_.cached_rows())
      if (shown.contains(r.folder) && !r.token.empty() && !has_pending_move_or_delete(r.token))
        rows[r.folder].push_back(std::move(r));
    if (rows.empty()) return std::nullopt;
    auto f = rows.begin();
    std::advance(f, static_cast<long>(pick(rows.size())));
    return one_of(f->second);
  }
  // A folder of the sidebar to move to: often one holding a message with
  // the same Message-ID.
  std::string pick_target(const CachedRow& row) {
    std::vector<std::string> others, same_id;
    for (const auto& f : w_.folder_list())
      if (f.name != row.folder && f.selectable) others.push_back(f.name);
    if (others.empty()) return {};
    if (!row.message_id.empty())
      for (const auto& [f, in] : view_.folders)
        for (const auto& [uid, m] : in)
          if (f != row.folder && m.message_id == row.message_id && m.token != row.token &&
              std::find(others.begin(), others.end(), f) != others.end())
            same_id.push_back(f);
    if (!same_id.empty() && chance(50)) return one_of(same_id);
    return one_of(others);
  }

  bool program_action(Kind kind) {
    auto row = pick_row();
    if (!row) return false;
    Intent in;
    in.kind = kind;
    in.token = row->token;
    in.message_id = row->message_id;
    in.folder = row->folder;
    in.uid = row->uid;
    if (kind == Kind::Seen) in.value = !row->seen;
    if (kind == Kind::Flagged) in.value = !row->flagged;
    if (kind == Kind::Move) {
      in.target = pick_target(*row);
      if (in.target.empty()) return false;
    }
    // A row the server no longer holds at its UID: the user acts on what
    // the list still shows.
    const bool stale = !holds(in.folder, in.uid, in.token);
    const bool waiting = !queue().empty();
    std::string line = "program " + describe(in) + (stale ? " (row out of date)" : "") + (down_ ? ", server down" : "");
    count("program " + std::string(kind_word(kind)));
    // Behind older actions it is queued without a try: nothing to cut.
    const Arm arm = waiting ? Arm{} : draw_arm(kind, stale ? 0 : 10);
    apply(arm);
    bool gone = false;
    std::vector<std::string> race_places;
    std::function<void()> when_paused;
    if (arm.what == Arm::What::Race)
      when_paused = [&] { race_places = race_on(in.token, in.folder, in.uid, in.target, gone, line); };
    auto action = messages::message_action(w_.account(), in.folder, in.uid, kind_word(kind), in.value, in.target);
    using R = core::Result<messages::ActionOutcome>;
    bool raced = false;
    R r = run_program<R>(
        [&]() -> R {
          auto done = shim::block_on([&] { return messages::run_or_queue(w_.handle(), w_.app(), action); });
          if (!done) return core::fail(core::CoreError::message("tâche interrompue"));
          return *done;
        },
        when_paused, raced);
    line += show_arm(arm, w_.link().status(), raced);
    restore_link();
    Allowed a(view_);
    std::string outcome;
    if (r && *r == messages::ActionOutcome::Done) outcome = "done";
    else if (r) outcome = "queued";
    else outcome = "refused";
    line += " → " + outcome + (r ? "" : " (" + r.error().text() + ")");
    ++tally_.outcomes[std::string(kind_word(kind)) + " " + outcome];
    if (raced) {
      in.overtaken = true;
      a.loosely(in.token, race_places, gone, marks_of(kind));
      copies_may(a, in);
    } else if (stale) {
      // Its own UID holds nothing now (unless its folder was renamed and
      // the program follows); its mark may still reach the other copies.
      in.overtaken = true;
      if (now_named(in.folder) != in.folder || now_named(in.target) != in.target) may_have_run(a, in);
      else if (outcome != "refused" && !down_ && !waiting) copies_may(a, in);
    } else if (outcome == "done") {
      a.must(in.token, effect_of(in));
      copies_may(a, in);
    } else if (outcome == "queued") {
      // Taken while the server was out of reach or behind older actions,
      // it never reached the server; otherwise its try may have.
      if (!down_ && !waiting) may_have_run(a, in);
    }
    if (outcome == "queued") {
      std::int64_t id = 0;
      for (const auto& p : queue())
        if (!intents_.contains(p.id)) id = p.id;
      if (id == 0) fault("reported queued, but the queue holds no new action — " + line);
      else intents_[id] = in;
    }
    if (kind == Kind::Move && outcome == "done" && !in.message_id.empty() && !raced && !stale)
      next_move_ = in;
    log_step(line);
    settle(a, line);
    return true;
  }

  // The notice's undo of the move just made: the move by Message-ID back
  // from the target, carried out or queued as any move.
  bool program_undo() {
    const Intent in = *last_move_;
    const std::string source = in.folder;
    last_move_.reset();
    // The message it finds: the newest of the target with that Message-ID.
    const ServerMessage* found = nullptr;
    if (auto f = view_.folders.find(in.target); f != view_.folders.end())
      for (const auto& [uid, m] : f->second)
        if (m.message_id == in.message_id) found = &m;
    std::string line = "program undo of the move of " + in.token + " (" + in.target + " back to " + source + ")";
    count("program undo");
    const bool waiting = !queue().empty();
    const Arm arm = waiting ? Arm{} : draw_arm(Kind::Move, 0);
    apply(arm);
    auto r = shim::block_on([&] {
      return messages::move_by_message_id(w_.handle(), w_.app(), w_.account(), in.target, in.message_id, source);
    });
    line += show_arm(arm, w_.link().status(), false);
    restore_link();
    Allowed a(view_);
    const std::string token = found ? found->token : std::string();
    if (r && *r && **r && ***r == messages::ActionOutcome::Done) {
      line += " → done";
      if (!token.empty()) a.must(token, moved(in.target, source));
      ++tally_.outcomes["undo done"];
    } else if (r && *r && **r) {
      line += " → queued";
      ++tally_.outcomes["undo queued"];
      Intent back;
      back.kind = Kind::Move;
      back.token = token;
      back.message_id = in.message_id;
      back.folder = in.target;
      back.target = source;
      std::int64_t id = 0;
      for (const auto& p : queue())
        if (!intents_.contains(p.id)) {
          id = p.id;
          back.uid = p.uid;
        }
      if (id == 0 || token.empty()) fault("reported queued, but the queue holds no new action — " + line);
      else intents_[id] = back;
      // Its try may have reached the server before the link went.
      if (!waiting && !token.empty() && !down_) may_have_run(a, back);
    } else if (r && *r) {
      line += " → nothing to move";
      ++tally_.outcomes["undo none"];
    } else {
      const auto error = r ? (*r).error() : core::CoreError::message("tâche interrompue");
      const bool unknown = messages::server_unreachable(error);
      line += std::string(" → ") + (unknown ? "link lost" : "refused") + " (" + error.text() + ")";
      ++tally_.outcomes[unknown ? "undo unknown" : "undo refused"];
      // A lost link queues the move once it was tried: one that failed
      // with it could not find the message, and changed nothing.
    }
    log_step(line);
    settle(a, line);
    return true;
  }

  bool program_replay(bool last) {
    const auto before = queue();
    std::string line = "program replays the queue (" + std::to_string(before.size()) + " action(s))";
    count("program replay");
    Arm arm;
    const Intent* first = nullptr;
    if (!before.empty())
      if (auto it = intents_.find(before.front().id); it != intents_.end()) first = &it->second;
    if (!last && first)
      arm = draw_arm(first->kind,
                     !first->overtaken && holds(first->folder, first->uid, first->token) ? (first->kind == Kind::Move ? 25 : 10) : 0);
    apply(arm);
    bool gone = false, raced = false;
    std::vector<std::string> race_places;
    std::function<void()> when_paused;
    if (arm.what == Arm::What::Race)
      when_paused = [&] { race_places = race_on(first->token, first->folder, first->uid, first->target, gone, line); };
    const std::string race_token = first ? first->token : std::string();
    const Kind race_kind = first ? first->kind : Kind::Seen;
    using R = core::Result<messages::ReplayReport>;
    R r = run_program<R>(
        [&]() -> R {
          auto done = shim::block_on(
              [&] { return messages::replay_pending_actions(w_.handle(), w_.app(), w_.account()); });
          if (!done) return core::fail(core::CoreError::message("tâche interrompue"));
          return *done;
        },
        when_paused, raced);
    line += show_arm(arm, w_.link().status(), raced);
    restore_link();
    if (!r) {
      line += " → failed (" + r.error().text() + ")";
      log_step(line);
      fault("the replay failed: " + r.error().text());
      return true;
    }
    std::set<std::int64_t> refused, left;
    for (const auto& [p, e] : r->refused) refused.insert(p.id);
    for (const auto& p : queue()) left.insert(p.id);
    line += " → " + std::to_string(r->done) + " done, " + std::to_string(r->refused.size()) + " refused, " +
            std::to_string(r->left) + " left";
    Allowed a(view_);
    if (raced)
      a.loosely(race_token, race_places, gone, marks_of(race_kind));
    for (const auto& p : before) {
      auto it = intents_.find(p.id);
      if (it == intents_.end()) {
        fault("the queue holds an action nobody took: " + p.kind + " " + p.folder + "/" + std::to_string(p.uid));
        continue;
      }
      const Intent& in = it->second;
      const std::string status = refused.contains(p.id) ? "refused" : left.contains(p.id) ? "left" : "done";
      ++tally_.outcomes["replayed " + std::string(kind_word(in.kind)) + " " + status];
      if (in.overtaken || (raced && in.token == race_token)) {
        may_have_run(a, in);
      } else if (status == "done" && marked_already(in)) {
        // Its first try marked its own source deleted, which the server
        // read before the replay no longer counts: what is left to do
        // touches no copy the model counts (another copy of the message in
        // that folder is not the one the action was for).
      } else if (status == "done") {
        a.must(in.token, effect_of(in));
        copies_may(a, in);
      } else if (status == "refused") {
        line += "; refused: " + describe(in);
        already_made(in, line);
      } else {
        may_have_run(a, in);
      }
      if (status != "left") intents_.erase(it);
    }
    for (const auto& [p, e] : r->refused)
      if (!std::any_of(before.begin(), before.end(), [&](const PendingAction& b) { return b.id == p.id; }))
        fault("the replay refused an action it was not given");
    log_step(line);
    settle(a, line);
    return true;
  }

  // A move or deletion whose try got as far as marking its source deleted
  // (a move without MOVE marks it once its copy is made).
  bool marked_already(const Intent& in) const {
    if (in.kind != Kind::Move && in.kind != Kind::Delete) return false;
    auto f = view_.folders.find(now_named(in.folder));
    if (f == view_.folders.end()) return false;
    auto m = f->second.find(in.uid);
    return m != f->second.end() && m->second.token == in.token && m->second.deleted;
  }

  // A refusal of an action the server had carried out already (a try whose
  // answer was lost): the report says the opposite of what happened.
  void already_made(const Intent& in, const std::string& line) {
    std::string folder;
    const ServerMessage* m = find_on_server(in.token, &folder);
    if (in.kind == Kind::Move && m && folder == in.target && !holds(in.folder, in.uid, in.token))
      fault("reported refused, but " + in.token + " was moved to " + in.target + " already — " + line);
    if (in.kind == Kind::Delete && !m)
      fault("reported refused, but " + in.token + " was deleted already — " + line);
  }

  bool program_pass(bool last) {
    std::string line = last ? "program's regular pass, the server in reach" : "program's regular pass";
    count("program pass");
    Arm arm;
    if (!last && chance(30)) {
      arm.what = Arm::What::Drop;
      arm.verb = one_of(std::vector<std::string>{"LIST", "STATUS", "SELECT", "FETCH", "LOGIN"});
      arm.at = static_cast<CutAt>(pick(3));
    }
    apply(arm);
    auto pass = w_.regular_pass(false);
    line += show_arm(arm, w_.link().status(), false);
    restore_link();
    if (auto busy = w_.wait_for_bodies(); !busy.empty()) fault("the link never went quiet after the pass: " + busy);
    line += pass.error ? " → stopped (" + pass.error->text() + ")" : " → done";
    if (last && pass.error) fault("the last pass failed: " + pass.error->text());
    log_step(line);
    // A pass reads; it changes nothing on the server.
    settle(Allowed(view_), line);
    return true;
  }

  bool set_down(bool down) {
    down_ = down;
    restore_link();
    count(down ? "server down" : "server back");
    log_step(down ? "the server goes out of reach" : "the server is back");
    return true;
  }

  // ---- the other client ----
  // A message of the server: a folder first, then one of its messages
  // (in Big, often one below the first page).
  std::optional<std::pair<std::string, ServerMessage>> pick_message() {
    std::vector<std::string> folders;
    for (const auto& [f, in] : view_.folders)
      if (std::any_of(in.begin(), in.end(), [](const auto& kv) { return !kv.second.deleted; })) folders.push_back(f);
    if (folders.empty()) return std::nullopt;
    const auto& f = one_of(folders);
    std::vector<ServerMessage> in;
    for (const auto& [uid, m] : view_.folders.at(f))
      if (!m.deleted) in.push_back(m);
    if (in.size() > core::sync::kRefreshPageSize && chance(50))
      return std::pair{f, in[pick(in.size() - core::sync::kRefreshPageSize)]};
    return std::pair{f, one_of(in)};
  }
  std::vector<std::string> user_folders() const {
    std::vector<std::string> out;
    for (const auto& [f, in] : view_.folders)
      if (f != "INBOX" && f != "Sent" && f != "Trash") out.push_back(f);
    return out;
  }
  void overtake(const std::function<bool(const Intent&)>& touched) {
    for (auto& [id, in] : intents_)
      if (touched(in)) in.overtaken = true;
  }
  // Another client moving a message a move of the program has copied but
  // not yet removed (or renaming its folder) leaves two messages no
  // client can tell apart.
  void moved_while_copied(const std::string& token) {
    const auto copies = by_token(view_);
    if (auto it = copies.find(token); it != copies.end() && it->second.size() > 1) may_stay_doubled_.insert(token);
  }
  bool other_step(const std::string& line, const std::string& folder, const std::vector<std::string>& commands,
                  const std::function<void(Allowed&)>& change) {
    auto r = w_.other_commands(folder, commands);
    Allowed a(view_);
    if (r) change(a);
    log_step(line + (r ? "" : " → refused (" + r.error().text() + ")"));
    settle(a, line);
    return true;
  }

  bool other_mark() {
    auto m = pick_message();
    if (!m) return false;
    const auto& [folder, msg] = *m;
    const bool flag = chance(50);
    const bool value = !(flag ? msg.flagged : msg.seen);
    const std::string which = flag ? "\\Flagged" : "\\Seen";
    count("other mark");
    return other_step("other client sets " + which + (value ? " on " : " off ") + msg.token + " (" + folder + ")", folder,
                      {"UID STORE " + std::to_string(msg.uid) + (value ? " +" : " -") + "FLAGS (" + which + ")"},
                      [&](Allowed& a) { a.must(msg.token, marked(folder, flag, value)); });
  }
  bool other_move() {
    auto m = pick_message();
    if (!m) return false;
    const auto [folder, msg] = *m;
    std::vector<std::string> to;
    for (const auto& f : server_folders())
      if (f != folder) to.push_back(f);
    if (to.empty()) return false;
    const auto target = one_of(to);
    count("other move");
    overtake([&](const Intent& in) { return in.token == msg.token; });
    moved_while_copied(msg.token);
    return other_step("other client moves " + msg.token + " (" + folder + ") to " + target, folder,
                      {"UID MOVE " + std::to_string(msg.uid) + " \"" + target + "\""},
                      [&](Allowed& a) { a.must(msg.token, carried(folder, target)); });
  }
  bool other_expunge() {
    auto m = pick_message();
    if (!m) return false;
    const auto [folder, msg] = *m;
    count("other expunge");
    overtake([&](const Intent& in) { return in.token == msg.token; });
    const auto uid = std::to_string(msg.uid);
    return other_step("other client expunges " + msg.token + " (" + folder + ")", folder,
                      {"UID STORE " + uid + " +FLAGS.SILENT (\\Deleted)", "UID EXPUNGE " + uid},
                      [&](Allowed& a) { a.must(msg.token, removed(folder)); });
  }
  bool other_append() {
    const auto folders = server_folders();
    if (folders.empty()) return false;
    const auto folder = one_of(folders);
    const auto token = new_token();
    std::string told;
    const auto id = draw_message_id(token, told);
    const bool seen = chance(50);
    count(id ? (told.empty() ? "other append" : "other append of a Message-ID twice") : "other append without Message-ID");
    const std::string line = "other client appends " + token + " to " + folder + told;
    auto r = w_.append(folder, seen ? "(\\Seen)" : "()", model_message(token, id));
    Allowed a(view_);
    if (r) a.appears(token, Place{folder, seen, false});
    log_step(line + (r ? "" : " → refused (" + r.error().text() + ")"));
    settle(a, line);
    return true;
  }
  bool other_rename() {
    const auto folders = user_folders();
    if (folders.empty()) return false;
    const auto from = one_of(folders);
    const auto to = "Box" + std::to_string(++folders_made_);
    count("other rename");
    overtake([&](const Intent& in) { return in.folder == from || in.target == from; });
    for (const auto& [uid, m] : view_.folders.at(from)) moved_while_copied(m.token);
    // A deletion or move half made (marked, not expunged) waits under a
    // name that is gone: the mark may stay.
    for (const auto& [id, in] : intents_)
      if ((in.folder == from || in.target == from) && (in.kind == Kind::Delete || in.kind == Kind::Move))
        may_stay_marked_.insert(in.token);
    return other_step("other client renames " + from + " to " + to, {},
                      {"RENAME \"" + from + "\" \"" + to + "\""}, [&](Allowed& a) {
                        a.must_all(renamed(from, to));
                        renamed_to_[from] = to;
                      });
  }
  bool other_delete_folder() {
    const auto folders = user_folders();
    if (folders.empty()) return false;
    const auto folder = one_of(folders);
    count("other folder delete");
    overtake([&](const Intent& in) { return in.folder == folder || in.target == folder; });
    return other_step("other client deletes the folder " + folder, {}, {"DELETE \"" + folder + "\""},
                      [&](Allowed& a) { a.must_all(folder_dropped(folder)); });
  }
  bool other_create() {
    const auto name = "Box" + std::to_string(++folders_made_);
    count("other folder create");
    return other_step("other client creates the folder " + name, {}, {"CREATE \"" + name + "\""}, [](Allowed&) {});
  }

  // ---- the end ----
  void finish() {
    if (down_) set_down(false);
    for (int i = 0; i < 4 && !queue().empty(); ++i) program_replay(true);
    if (auto q = queue(); !q.empty())
      fault("the queue never emptied: " + std::to_string(q.size()) + " action(s) still waiting");
    program_pass(true);
    final_checks();
  }

  void final_checks() {
    std::vector<std::string> found;
    auto note = [&](std::string what) { found.push_back(std::move(what)); };
    for (const auto& [token, copies] : by_token(view_))
      if (copies.size() > 1 && !may_stay_doubled_.contains(token))
        note(token + " exists " + std::to_string(copies.size()) + " times: " + show(copies));
    // Without UIDPLUS the program's moves and deletions leave their source
    // marked deleted: the server refuses UID EXPUNGE, and no plain EXPUNGE
    // is sent, which would take every other deleted message of the folder
    // along. The cache lists such a message as the server does (compared
    // below). The other client expunges by UID on its own link, so what is
    // marked there is the program's.
    const bool marks_stay = !w_.shape().uidplus;
    for (const auto& [folder, in] : view_.folders)
      for (const auto& [uid, m] : in)
        if (m.deleted && !marks_stay && !may_stay_marked_.contains(m.token))
          note(m.token + " is left marked deleted in " + folder + "/" + std::to_string(uid));
    // The cache and the server, folder by folder.
    std::map<std::string, std::map<std::uint32_t, CachedRow>> cache;
    for (auto& r : w_.cached_rows()) cache[r.folder][r.uid] = r;
    std::set<std::string> folders;
    for (const auto& [f, in] : view_.folders) folders.insert(f);
    for (const auto& [f, in] : cache) folders.insert(f);
    std::vector<std::string> ghosts, missing, differing;
    for (const auto& f : folders) {
      const auto s = view_.folders.find(f);
      const auto c = cache.find(f);
      std::set<std::uint32_t> uids;
      if (s != view_.folders.end())
        for (const auto& [uid, m] : s->second) uids.insert(uid);
      if (c != cache.end())
        for (const auto& [uid, r] : c->second) uids.insert(uid);
      // The first page (the newest UIDs) is what the regular pass lists:
      // older messages are cached only once the list was scrolled to them.
      std::uint32_t first_page_from = 0;
      if (s != view_.folders.end() && s->second.size() > core::sync::kRefreshPageSize)
        first_page_from = std::next(s->second.rbegin(), core::sync::kRefreshPageSize - 1)->first;
      for (auto uid : uids) {
        const ServerMessage* sm = nullptr;
        const CachedRow* cr = nullptr;
        if (s != view_.folders.end())
          if (auto it = s->second.find(uid); it != s->second.end()) sm = &it->second;
        if (c != cache.end())
          if (auto it = c->second.find(uid); it != c->second.end()) cr = &it->second;
        const std::string where = f + "/" + std::to_string(uid);
        if (!sm) ghosts.push_back(where + " " + cr->token + (s == view_.folders.end() ? " (folder gone)" : ""));
        else if (!cr && uid >= first_page_from) missing.push_back(where + " " + sm->token);
        else if (!cr) continue;
        else if (cr->token != sm->token || cr->seen != sm->seen || cr->flagged != sm->flagged)
          differing.push_back(where + ": cache " + cr->token + (cr->seen ? " seen" : "") + (cr->flagged ? " flagged" : "") +
                              ", server " + sm->token + (sm->seen ? " seen" : "") + (sm->flagged ? " flagged" : ""));
      }
    }
    auto list = [](const std::vector<std::string>& v) {
      std::string s;
      for (std::size_t i = 0; i < v.size() && i < 5; ++i) s += (i ? "; " : "") + v[i];
      if (v.size() > 5) s += "; and " + std::to_string(v.size() - 5) + " more";
      return s;
    };
    if (!ghosts.empty()) note(std::to_string(ghosts.size()) + " ghost row(s) in the cache: " + list(ghosts));
    if (!missing.empty()) note(std::to_string(missing.size()) + " message(s) missing from the cache: " + list(missing));
    if (!differing.empty()) note(std::to_string(differing.size()) + " row(s) unlike the server: " + list(differing));
    // The sidebar's folders and unread figures.
    std::map<std::string, std::uint32_t> unread;
    for (const auto& [f, in] : view_.folders) {
      unread[f] = 0;
      for (const auto& [uid, m] : in) unread[f] += !m.seen;
    }
    std::map<std::string, std::uint32_t> shown;
    for (const auto& f : w_.folder_list())
      if (f.selectable) shown[f.name] = f.unread;
    if (shown != unread) {
      std::string s;
      for (const auto& [f, n] : shown) s += " " + f + ":" + std::to_string(n);
      std::string t;
      for (const auto& [f, n] : unread) t += " " + f + ":" + std::to_string(n);
      note("the folder list shows" + s + " unread, the server holds" + t);
    }
    for (auto& f : found) fault("at the end: " + f);
  }

  std::chrono::steady_clock::time_point step_started_ = std::chrono::steady_clock::now();
  World& w_;
  std::uint64_t seed_;
  Tally& tally_;
  std::mt19937_64 rng_;
  SequenceResult out_;
  ServerView view_;
  bool down_ = false;
  int tokens_ = 0, ids_ = 0, folders_made_ = 0;
  std::vector<std::pair<std::string, std::string>> used_ids_;  // Message-ID, its first message
  std::map<std::int64_t, Intent> intents_;  // queued, by queue id
  std::set<std::string> may_stay_doubled_, may_stay_marked_;
  std::map<std::string, std::string> renamed_to_;  // by another client, old name to new
  // The move made by the last step, which the next one may undo.
  std::optional<Intent> last_move_, next_move_;
};

}  // namespace

void Tally::add(const Tally& o) {
  if (o.sequences == 0) return;
  if (sequences == 0 || o.first_seed < first_seed) first_seed = o.first_seed;
  last_seed = std::max(last_seed, o.last_seed);
  sequences += o.sequences;
  steps += o.steps;
  drops_armed += o.drops_armed;
  races += o.races;
  for (const auto& [k, v] : o.operations) operations[k] += v;
  for (const auto& [k, v] : o.drops) drops[k] += v;
  for (const auto& [k, v] : o.outcomes) outcomes[k] += v;
  shapes.insert(o.shapes.begin(), o.shapes.end());
}

std::string Tally::summary() const {
  std::ostringstream s;
  long made = 0;
  for (const auto& [k, v] : drops) made += v;
  long ops = 0;
  for (const auto& [k, v] : operations) ops += v;
  s << sequences << " sequence(s), seeds " << first_seed << " to " << last_seed << ", " << steps << " steps, " << ops
    << " operations, " << made << " link cuts made of " << drops_armed << " armed, " << races
    << " races with another client; servers:";
  for (const auto& shape : shapes) s << " [" << shape << "]";
  s << "\n  operations:";
  for (const auto& [k, v] : operations) s << " " << k << " " << v << ";";
  s << "\n  cuts made:";
  for (const auto& [k, v] : drops) s << " " << k << " " << v << ";";
  s << "\n  outcomes:";
  for (const auto& [k, v] : outcomes) s << " " << k << " " << v << ";";
  return s.str();
}

std::string SequenceResult::report() const {
  std::string s = "seed " + std::to_string(seed) + " on a server with " + shape + "\n";
  for (const auto& st : steps) s += "  " + st + "\n";
  for (const auto& f : faults) s += "  FAULT " + f + "\n";
  return s;
}

SequenceResult run_sequence(World& world, std::uint64_t seed, Tally& tally) {
  Sequence sequence(world, seed, tally);
  return sequence.run();
}

}  // namespace kelv::test::sync_model
