/*
 * Exercises AppHandle as a registry of one object per type and as the way events reach an
 * EventSink, plus the texts of HandleError. RecordingSink keeps the name and serialized payload of
 * what it receives, so tests compare exact JSON bytes; payload types supply a to_json overload
 * that emit uses for the conversion before the sink runs. Copies of a handle share its registry,
 * so an object fetched through one copy stays reachable through another.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shim/app_handle.h"

namespace kelv::shim {
namespace {

struct Recorded {
  std::string name;
  std::string payload;
};

// Serializes at once, under the lock, so that events holds finished text. The tests read events
// without the lock, after their emits have returned.
class RecordingSink : public EventSink {
 public:
  void dispatch(std::string_view name, EventPayload payload) override {
    std::lock_guard lock(mutex);
    events.push_back({std::string(name), payload.dump()});
  }
  std::mutex mutex;
  std::vector<Recorded> events;
};

// An optional counter records destruction, which shows whether the registry let go of an object it
// refused.
struct Counted {
  explicit Counted(int v, std::atomic<int>* d = nullptr) : value(v), destroyed(d) {}
  ~Counted() {
    if (destroyed) ++*destroyed;
  }
  int value;
  std::atomic<int>* destroyed;
};

struct NeverRegistered {};

AppHandle make_handle(std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>()) {
  return AppHandle::create(std::move(sink));
}

TEST(AppHandle, BuiltWithTheApplicationIdentifier) {
  auto h = make_handle();
  EXPECT_EQ(h.identifier(), "app.kelv.mails");
  EXPECT_EQ(h.paths().identifier, "app.kelv.mails");
  EXPECT_FALSE(h.paths().data_dir_override.has_value());
}

TEST(AppHandleDeathTest, StateOfAnUnregisteredTypeStopsWithItsName) {
  auto h = make_handle();
  // The character class accepts the spellings compilers use for an unnamed namespace, such as
  // (anonymous namespace) and {anonymous}.
  EXPECT_DEATH((void)h.state<NeverRegistered>(),
               "^state\\(\\) appelé avant manage\\(\\) pour kelv::shim::[{(a-z )}:]*NeverRegistered\n");
}

TEST(AppHandle, LookupOnAnEmptyRegistryFindsNothing) {
  auto h = make_handle();
  EXPECT_EQ(h.state_lookup<Counted>(), nullptr);
}

TEST(AppHandle, SecondManageOfATypeIsDroppedAndTheFirstStays) {
  auto h = make_handle();
  std::atomic<int> destroyed{0};
  EXPECT_TRUE(h.manage(std::make_shared<Counted>(1, &destroyed)));
  // manage reports the refusal by returning false. The second object has no other owner, so its
  // destructor has run once this statement is done.
  EXPECT_FALSE(h.manage(std::make_shared<Counted>(2, &destroyed)));
  EXPECT_EQ(destroyed.load(), 1) << "the rejected object must have been released";
  EXPECT_EQ(h.state<Counted>().value, 1);
}

TEST(AppHandle, StatePointerOutlivesTheCopyThatFetchedIt) {
  auto h = make_handle();
  h.manage(std::make_shared<Counted>(7));
  Counted* p = nullptr;
  {
    AppHandle copy = h;
    // The copy shares the registry of h, which still owns the object after the copy is gone, so
    // the pointer stays valid.
    p = &copy.state<Counted>();
  }
  EXPECT_EQ(p->value, 7);
}

TEST(AppHandle, ConcurrentLookupSeesNothingOrTheWholeObject) {
  for (int round = 0; round < 50; ++round) {
    // A fresh handle for each round, since a type can be registered once per registry.
    auto h = make_handle();
    std::atomic<bool> go{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
      readers.emplace_back([&] {
        // Holds the readers back so that their lookups can overlap the manage call below.
        while (!go) {}
        for (int k = 0; k < 2000; ++k) {
          // Finding nothing is fine before manage has run; a value other than 42 would mean a
          // half-built object was seen.
          if (auto* c = h.state_lookup<Counted>(); c && c->value != 42) ++bad;
        }
      });
    }
    go = true;
    h.manage(std::make_shared<Counted>(42));
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
  }
}

struct InboxChanged {
  std::string accountId;
};
// nlohmann::json finds this overload by argument-dependent lookup, so it has to stay in the
// namespace of InboxChanged.
void to_json(EventPayload& j, const InboxChanged& e) { j = EventPayload{{"accountId", e.accountId}}; }

struct Reachability {
  std::string accountId;
  std::string email;
  bool reachable;
};
void to_json(EventPayload& j, const Reachability& e) {
  j = EventPayload::object();
  j["accountId"] = e.accountId;
  j["email"] = e.email;
  j["reachable"] = e.reachable;
}

struct Unconvertible {};
void to_json(EventPayload&, const Unconvertible&) {
  throw nlohmann::json::type_error::create(316, "charge non convertible", nullptr);
}

TEST(Emit, PayloadsReachTheSinkByteExact) {
  auto sink = std::make_shared<RecordingSink>();
  auto h = make_handle(sink);
  ASSERT_TRUE(h.emit("mail:inbox_changed", InboxChanged{"a1"}));
  ASSERT_TRUE(h.emit("mail:reachability", Reachability{"a1", "u@example.org", false}));
  ASSERT_TRUE(h.emit("sync:changed", EventPayload(nullptr)));
  ASSERT_EQ(sink->events.size(), 3u);
  EXPECT_EQ(sink->events[0].name, "mail:inbox_changed");
  EXPECT_EQ(sink->events[0].payload, R"({"accountId":"a1"})");
  EXPECT_EQ(sink->events[1].payload, R"({"accountId":"a1","email":"u@example.org","reachable":false})");
  EXPECT_EQ(sink->events[2].payload, "null");
}

TEST(Emit, FailedConversionIsAJsonErrorAndNothingIsSent) {
  auto sink = std::make_shared<RecordingSink>();
  auto h = make_handle(sink);
  auto r = h.emit("mail:inbox_changed", Unconvertible{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HandleError::Kind::Json);
  EXPECT_TRUE(sink->events.empty());
}

// A payload holding a resource: the handle must have let go of it by the
// time the sink runs, and after a failed conversion too.
struct Holding {
  std::shared_ptr<int> resource;
  bool convertible;
};
void to_json(EventPayload& j, const Holding& e) {
  if (!e.convertible) throw nlohmann::json::type_error::create(316, "charge non convertible", nullptr);
  j = EventPayload{{"n", *e.resource}};
}

class ReleaseCheckingSink : public EventSink {
 public:
  void dispatch(std::string_view, EventPayload payload) override {
    released_at_dispatch = watched.expired();
    received = payload.dump();
  }
  std::weak_ptr<int> watched;
  // Empty means the sink never ran, which the failure case depends on.
  std::optional<bool> released_at_dispatch;
  std::string received;
};

TEST(Emit, PayloadIsReleasedBeforeTheSinkRunsAndOnFailure) {
  for (const bool convertible : {true, false}) {
    SCOPED_TRACE(convertible);
    auto sink = std::make_shared<ReleaseCheckingSink>();
    auto h = AppHandle::create(sink);
    auto resource = std::make_shared<int>(7);
    // Watched before the move, while resource still points at the int. After the move payload, and
    // later emit, holds the sole strong reference.
    sink->watched = resource;
    Holding payload{std::move(resource), convertible};
    auto r = h.emit("mail:folder_changed", std::move(payload));
    // The moved-from payload is still in scope here, so this fails if emit left the resource in
    // it.
    EXPECT_TRUE(sink->watched.expired());
    if (convertible) {
      ASSERT_TRUE(r);
      EXPECT_EQ(sink->released_at_dispatch, true);
      EXPECT_EQ(sink->received, R"({"n":7})");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, HandleError::Kind::Json);
      EXPECT_FALSE(sink->released_at_dispatch.has_value());
    }
  }
}

TEST(Emit, OrderFromOneTaskIsKeptOverTenThousandEvents) {
  auto sink = std::make_shared<RecordingSink>();
  auto h = make_handle(sink);
  auto r = block_on([h]() -> asio::awaitable<void> {
    for (int i = 0; i < 10000; ++i) (void)h.emit("mail:folder_changed", EventPayload{{"n", i}});
    co_return;
  });
  ASSERT_TRUE(r);
  ASSERT_EQ(sink->events.size(), 10000u);
  for (int i = 0; i < 10000; ++i) {
    // ASSERT ends the test at the first event out of order instead of reporting thousands.
    ASSERT_EQ(sink->events[i].payload, "{\"n\":" + std::to_string(i) + "}");
  }
}

TEST(HandleError, TextsOfEachCase) {
  const std::pair<HandleError, std::string> cases[] = {
      {HandleError::message("brut"), "brut"},
      {HandleError::task_interrupted("x"), "tâche interrompue : x"},
      {HandleError::directory_not_found("app_data_dir"), "dossier introuvable : app_data_dir"},
      {HandleError::json("bad"), "bad"},
  };
  // Two of the kinds put a French prefix before the detail; message and json pass theirs through
  // unchanged.
  for (auto& [e, text] : cases) EXPECT_EQ(e.text(), text);
}

}  // namespace
}  // namespace kelv::shim
