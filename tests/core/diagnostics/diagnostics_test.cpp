/*
 * Checks the path of a crash report from the user's consent to the transport: reading and storing
 * the setting, turning error texts into fixed codes, masking names and addresses, scrubbing a
 * whole event and handing it over. Settings live in an in-memory map and sent events in a
 * capturing transport, so no database or network is involved. The consent flag is process-wide, so
 * a test sets it before it acts on it. The reporter tests also share one reporter and one
 * transport: they start from an emptied list, capture, flush, and only then look at what was sent.
 */
#include <functional>
#include <sqlite3.h>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/diagnostics/crash_reporter.h"
#include "core/diagnostics/diagnostics.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

namespace kelv::core::diagnostics {
namespace {

using nlohmann::json;

// Settings held in a map, with two switches that make reads or writes fail with a database error
// while the stored values stay as they are.
class MemorySettings : public SettingsAccess {
 public:
  Result<std::optional<std::string>> get(std::string_view key) override {
    if (fail_reads) return fail(CoreError::database(DatabaseFailure(SQLITE_IOERR, "disk I/O error")));
    auto it = values.find(std::string(key));
    // An absent key is a success holding no value, which callers can tell apart from a failed
    // read.
    if (it == values.end()) return std::optional<std::string>{};
    return it->second;
  }
  Result<void> set(std::string_view key, std::string_view value) override {
    // The failure returns before the map is touched, so the earlier value survives, as it would
    // after a refused database write.
    if (fail_writes) return fail(CoreError::database(DatabaseFailure(SQLITE_BUSY, "database is locked")));
    values[std::string(key)] = std::string(value);
    return {};
  }
  std::map<std::string, std::string> values;
  bool fail_reads = false;
  bool fail_writes = false;
};

// Only the exact strings "on" and "off" count as a choice. Other spellings, an empty value, an
// absent key and a failed read all give NeverChosen, even when the unreadable value is "on".
TEST(Diagnostics, SettingReadsAsThreeStates) {
  struct Case {
    std::optional<std::string> stored;
    bool fail_read;
    Consent expected;
  };
  const Case cases[] = {
      {"on", false, Consent::On},     {"off", false, Consent::Off},
      {std::nullopt, false, Consent::NeverChosen}, {"ON", false, Consent::NeverChosen},
      {"oui", false, Consent::NeverChosen}, {"", false, Consent::NeverChosen},
      {"on", true, Consent::NeverChosen},
  };
  for (const auto& c : cases) {
    MemorySettings s;
    if (c.stored) s.values["diagnostics"] = *c.stored;
    s.fail_reads = c.fail_read;
    EXPECT_EQ(diagnostics_setting_read(s), c.expected) << c.stored.value_or("<absent>");
    // Loading overwrites the process-wide flag left by the previous case: "off" follows "on" here,
    // so it has to clear the flag. NeverChosen disables reporting just as Off does.
    diagnostics_load(s);
    EXPECT_EQ(diagnostics_enabled(), c.expected == Consent::On);
  }
}

TEST(Diagnostics, FlagFollowsTheSettingOnlyWhenStored) {
  MemorySettings s;
  set_diagnostics_enabled(false);
  ASSERT_TRUE(diagnostics_setting_set(s, true));
  EXPECT_EQ(s.values["diagnostics"], "on");
  EXPECT_TRUE(diagnostics_enabled());

  // The value is stored first and the flag follows only on success. If the flag changed anyway,
  // the running process and the next start would disagree about consent.
  s.fail_writes = true;
  auto r = diagnostics_setting_set(s, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "database: database is locked");
  EXPECT_TRUE(diagnostics_enabled()) << "a failed store keeps the old flag";
  EXPECT_EQ(s.values["diagnostics"], "on");
}

// The version is written out here and again in the reporter test below, so a version change has to
// reach both.
TEST(Diagnostics, ReleaseName) { EXPECT_EQ(crash_release_name(), "kelvaran-core@0.3.3"); }

// The code comes from a known prefix or a known library message, and the rest of the text is
// dropped, which keeps details such as server replies out of a report. Prefixes are
// case-sensitive: "IMAP:" gives error:imap, while "imap:" falls through to plain "error", as
// unknown and absent texts do.
TEST(Diagnostics, ErrorCategories) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"I/O: permission refusée", "error:io"},
      {"database: database is locked", "error:db"},
      {"keyring: verrouillé", "error:keyring"},
      {"secret store: absent", "error:secret"},
      {"IMAP: [AUTHENTICATIONFAILED] échec", "error:imap"},
      {"imap: [AUTHENTICATIONFAILED] échec", "error"},
      {"SMTP: 550", "error:smtp"},
      {"POP3: -ERR", "error:pop3"},
      {"TLS: handshake", "error:tls"},
      {"parse: date", "error:parse"},
      {"not found: message", "error:not_found"},
      {"invalid: adresse", "error:invalid"},
      {"basic_string::substr: __pos (which is 9) > this->size() (which is 3)", "panic:str_boundary"},
      {"byte index 3 is not a char boundary", "panic:str_boundary"},
      {"vector::_M_range_check: __n (which is 5) >= this->size() (which is 2)", "panic:index_out_of_bounds"},
      {"bad optional access", "panic:unwrap_none"},
      {"bad access to std::expected without expected value", "panic:unwrap_err"},
      {"integer overflow in sum", "panic:arithmetic"},
      {"division by zero", "panic:arithmetic"},
      {"already mutably borrowed", "panic:borrow"},
      {"mutex poisoned", "panic:lock"},
      {"quelque chose d'autre", "error"},
      {std::nullopt, "error"},
  };
  for (const auto& [text, code] : cases) {
    // The view points into the table's own string, which outlives the call.
    EXPECT_EQ(error_category(text ? std::optional<std::string_view>(*text) : std::nullopt), code)
        << text.value_or("<absent>");
  }
}

