// Launch actions from the command line, their wire form and the queue that
// waits for the window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/startup/launch.h"
#include "app/startup/pending_launches.h"
#include "shim/log.h"

namespace kelv::app::startup {
namespace {

namespace fs = std::filesystem;

// Follows launch actions from text to delivery: links and file arguments are parsed into Launch
// values, written to JSON and read back, then held in a queue until a drain hands them to hooks.
// The queue tests pass their own instants to the stamping and the drain, so the 30 second limit is
// checked without waiting. The argument tests work on real files in a directory of their own,
// removed after each test. The last test checks how much of a launch its log description reveals
// at each level.
struct MailtoCase {
  const char* text;
  bool parses;
  std::vector<std::string> to;
  std::string subject;
};

class MailtoTest : public ::testing::TestWithParam<MailtoCase> {};

TEST_P(MailtoTest, Parses) {
  const auto& c = GetParam();
  auto m = parse_mailto(c.text);
  ASSERT_EQ(m.has_value(), c.parses) << c.text;
  // A refused link has no fields to compare.
  if (!m) return;
  EXPECT_EQ(m->to, c.to) << c.text;
  EXPECT_EQ(m->subject, c.subject) << c.text;
}

// Escapes are decoded before the recipients are split, so "a%2Cb" gives two of them. In a subject
// "+" is a space and "%2B" a plus; the first subject wins and cc is ignored. A byte that is not
// UTF-8 becomes U+FFFD, a lone "%" stays as typed, and a line break inside the link refuses it
// whole.
INSTANTIATE_TEST_SUITE_P(
    Links, MailtoTest,
    ::testing::Values(
        MailtoCase{"MAILTO:ana,,ben?subject=Hello%20there", true, {"ana", "ben"}, "Hello there"},
        MailtoCase{"mailto:ana, ben", true, {"ana", "ben"}, ""},
        MailtoCase{"mailto:?subject=x", true, {}, "x"},
        MailtoCase{"mailto:a%2Cb", true, {"a", "b"}, ""},
        MailtoCase{"mailto:ana?cc=ben&subject=A&subject=B", true, {"ana"}, "A"},
        MailtoCase{"  mailto:ana@example.org?subject=Hi  ", true, {"ana@example.org"}, "Hi"},
        MailtoCase{"mailto:ana?subject=a+b%2Bc", true, {"ana"}, "a b+c"},
        MailtoCase{"mailto:%E9l%C3%A9a", true, {"\xEF\xBF\xBDl\xC3\xA9" "a"}, ""},
        MailtoCase{"mailto:100%", true, {"100%"}, ""},
        MailtoCase{"mailto:ana#frag", true, {"ana"}, ""},
        MailtoCase{"http://example.org", false, {}, ""},
        MailtoCase{"mailto:ana\nbcc", false, {}, ""}));

class LaunchArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelv-launch-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Parsed paths come back canonical; without this a temporary directory reached through a
    // symbolic link would fail the comparisons.
    dir_ = fs::canonical(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path touch(const std::string& name) {
    fs::path p = dir_ / name;
    std::ofstream(p) << "Subject: x\r\n\r\nbody\r\n";
    return p;
  }
  fs::path dir_;
};

TEST_F(LaunchArgsTest, MessageFilesBecomeCanonicalPaths) {
  auto spaced = touch("My Mail.eml");
  auto upper = touch("x.EML");
  fs::create_directory(dir_ / "folder.eml");
  touch("notes.txt");
  std::string url = "file://" + dir_.string() + "/My%20Mail.eml";
  auto out = parse_launch_args({url, upper.string(), (dir_ / "folder.eml").string(), (dir_ / "notes.txt").string(),
                                "file://server" + upper.string(), "File://" + upper.string(), "",
                                std::string(kHiddenFlag), "mailto:ana"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<EmlLaunch>(out[0]).path, spaced);
  EXPECT_EQ(std::get<EmlLaunch>(out[1]).path, upper);
  EXPECT_EQ(std::get<MailtoLaunch>(out[2]).to, std::vector<std::string>{"ana"});
}

TEST_F(LaunchArgsTest, PathsThatAreNotUtf8StayOpenable) {
  std::string name = "caf\xE9.eml";  // Latin-1 bytes, not UTF-8
  auto p = touch(name);
  auto out = parse_launch_args({p.string()});
  ASSERT_EQ(out.size(), 1u);
  const fs::path& kept = std::get<EmlLaunch>(out[0]).path;
  // Compares the raw bytes: a path converted to UTF-8 on the way would no longer name the file.
  EXPECT_EQ(kept.native(), p.native());
  EXPECT_TRUE(fs::is_regular_file(kept));
  // The wire cannot carry it: the second start becomes its own instance.
  EXPECT_FALSE(launches_to_json(out).has_value());
}

TEST(LaunchArgs, TheProgramPathIsNotAnArgument) {
  const char* argv[] = {"/usr/bin/kelvaran", "mailto:ana@example.org"};
  EXPECT_EQ(launch_arguments(2, argv), std::vector<std::string>{"mailto:ana@example.org"});
  EXPECT_TRUE(launch_arguments(1, argv).empty());
  // Two addresses, a blank piece between them and a trailing comma.
  EXPECT_EQ(mailto_recipients("ana@x.test, ,ben@x.test,"), (std::vector<std::string>{"ana@x.test", "ben@x.test"}));
}

TEST(LaunchWireTest, WritesCompactJsonAndReadsItBack) {
  std::vector<Launch> in{MailtoLaunch{{"ana"}, "Hi"}, EmlLaunch{"/tmp/a b.eml"}};
  auto json = launches_to_json(in);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, R"([{"Mailto":{"to":["ana"],"subject":"Hi"}},{"Eml":"/tmp/a b.eml"}])");
  // Reading accepts spaces and another key order than the writer's.
  auto back = launches_from_json(" [ {\"Mailto\" : {\"subject\":\"Hi\", \"to\":[\"ana\"]}},{\"Eml\":\"/tmp/a b.eml\"} ] ");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, in);
  EXPECT_EQ(*launches_to_json({}), "[]");
}

TEST(LaunchWireTest, RefusesWhatIsNotAListOfActions) {
  // One bad element refuses the whole list: here a missing subject, a path that is a number, an
  // object with two actions, an unknown action and a recipient that is not a string.
  for (const char* bad : {"{}", "[1]", "", "[{\"Mailto\":{\"to\":[\"a\"]}}]", "[{\"Eml\":3}]",
                          "[{\"Eml\":\"/x\",\"Mailto\":{}}]", "[{\"Other\":1}]", "[{\"Mailto\":{\"to\":[1],\"subject\":\"\"}}]"}) {
    EXPECT_FALSE(launches_from_json(bad).has_value()) << bad;
  }
}

TEST(PendingLaunchTest, MessageFilesGoAtOnceLinksWaitForAnAccountAtMost30Seconds) {
  PendingLaunchQueue queue;
  const shim::Clock::Instant t0{};
  queue.stamp_launch_actions({MailtoLaunch{{"ana"}, "A"}, EmlLaunch{"/x.eml"}, MailtoLaunch{{"ben"}, "B"}}, t0);
  bool ready = false;
  std::vector<std::string> applied;
  int opened = 0;
  // The hooks read `ready` by reference, so changing it below changes what the next drain sees.
  DrainHooks hooks{[&] { return ready; }, [&](const EmlLaunch&) { ++opened; },
                   [&](const MailtoLaunch& m) { applied.push_back(m.to[0]); }};

  // True means something is still waiting: the file between the two links has gone, the links
  // stay.
  EXPECT_TRUE(drain_pending_launches(queue, hooks, t0 + std::chrono::seconds(1)));
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(applied.empty());
  // Queued meanwhile: goes after the kept ones.
  queue.stamp_launch_actions({MailtoLaunch{{"cy"}, "C"}}, t0 + std::chrono::seconds(2));
  ready = true;
  // False means the queue is empty, so no further drain is needed.
  EXPECT_FALSE(drain_pending_launches(queue, hooks, t0 + std::chrono::seconds(3)));
  EXPECT_EQ(applied, (std::vector<std::string>{"ana", "ben", "cy"}));

  // Stamped at t0 again to test the limit: at exactly 30 s the link is still kept, 1 ms later it
  // is dropped without being applied.
  queue.stamp_launch_actions({MailtoLaunch{{"late"}, ""}}, t0);
  ready = false;
  EXPECT_TRUE(drain_pending_launches(queue, hooks, t0 + std::chrono::seconds(30)));
  EXPECT_FALSE(drain_pending_launches(queue, hooks, t0 + std::chrono::milliseconds(30'001)));
  EXPECT_EQ(applied.size(), 3u);
}

}  // namespace
}  // namespace kelv::app::startup

namespace kelv::app::startup {
namespace {

TEST(LaunchLogTest, RecipientsAndSubjectsShowOnlyAtTrace) {
  auto log = kelv::log::get("app");
  // The logger is shared by the process, so its level is put back at the end.
  const auto old = log->level();
  Launch link = MailtoLaunch{{"ana@example.org", "ben@example.org"}, "Salaire 2025"};
  Launch file = EmlLaunch{"/home/ana/Private/letter.eml"};
  log->set_level(spdlog::level::debug);
  EXPECT_EQ(describe_launch_for_log(link), "mailto à 2 destinataire(s)");
  EXPECT_EQ(describe_launch_for_log(file).find("Private"), std::string::npos);
  log->set_level(spdlog::level::trace);
  EXPECT_EQ(describe_launch_for_log(link), "mailto à ana@example.org, ben@example.org objet Salaire 2025");
  EXPECT_NE(describe_launch_for_log(file).find("/home/ana/Private/letter.eml"), std::string::npos);
  log->set_level(old);
}

}  // namespace
}  // namespace kelv::app::startup
