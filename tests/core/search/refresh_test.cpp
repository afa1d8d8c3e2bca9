// The smart-categories refresh cycle on a store with the synthetic model:
// a cycle that adds vectors retrains and tells the interface, a quiet cycle
// does neither, the dirty flag set several times gives one retraining, and
// nothing is computed while smart sorting is off or the model is absent.
#include "core/search/refresh.h"

#include <gtest/gtest.h>

#include "core/search/smart_fixture.h"
#include "core/search/smart_state.h"
#include "core/search/synthetic_model.h"
#include "core/search/category_model.h"
#include "core/search/labels.h"
#include "core/state/offline_registry.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/model_examples.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "shim/clock.h"
#include "core/state/app_state.h"

#include <thread>

namespace kelv::core::search {
namespace {

using test::search::SmartMsg;

class RefreshCycleTest : public test::search::SmartStoreTest {
 protected:
  // The models root, the cached model and the dirty flag outlive a single test, so they are
  // brought to a known state each time. The unload comes before the write because it deletes the
  // model files too.
  void SetUp() override {
    SmartStoreTest::SetUp();
    // Static because only the first root counts: a new directory for each test would be ignored by
    // the second call.
    static test::TempDir data;
    set_models_root(data.path());
    ASSERT_TRUE(unload_local_model());
    test::search::write_synthetic_model(*local_model_dir());
    (void)state::take_categories_dirty();
    ASSERT_TRUE(storage::kv_setting_set(*db, kSmartCategoriesSetting, "on"));
    // Messages 3, 6, 9 and 12 are promotions and the other eight primary. They have no vectors
    // yet, so the first cycle finds work to do.
    for (int n = 1; n <= 12; ++n) add(SmartMsg{.n = n, .category_auto = n % 3 ? "primary" : "promotions"});
  }
  void TearDown() override { (void)unload_local_model(); }

  // Runs one cycle; gives how many times it told the interface.
  int cycle() {
    int changed = 0;
    // block_on returns only when the cycle has finished, so the counter is final when it is read
    // and the references captured by the callback stay valid.
    auto r = shim::block_on([&]() { return smart_refresh_cycle(db, [&] { ++changed; }); });
    EXPECT_TRUE(r);
    return changed;
  }
  std::int64_t vectors() { return number("SELECT COUNT(*) FROM email_sem"); }
};

TEST_F(RefreshCycleTest, TrainsOnlyWhenSomethingChanged) {
  test::LogCapture log("search", spdlog::level::info);
  // Counts the log line written by each training of the categories, which tells a retraining apart
  // from a mere notice to the interface.
  auto trainings = [&] {
    int n = 0;
    for (const auto& l : log.lines()) n += l.find("classement appris : ") != std::string::npos;
    return n;
  };
  EXPECT_EQ(cycle(), 1) << "new vectors: retrained";
  EXPECT_EQ(vectors(), 12);
  EXPECT_EQ(trainings(), 1);
  EXPECT_TRUE(log.wait_for("étiquettes apprises : 0 posées par le modèle"));

  EXPECT_EQ(cycle(), 0) << "a quiet cycle emits nothing";
  EXPECT_EQ(trainings(), 1);

  state::flag_categories_dirty();
  state::flag_categories_dirty();
  state::flag_categories_dirty();
  // No message is new here, so the flag alone is enough to start a retraining. The cycle also
  // takes the flag down, which is why the next one is quiet again.
  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(trainings(), 2) << "three requests, one retraining";
}

// Each half removes one condition while the other holds: first the switch is off with the model
// installed, then the switch is on with the model gone. No vector may be stored in either case.
TEST_F(RefreshCycleTest, NothingComputedWhileOffOrWithoutTheModel) {
  ASSERT_TRUE(storage::kv_setting_set(*db, kSmartCategoriesSetting, "off"));
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(vectors(), 0);

  ASSERT_TRUE(storage::kv_setting_set(*db, kSmartCategoriesSetting, "on"));
  ASSERT_TRUE(unload_local_model());
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(vectors(), 0);
}

TEST_F(RefreshCycleTest, LabelsOnlyWhenTheInboxIsNotSplit) {
  // A user who chose against the split inbox turns the categories off, but the one label keeps the
  // cycle running. It still adds vectors and so still tells the interface once.
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs",
                                      R"({"inboxCategoriesChosen":true,"inboxCategories":false,"labels":[{"id":"a"}]})"));
  test::LogCapture log("search", spdlog::level::info);
  EXPECT_EQ(cycle(), 1);
  for (const auto& l : log.lines()) EXPECT_EQ(l.find("classement appris"), std::string::npos) << l;
  EXPECT_TRUE(log.wait_for("étiquettes apprises : "));
}