// The folder before the user name matches in any case but keeps its spelling, so /HOME/alice
// becomes /HOME/[user]. A name ends at a separator or a blank: "/home/nom avec espace" therefore
// keeps " avec espace". An address inside a path is masked only up to the next slash.
TEST(Diagnostics, RedactText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/alice/src/main.cpp", "/home/[user]/src/main.cpp"},
      {"/Users/Bob/x", "/Users/[user]/x"},
      {"/HOME/alice/x", "/HOME/[user]/x"},
      {"C:\\Users\\carol\\x", "C:\\Users\\[user]\\x"},
      {"/srv/mail/alice@example.org/cur", "/srv/mail/[email]/cur"},
      {"a.b+c@sous.domaine.fr et d@e.io", "[email] et [email]"},
      {"/home/nom avec espace", "/home/[user] avec espace"},
      // A non-ASCII blank ends the user name as an ASCII one does.
      {"/home/nom\u00a0suite", "/home/[user]\u00a0suite"},
      {"/usr/lib/libc.so", "/usr/lib/libc.so"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_text(in), out) << in;
}

// The login name is masked outside home folders too, but only as a whole path component: with USER
// set to alice, /srv/alice changes and /srv/alicebox does not.
TEST(Diagnostics, RedactPathMasksTheLoginNameComponent) {
  test::EnvGuard env;
  env.set("USER", "alice");
  EXPECT_EQ(redact_path("/srv/alice/bin/kelvaran"), "/srv/[user]/bin/kelvaran");
  EXPECT_EQ(redact_path("/srv/alicebox/bin"), "/srv/alicebox/bin");
  EXPECT_EQ(redact_path("/home/alice/x"), "/home/[user]/x");
}

