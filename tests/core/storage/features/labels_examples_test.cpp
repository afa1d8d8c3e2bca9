/*
 * Checks the labels on cached messages and the examples made from user decisions about them. A
 * user write through message_label_set leaves a row in email_labels and an example in
 * model_examples. Examples can also be rebuilt from the rows, applied to other copies of a
 * message, stored from outside data after validation, pruned, and given a vector from email_sem.
 * The has_vec column tells whether an example carries its vector.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/storage/cache/row_marks.h"
#include "core/storage/features/labels.h"
#include "core/storage/features/model_examples.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;
using nlohmann::json;

// base is taken by value, so the good examples stay as they are for the next case. A member in
// changes overwrites the one of the same name.
json with(json base, const json& changes) {
  base.update(changes);
  return base;
}

class LabelsTest : public FeaturesTest {
 protected:
  std::string source(const std::string& cache_id, const std::string& label) {
    return text_of("SELECT source FROM email_labels WHERE cache_id = ?1 AND label_id = ?2", cache_id, label);
  }
};

// What a user write and a model pass leave, from each starting state.
TEST_F(LabelsTest, UserModelOffStates) {
  const auto id = add({.uid = 1, .message_id = "m1"});
  // Turning a label off stores an off row instead of deleting it. That row is what stops a later
  // model pass from setting the label again, as off + model stays off. A user row also survives
  // the model, and a user write wins over either.
  struct Case {
    const char* before;  // "" for no row
    const char* action;  // "on", "off", "model"
    const char* after;
    bool visible;
  } cases[] = {
      {"", "on", "user", true},         {"", "off", "off", false},        {"", "model", "model", true},
      {"model", "on", "user", true},    {"model", "off", "off", false},   {"off", "model", "off", false},
      {"off", "on", "user", true},      {"user", "model", "user", true},  {"user", "off", "off", false},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM email_labels");
    if (*c.before) sql("INSERT INTO email_labels VALUES (?1, 'work', ?2)", id, std::string(c.before));
    const std::string action = c.action;
    if (action == "model")
      ASSERT_TRUE(model_labels_replace(*db, "work", {id}));
    else
      ASSERT_TRUE(message_label_set(*db, "a1", "INBOX", 1, "work", action == "on"));
    EXPECT_EQ(source(id, "work"), c.after) << c.before << " + " << c.action;
    auto shown = message_labels(*db, "a1", "INBOX", {1});
    ASSERT_TRUE(shown);
    // A message without visible labels is missing from the map, not present with an empty list.
    EXPECT_EQ(shown->contains(1), c.visible) << c.before << " + " << c.action;
  }
}

TEST_F(LabelsTest, VisibleLabelsSortedAndModelReplace) {
  const auto id = add({.uid = 1});
  add({.uid = 2});
  sql("INSERT INTO email_labels VALUES (?1, 'c', 'user'), (?1, 'a', 'model'), (?1, 'B', 'user'), (?1, 'x', 'off')",
      id);
  // Message 2 has no labels and gets no entry, and the repeated uid 1 gives one. Off rows are
  // hidden, and capitals sort before small letters, so B comes before a.
  auto m = message_labels(*db, "a1", "INBOX", {1, 2, 1});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 1u);
  EXPECT_EQ(m->at(1), (std::vector<std::string>{"B", "a", "c"}));
  EXPECT_TRUE(message_labels(*db, "a1", "INBOX", {})->empty());

  // The model's rows of "a" are replaced; user rows of other labels stay.
  ASSERT_TRUE(model_labels_replace(*db, "a", {"a1:INBOX:2", "gone:X:9"}));
  EXPECT_EQ(source(id, "a"), "<none>");
  EXPECT_EQ(source("gone:X:9", "a"), "model");
  EXPECT_EQ(message_label_set(*db, "a1", "INBOX", 1, std::string(65, 'l'), true).error().detail(), "label");
}

TEST_F(LabelsTest, PruneKeepsKnownLabels) {
  const auto id = add({.uid = 1, .message_id = "m1"});
  // Each user write also stores an example, so three exist before the prune and two after it.
  for (auto l : {"work", "home", "old"}) ASSERT_TRUE(message_label_set(*db, "a1", "INBOX", 1, l, true));
  // Pruning takes the list of labels to keep and clears both the label rows and the examples of
  // the others.
  ASSERT_TRUE(labels_prune(*db, {"work", "home"}));
  EXPECT_EQ(text_of("SELECT group_concat(label_id) FROM (SELECT label_id FROM email_labels ORDER BY 1)"), "home,work");
  EXPECT_EQ(scalar("SELECT count(*) FROM model_examples WHERE label_id = 'old'"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM model_examples"), 2);
  (void)id;
}

class ExamplesTest : public FeaturesTest {};

TEST_F(ExamplesTest, SaveRewritesOnlyOnChange) {
  add({.uid = 1, .message_id = "m1"});
  auto save = [&](const json& d) {
    auto g = db->lock();
    return model_example_save(g.conn(), "category:a1:m1", "category", std::nullopt, "a1", "m1", d);
  };
  ASSERT_TRUE(save({{"category", "promotions"}}));
  // The save adds account, kind and messageId to the data given; the JSON library writes the
  // members in alphabetical order.
  EXPECT_EQ(text_of("SELECT data FROM model_examples"),
            R"({"account":"a1","category":"promotions","kind":"category","messageId":"m1"})");
  // has_vec is set by hand as a witness: an unchanged save leaves it at 1, while a rewrite sets it
  // back to 0.
  exec("UPDATE model_examples SET has_vec = 1");
  ASSERT_TRUE(save({{"category", "promotions"}}));
  EXPECT_EQ(scalar("SELECT has_vec FROM model_examples"), 1);  // unchanged, not rewritten
  ASSERT_TRUE(save({{"category", "newsletters"}}));
  EXPECT_EQ(scalar("SELECT has_vec FROM model_examples"), 0);
  EXPECT_EQ(text_of("SELECT json_extract(data, '$.category') FROM model_examples"), "newsletters");
  // Stored data that is broken JSON counts as changed and is written anew.
  exec("UPDATE model_examples SET data = '{\"kind\":\"categ', has_vec = 1");
  ASSERT_TRUE(save({{"category", "newsletters"}}));
  EXPECT_EQ(scalar("SELECT has_vec FROM model_examples"), 0);
}

TEST_F(ExamplesTest, BackfillThenApplyIsIdempotent) {
  // A user decision on a message of a first folder, carried as an example
  // to the copy of the message that arrives in a second folder.
  add({.uid = 1, .message_id = "m1"});
  ASSERT_TRUE(message_label_set(*db, "a1", "INBOX", 1, "work", false));
  sql("UPDATE emails_cache SET category_user = 'promotions' WHERE uid = 1");
  // The label write above stored an example already; removing it leaves only the decisions, from
  // which the backfill makes one for the category and one for the label.
  exec("DELETE FROM model_examples");
  auto created = examples_backfill(*db);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, 2);
  EXPECT_EQ(*examples_backfill(*db), 0);
  EXPECT_EQ(text_of("SELECT json_extract(data, '$.on') FROM model_examples WHERE kind = 'label'"), "0");

  const auto copy = add({.folder = "Archive", .uid = 5, .message_id = "m1"});
  // The copy starts with the label set by the model, so the apply has to overwrite that row with
  // the user's off.
  sql("INSERT INTO email_labels VALUES (?1, 'work', 'model')", copy);
  auto first = examples_apply(*db);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 2);  // the copy's category and its label row
  EXPECT_EQ(text_of("SELECT category_user FROM emails_cache WHERE id = ?1", copy), "promotions");
  EXPECT_EQ(text_of("SELECT source FROM email_labels WHERE cache_id = ?1", copy), "off");
  auto second = examples_apply(*db);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 0);
}

TEST_F(ExamplesTest, SyncedExampleValidation) {
  const json good_cat = {{"kind", "category"}, {"account", "a1"}, {"messageId", "m1"}, {"category", "primary"}};
  const json good_label = {{"kind", "label"}, {"account", "a1"}, {"messageId", "m1"}, {"label", "work"}, {"on", true},
                           {"vec", "AAE="}};
  // The id must equal the one built from the data: kind, then the label if there is one, then
  // account and messageId, joined by colons. Where a case tests another rule its id is built to
  // match, as with the 65-letter label and the empty account, so that only the rule in question
  // refuses it.
  struct Case {
    const char* name;
    std::string id;
    json data;
    bool ok;
  } cases[] = {
      {"category", "category:a1:m1", good_cat, true},
      {"label with vector", "label:work:a1:m1", good_label, true},
      {"id mismatch", "category:a1:m2", good_cat, false},
      {"unknown category", "category:a1:m1", with(good_cat, {{"category", "other"}}), false},
      {"on not boolean", "label:work:a1:m1", with(good_label, {{"on", 1}}), false},
      {"label too long", "label:" + std::string(65, 'l') + ":a1:m1",
       with(good_label, {{"label", std::string(65, 'l')}}), false},
      {"empty account", "category::m1", with(good_cat, {{"account", ""}}), false},
      {"unknown kind", "x:a1:m1", with(good_cat, {{"kind", "x"}}), false},
      {"not an object", "category:a1:m1", json::array(), false},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM model_examples");
    auto r = synced_example_store(*db, c.id, c.data);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (!r) {
      EXPECT_EQ(r.error(), core::CoreError::invalid("example")) << c.name;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM model_examples"), c.ok ? 1 : 0) << c.name;
  }
  ASSERT_TRUE(synced_example_store(*db, "label:work:a1:m1", good_label));
  // A vec member in the incoming data is enough to mark the example as having its vector.
  EXPECT_EQ(scalar("SELECT has_vec FROM model_examples"), 1);
}

TEST_F(ExamplesTest, RemoveUndoesTheDecision) {
  const auto id = add({.uid = 1, .message_id = "m1"});
  ASSERT_TRUE(message_label_set(*db, "a1", "INBOX", 1, "work", true));
  sql("INSERT INTO email_labels VALUES (?1, 'home', 'user')", id);
  // The removal takes both the example and the label row the decision had set. The row for home
  // stays, as it belongs to another label.
  ASSERT_TRUE(example_remove(*db, "label:work:a1:m1"));
  EXPECT_EQ(text_of("SELECT group_concat(label_id) FROM email_labels"), "home");
  EXPECT_EQ(*example_account(*db, "label:work:a1:m1"), std::nullopt);
}

TEST_F(ExamplesTest, PruneAndListOutsideAccounts) {
  for (int i = 0; i < 5; ++i)
    sql("INSERT INTO model_examples (id, kind, account_id, message_id, data) VALUES (?1, 'category', ?2, 'm', '{}')",
        "e" + std::to_string(i), std::string(i < 2 ? "google" : "plain"));
  // The limit covers only accounts not on the list: e0 and e1 are untouched, and of the three
  // others one goes. With an empty list all four remaining examples count as outside.
  auto deleted = examples_prune_outside(*db, 2, {"google"});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, 1);  // of e2, e3, e4 the newest two stay
  auto out = examples_outside_list(*db, 10, {"google"});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].first, "e4");
  EXPECT_EQ(examples_inside_list(*db, {"google"})->size(), 2u);
  EXPECT_EQ(examples_outside_list(*db, 10, {})->size(), 4u);
}

TEST_F(ExamplesTest, VectorsAttachAndQuantise) {
  EXPECT_EQ(vector_to_i8_base64({}), "");
  EXPECT_EQ(vector_to_i8_base64({0.5f, -1.0f, 0.0f}), "QIEA");  // 64, -127, 0
  // A float takes 4 bytes, so 10 bytes give two values and the 2 left over are ignored.
  EXPECT_EQ(vector_from_blob(std::string(10, '\0')).size(), 2u);

  const auto id = add({.uid = 1, .message_id = "m1"});
  sql("INSERT INTO model_examples (id, kind, account_id, message_id, data) VALUES ('category:a1:m1', 'category', "
      "'a1', 'm1', '{\"kind\":\"category\",\"category\":\"primary\"}')");
  sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, x'0000803f000000bf')", id);  // 1.0, -0.5
  // Each value is multiplied by 127 and rounded: 1.0 gives 127 and -0.5 gives -63.5, stored as
  // -64. These two bytes are the f8A= expected below in base64.
  auto n = example_vectors_attach(*db, kEmbeddingModelId);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(text_of("SELECT json_extract(data, '$.vec') || '|' || json_extract(data, '$.heuristic') FROM "
                    "model_examples"),
            "f8A=|primary");
  EXPECT_TRUE(uncached_examples_for_model(*db, "category", std::nullopt, kEmbeddingModelId)->empty());
  // Deleting the message row is what moves the example onto this list; while the message is cached
  // it is left out.
  exec("DELETE FROM emails_cache");
  EXPECT_EQ(uncached_examples_for_model(*db, "category", std::nullopt, kEmbeddingModelId)->size(), 1u);
}

// A stored vector that is not a blob fails the run with the database's own
// column error and no example gets a vector.
TEST_F(ExamplesTest, VectorsAttachReportsTheDatabaseColumnError) {
  const auto id = add({.uid = 1, .message_id = "m1"});
  sql("INSERT INTO model_examples (id, kind, account_id, message_id, data) VALUES ('category:a1:m1', 'category', "
      "'a1', 'm1', '{}')");
  // SQLite keeps a text as text even in a column meant for blobs, which is how the wrong type gets
  // there.
  sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, 'not a blob')", id);
  auto n = example_vectors_attach(*db, kEmbeddingModelId);
  ASSERT_FALSE(n);
  EXPECT_NE(n.error().text().find("Invalid column type at index 2 (vec)"), std::string::npos) << n.error().text();
  EXPECT_EQ(text_of("SELECT has_vec FROM model_examples"), "0");
}

// Data that is not a JSON object is replaced by an empty object, so every
// pending example with a cached vector gets one, and each counts.
TEST_F(ExamplesTest, VectorsAttachReplacesDataThatIsNotAnObject) {
  struct Case {
    const char* data;
    const char* kept_kind;  // the "kind" member after the attach, "" when none
  };
  const Case cases[] = {
      {"{\"kind\":\"category\"}", "category"}, {"[1,2]", ""}, {"not json", ""}, {"\"text\"", ""}, {"", ""}};
  int uid = 0;
  for (const auto& c : cases) {
    const auto message = "m" + std::to_string(++uid);
    const auto id = add({.uid = uid, .message_id = message});
    sql("INSERT INTO model_examples (id, kind, account_id, message_id, data) VALUES (?1, 'category', 'a1', ?2, ?3)",
        "category:a1:" + message, message, std::string(c.data));
    sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, x'0000803f000000bf')", id);
  }
  auto n = example_vectors_attach(*db, kEmbeddingModelId);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, static_cast<std::int64_t>(std::size(cases)));
  uid = 0;
  for (const auto& c : cases) {
    const auto where = " FROM model_examples WHERE message_id = 'm" + std::to_string(++uid) + "'";
    // In SQLite joining with a null gives null, so coalesce keeps a missing kind from blanking the
    // whole text. The other parts must be present for the comparison to hold.
    EXPECT_EQ(text_of("SELECT json_extract(data, '$.vec') || '|' || json_extract(data, '$.heuristic') || '|' || "
                      "json_extract(data, '$.model') || '|' || coalesce(json_extract(data, '$.kind'), '') || '|' || "
                      "has_vec" + where),
              "f8A=|primary|" + std::string(kEmbeddingModelId) + "|" + c.kept_kind + "|1")
        << c.data;
  }
}

}  // namespace
}  // namespace kelv::test::features