TEST_F(RefreshCycleTest, EmbeddedVectorsComeFromTheModel) {
  // The fixture's subject is "s", which is not a word of the vocabulary, so this message gets a
  // known word to point its vector somewhere.
  exec("UPDATE emails_cache SET subject = 'facture' WHERE uid = 1");
  EXPECT_EQ(cycle(), 1);
  auto g = db->lock();
  auto st = g->prepare("SELECT vec FROM email_sem WHERE cache_id = 'acc:INBOX:1'");
  ASSERT_TRUE(st && *st->step());
  const auto v = storage::vector_from_blob(*st->blob(0));
  ASSERT_EQ(v.size(), 256u);
  // Only a lower bound is checked, because other text of the message may add to the vector beside
  // the subject.
  EXPECT_GT(v[13], 0.5f) << "the row of 'facture' points along axis 13";
}

// The task itself on the manual clock: a cycle every 20 seconds, the event
// only for cycles that changed something.
TEST_F(RefreshCycleTest, TaskOnTheManualClock) {
  shim::ScopedManualClock clock;
  auto sink = std::make_shared<test::EventRecorder>();
  auto handle = shim::AppHandle::create(sink);
  // The state and its open database must be in place before the task is spawned, since the task
  // reaches them only through the handle.
  handle.manage(std::make_shared<state::AppState>(dir.path()));
  state::app_state(handle).db->publish(db);
  // The task emits from another thread, so the list is read under the recorder's mutex.
  auto events = [&] {
    std::lock_guard l(sink->mutex);
    return sink->events.size();
  };
  // Waits in real time, at most 1000 times 5 ms, until the task sleeps on the manual clock.
  // Advancing before that would move the time with no sleeper to wake, and the cycle would not
  // run. After an advance, the new sleeper also marks the end of the cycle, so the events can be
  // counted.
  auto waiting = [&] {
    for (int i = 0; i < 1000 && clock->pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return clock->pending() > 0;
  };
  auto task = shim::spawn([handle]() { return smart_refresh_task(handle); });
  ASSERT_TRUE(waiting());
  EXPECT_EQ(clock->next_due_in(), kSmartRefreshPeriod) << "the first cycle also waits";
  EXPECT_EQ(events(), 0u);

  clock->advance(kSmartRefreshPeriod);
  ASSERT_TRUE(waiting());
  EXPECT_EQ(events(), 1u) << "vectors added";
  EXPECT_EQ(vectors(), 12);

  clock->advance(kSmartRefreshPeriod);
  ASSERT_TRUE(waiting());
  EXPECT_EQ(events(), 1u) << "a quiet cycle";

  state::flag_categories_dirty();
  state::flag_categories_dirty();
  // Two periods pass, and only the first finds the flag set. The total therefore rises from 1 to 2
  // and not to 3.
  clock->advance(kSmartRefreshPeriod);
  ASSERT_TRUE(waiting());
  clock->advance(kSmartRefreshPeriod);
  ASSERT_TRUE(waiting());
  EXPECT_EQ(events(), 2u) << "two requests, one retraining";
  {
    std::lock_guard l(sink->mutex);
    EXPECT_EQ(sink->events.back(), (std::pair<std::string, std::string>{"mail:categories_changed", "null"}));
  }
  // The task waits for one period after another, so it is aborted and then waited for before the
  // clock and the recorder go away.
  task.abort();
  (void)task.wait();
}

}  // namespace
}  // namespace kelv::core::search