// An event that fills both the fields that must go and the ones that must stay. Its four exception
// values cover an acceptable type, one with a space, one that is too long and one that starts with
// a digit; the third has no value at all and the fourth a null one.
json sample_event() {
  return json::parse(R"({
    "event_id": "0123456789abcdef0123456789abcdef",
    "level": "fatal",
    "release": "kelvaran-core@0.3.3",
    "environment": "production",
    "user": {"email": "u@example.org"},
    "request": {"url": "https://x"},
    "server_name": "portable-de-alice",
    "message": "secret",
    "logentry": {"message": "secret"},
    "logger": "app",
    "transaction": "t",
    "template": {},
    "breadcrumbs": [{"message": "ouvert u@example.org"}],
    "threads": [{"id": 1}],
    "extra": {"k": "v"},
    "tags": {"compte": "u@example.org"},
    "contexts": {"os": {"name": "Linux"}, "runtime": {"name": "libstdc++"}, "compiler": {"name": "g++"},
                 "device": {"name": "portable"}, "app": {"x": 1}},
    "stacktrace": {"frames": [{"filename": "/home/alice/a.cpp", "function": "f", "lineno": 3,
                               "context_line": "secret();", "pre_context": ["a"], "post_context": ["b"],
                               "vars": {"password": "hunter2"}}]},
    "exception": {"values": [
      {"type": "kelv::core::CoreError", "value": "IMAP: login refusé pour u@example.org",
       "mechanism": {"type": "panic", "description": "d", "help_link": "h", "data": {"x": 1}},
       "stacktrace": {"frames": [{"abs_path": "/Users/Bob/b.cpp", "instruction_addr": "0x1"}]},
       "raw_stacktrace": {"frames": [{"filename": "/home/carol/c.cpp"}]}},
      {"type": "bad type", "value": "bad optional access"},
      {"type": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
      {"type": "9lives", "value": null}
    ]}
  })");
}

// Consent is checked by scrub_event itself, so with the flag off there is no event to send, not
// even a scrubbed one.
TEST(ScrubEvent, DroppedWithoutConsent) {
  set_diagnostics_enabled(false);
  EXPECT_FALSE(scrub_event(sample_event()).has_value());
}

TEST(ScrubEvent, StripsEverythingPersonal) {
  set_diagnostics_enabled(true);
  auto e = scrub_event(sample_event());
  ASSERT_TRUE(e);
  for (const char* gone : {"user", "request", "server_name", "message", "logentry", "logger", "transaction", "template"}) {
    EXPECT_FALSE(e->contains(gone)) << gone;
  }
  // These containers are emptied, not removed, unlike the fields checked just above. Contexts are
  // filtered by name: os, runtime and compiler stay, device and app go.
  EXPECT_EQ((*e)["breadcrumbs"], json::array());
  EXPECT_EQ((*e)["threads"], json::array());
  EXPECT_EQ((*e)["extra"], json::object());
  EXPECT_EQ((*e)["tags"], json::object());
  EXPECT_EQ((*e)["contexts"], json::parse(R"({"os":{"name":"Linux"},"runtime":{"name":"libstdc++"},"compiler":{"name":"g++"}})"));
  EXPECT_EQ((*e)["event_id"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ((*e)["release"], "kelvaran-core@0.3.3");

  // Frames get the same path masking in three places: the event's own stack trace, an exception's
  // stacktrace and its raw_stacktrace. Source lines and variables are cleared, while function and
  // line number stay for locating the crash.
  auto& top = (*e)["stacktrace"]["frames"][0];
  EXPECT_EQ(top["filename"], "/home/[user]/a.cpp");
  EXPECT_FALSE(top.contains("context_line"));
  EXPECT_EQ(top["pre_context"], json::array());
  EXPECT_EQ(top["post_context"], json::array());
  EXPECT_EQ(top["vars"], json::object());
  EXPECT_EQ(top["function"], "f");
  EXPECT_EQ(top["lineno"], 3);

  auto& values = (*e)["exception"]["values"];
  EXPECT_EQ(values[0]["type"], "kelv::core::CoreError");
  EXPECT_EQ(values[0]["value"], "error:imap");
  // Only the mechanism's type survives. Its description and help link are removed, and data
  // becomes an empty object.
  EXPECT_EQ(values[0]["mechanism"], json::parse(R"({"type":"panic","data":{}})"));
  EXPECT_EQ(values[0]["stacktrace"]["frames"][0]["abs_path"], "/Users/[user]/b.cpp");
  EXPECT_EQ(values[0]["raw_stacktrace"]["frames"][0]["filename"], "/home/[user]/c.cpp");
  // A type that does not look like a type name becomes "Error", so free text cannot pass through
  // that field. Its value is still categorised separately, as "bad optional access" shows.
  EXPECT_EQ(values[1]["type"], "Error");
  EXPECT_EQ(values[1]["value"], "panic:unwrap_none");
  EXPECT_EQ(values[2]["type"], "Error") << "65 characters is one too many";
  EXPECT_EQ(values[2]["value"], "error");
  EXPECT_EQ(values[3]["type"], "Error");
  EXPECT_EQ(values[3]["value"], "error");
  set_diagnostics_enabled(false);
}

// Keeps every event it accepts for the tests to inspect. The list is read and written under the
// mutex, because sending need not happen on the test's own thread.
class CapturingTransport : public CrashTransport {
 public:
  bool send(const json& event) override {
    std::lock_guard lock(mutex);
    if (throw_next) {
      // Cleared before the throw, so exactly one send fails and the next one succeeds.
      throw_next = false;
      throw std::runtime_error("réseau absent");
    }
    sent.push_back(event);
    return true;
  }
  std::mutex mutex;
  std::vector<json> sent;
  bool throw_next = false;
};

// The reporter is set up once per process: every test here shares it.
std::shared_ptr<CapturingTransport> started_reporter() {
  // The static initialiser runs once, at the first call, and starts the reporter. Later calls
  // return the same transport with its list emptied.
  static const auto transport = [] {
    auto t = std::make_shared<CapturingTransport>();
    crash_reporter_start_with(t);
    return t;
  }();
  std::lock_guard lock(transport->mutex);
  transport->sent.clear();
  return transport;
}

TEST(CrashReporter, SendsScrubbedEventsOnlyWithConsentAndSurvivesTransportFailures) {
  auto transport = started_reporter();
  ASSERT_TRUE(crash_reporter_active());

  set_diagnostics_enabled(false);
  capture_exception(std::make_exception_ptr(std::runtime_error("/home/alice/x")));
  // Capturing may return before the event is handled, so the list means something only after a
  // successful flush.
  ASSERT_TRUE(crash_reporter_flush(std::chrono::seconds(5)));
  EXPECT_TRUE(transport->sent.empty()) << "no consent, nothing leaves";

  set_diagnostics_enabled(true);
  // The first event, the IMAP error, meets the throw and is lost without a retry. The second
  // arrives, which is why one event is expected and it is the bad_optional_access.
  transport->throw_next = true;
  capture_error(CoreError::imap("refus pour u@example.org"));
  capture_exception(std::make_exception_ptr(std::bad_optional_access()));
  ASSERT_TRUE(crash_reporter_flush(std::chrono::seconds(5)));
  // Taken only after the flush: send needs the same mutex, so holding it earlier would block the
  // delivery being waited for.
  std::lock_guard lock(transport->mutex);
  ASSERT_EQ(transport->sent.size(), 1u) << "the first send threw; the reporter kept going";
  auto& v = transport->sent[0]["exception"]["values"][0];
  EXPECT_EQ(v["value"], "panic:unwrap_none");
  EXPECT_EQ(v["type"], "std::bad_optional_access");
  EXPECT_EQ(transport->sent[0]["release"], "kelvaran-core@0.3.3");
  EXPECT_EQ(transport->sent[0]["environment"], "production");
  set_diagnostics_enabled(false);
}

// A panic the program survives is reported like one that ends it: a task or
// a blocking job that throws reaches the reporter through the panic hook; an
// aborted task is no panic, and without consent nothing leaves.
TEST(CrashReporter, PanicsCaughtByTheRuntimeAreReported) {
  auto transport = started_reporter();
  struct Case {
    const char* name;
    std::function<void()> run;
    bool consent;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"blocking job taking an absent value",
       [] { (void)shim::spawn_blocking([]() -> int { return std::optional<int>().value(); }).wait(); }, true,
       {"panic:unwrap_none"}},
      {"task indexing past the end",
       [] {
         (void)shim::spawn([]() -> shim::asio::awaitable<int> {
           // Index 5 of a two-element vector makes at() throw, and the library's range-check
           // message is what maps to index_out_of_bounds.
           co_return std::vector<int>{1, 2}.at(5);
         }).wait();
       },
       true, {"panic:index_out_of_bounds"}},
      {"aborted task",
       [] {
         // Nothing cancels this token, so the task can end only through the abort that follows.
         auto t = shim::spawn([]() -> shim::asio::awaitable<void> {
           shim::CancelToken never;
           co_await never.wait();
         });
         t.abort();
         (void)t.wait();
       },
       true, {}},
      {"blocking job without consent",
       [] { (void)shim::spawn_blocking([]() -> int { return std::optional<int>().value(); }).wait(); }, false, {}},
  };
  for (const auto& c : cases) {
    {
      // The inner scope releases the mutex before the case runs, since the transport needs it to
      // record events.
      std::lock_guard lock(transport->mutex);
      transport->sent.clear();
    }
    set_diagnostics_enabled(c.consent);
    // Each case waits for its job or task to finish, so a throw has already happened when the
    // flush begins.
    c.run();
    ASSERT_TRUE(crash_reporter_flush(std::chrono::seconds(5))) << c.name;
    std::lock_guard lock(transport->mutex);
    std::vector<std::string> values;
    for (const auto& e : transport->sent) {
      values.push_back(e["exception"]["values"][0]["value"].get<std::string>());
      // The program goes on, yet the event is marked fatal and unhandled, because the exception
      // escaped the job's own code.
      EXPECT_EQ(e["level"], "fatal") << c.name;
      EXPECT_EQ(e["exception"]["values"][0]["mechanism"]["handled"], false) << c.name;
    }
    // Comparing whole lists checks the number of events as well: a duplicate report fails, and so
    // does anything sent for the aborted task or without consent.
    EXPECT_EQ(values, c.values) << c.name;
  }
  set_diagnostics_enabled(false);
}

// An endpoint needs https, a key of 32 hex digits and a numeric project, with an optional port.
// The refused cases each break one rule: a 16-digit key, a "g" among the digits, an empty project
// or the word "un".
TEST(CrashReporter, EndpointParsing) {
  const std::pair<std::string, bool> cases[] = {
      {"https://0123456789abcdef0123456789abcdef@rapports.example.org/1", true},
      {"https://0123456789abcdef0123456789abcdef@rapports.example.org:8443/1", true},
      {"", false},
      {"http://0123456789abcdef0123456789abcdef@rapports.example.org/1", false},
      {"https://0123456789abcdef@rapports.example.org/1", false},
      {"https://0123456789abcdef0123456789abcdeg@rapports.example.org/1", false},
      {"https://0123456789abcdef0123456789abcdef@rapports.example.org/", false},
      {"https://0123456789abcdef0123456789abcdef@rapports.example.org/un", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(parse_endpoint(text).has_value(), ok) << text;
  auto e = parse_endpoint("https://0123456789abcdef0123456789abcdef@rapports.example.org/1");
  // The project number moves into the API path, and the key is left out of the URL.
  EXPECT_EQ(e->store_url(), "https://rapports.example.org/api/1/store/");
}

}  // namespace
}  // namespace kelv::core::diagnostics
