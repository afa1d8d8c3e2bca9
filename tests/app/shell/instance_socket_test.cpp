// The single-instance socket: where it lives, what a second start sends,
// what the running instance refuses, and which socket files it replaces.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/instance_socket.h"

namespace kelv::app::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects what the listener hands on.
struct Inbox {
  // Guards received: the listener's callback may run on another thread while the test waits or
  // reads.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::vector<Launch>> received;

  void take(std::vector<Launch> l) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(l));
    cv.notify_all();
  }
  bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // The predicate counts what is already there, so messages that came before the call end the
    // wait at once. False means the limit passed with fewer than n.
    return cv.wait_for(lock, limit, [&] { return received.size() >= n; });
  }
  std::size_t count() {
    // The mutex is not recursive: a test that holds it to read received must not call count() or
    // wait_for().
    std::lock_guard lock(mutex);
    return received.size();
  }
};

// Saves a variable when built and restores it when destroyed, so that what a test sets does not
// reach the next one. It keeps the name's pointer, which must outlive it; the fixture passes
// literals.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty means the variable was unset, which is restored by unsetting it and not by setting an
  // empty text.
  std::optional<std::string> old_;
};

class InstanceSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs and tests apart. Both end up in the socket path,
    // which must fit in sun_path, 108 bytes on Linux: under /tmp, a seven-digit id and a 57-letter
    // test name already give 100.
    dir_ = fs::temp_directory_path() / ("kelv-inst-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The callback keeps a reference to the inbox, so a test declares its Inbox before the listener
  // and the listener is destroyed first. A failed start is recorded here and gives null, which
  // callers check before going on.
  std::unique_ptr<InstanceListener> listen(Inbox& inbox) {
    auto path = instance_socket_path();
    EXPECT_TRUE(path.has_value());
    auto l = InstanceListener::start(*path, [&inbox](std::vector<Launch> ls) { inbox.take(std::move(ls)); });
    EXPECT_TRUE(l.has_value()) << (l ? "" : l.error());
    return l ? std::move(*l) : nullptr;
  }

  // Sends raw bytes as a peer would; keeps the connection open when asked.
  int send_raw(const std::string& bytes, bool close_after = true) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = (dir_ / "app.kelv.mails.sock").string();
    std::memcpy(addr.sun_path, p.c_str(), p.size());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string_view rest = bytes;
    while (!rest.empty()) {
      // The listener may close while bytes are still being sent; without MSG_NOSIGNAL the
      // resulting SIGPIPE would end the whole test process. send may also take only part of the
      // text, hence the loop.
      ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;  // the reader stopped at its limit
      rest.remove_prefix(std::size_t(n));
    }
    if (close_after) {
      ::close(fd);
      return -1;
    }
    // The caller now owns the descriptor and has to close it.
    return fd;
  }

  // Built before SetUp runs and destroyed after TearDown, so both guards hold the values from
  // before the test.
  EnvGuard runtime_{"XDG_RUNTIME_DIR"};
  EnvGuard tmpdir_{"TMPDIR"};
  fs::path dir_;
};

TEST_F(InstanceSocketTest, PathIsInTheRuntimeDirElseInAPrivateTemporaryDir) {
  EXPECT_EQ(*instance_socket_path(), dir_ / "app.kelv.mails.sock");

  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir_.c_str(), 1);
  auto p = instance_socket_path();
  ASSERT_TRUE(p.has_value()) << p.error();
  fs::path expected_dir = dir_ / ("app.kelv.mails-" + std::to_string(::getuid()));
  EXPECT_EQ(*p, expected_dir / "app.kelv.mails.sock");
  struct stat st {};
  // The test never creates this directory: instance_socket_path() did so while working out the
  // path. lstat examines the entry itself and does not follow a link.
  ASSERT_EQ(::lstat(expected_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceSocketTest, AForeignOrOpenFallbackDirectoryIsRefused) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir_.c_str(), 1);
  fs::path fallback = dir_ / ("app.kelv.mails-" + std::to_string(::getuid()));
  // Planted by someone else as a link to a directory they control.
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", fallback);
  EXPECT_FALSE(instance_socket_path().has_value());
  fs::remove(fallback);
  // The mode is set by a separate chmod because the umask applies at creation: with 022, a
  // directory asked for as 0777 would get 0755.
  fs::create_directory(fallback);
  ::chmod(fallback.c_str(), 0777);
  EXPECT_FALSE(instance_socket_path().has_value());
  ::chmod(fallback.c_str(), 0700);
  // The same name is accepted once it is a real directory with mode 0700, so the refusals above
  // came from the link and the open mode.
  EXPECT_TRUE(instance_socket_path().has_value());
}

TEST_F(InstanceSocketTest, ASecondStartHandsItsActionsOverInOrder) {
  Inbox inbox;
  auto listener = listen(inbox);
  ASSERT_TRUE(listener);
  struct stat st {};
  ASSERT_EQ(::lstat(listener->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::vector<Launch> sent{MailtoLaunch{{"ana@example.org"}, "Hi"}, EmlLaunch{"/tmp/x.eml"}};
  EXPECT_TRUE(forward_to_running_instance(sent));
  // A start without actions still sends a message, which arrives as an empty list.
  EXPECT_TRUE(forward_to_running_instance({}));
  ASSERT_TRUE(inbox.wait_for(2, 5s));
  std::lock_guard lock(inbox.mutex);
  // Connections are served independently: find each.
  bool saw_pair = false, saw_empty = false;
  for (const auto& r : inbox.received) {
    if (r == sent) saw_pair = true;
    if (r.empty()) saw_empty = true;
  }
  EXPECT_TRUE(saw_pair);
  EXPECT_TRUE(saw_empty);
}

TEST_F(InstanceSocketTest, WithNobodyListeningTheStartGoesOn) {
  // The fresh runtime directory holds no socket, so there is nothing to connect to and false tells
  // the caller that nothing was handed over.
  EXPECT_FALSE(forward_to_running_instance({MailtoLaunch{{"ana"}, ""}}));
}

TEST_F(InstanceSocketTest, BadMessagesChangeNothing) {
  Inbox inbox;
  auto listener = listen(inbox);
  ASSERT_TRUE(listener);
  send_raw("{}");
  send_raw("[1]");
  send_raw("not json");
  // 2 MiB of a valid-looking array: cut at 1 MiB, so unreadable.
  std::string big = "[{\"Mailto\":{\"to\":[\"" + std::string(2u << 20, 'a') + "\"],\"subject\":\"\"}}]";
  send_raw(big);
  // That nothing arrives cannot be waited for, so the listener gets a fixed time to handle all
  // four messages before the count.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(inbox.count(), 0u);
  // Still serving.
  EXPECT_TRUE(forward_to_running_instance({}));
  EXPECT_TRUE(inbox.wait_for(1, 5s));
}

TEST_F(InstanceSocketTest, ASilentPeerIsDroppedAfterFiveSecondsWithoutBlockingOthers) {
  Inbox inbox;
  auto listener = listen(inbox);
  ASSERT_TRUE(listener);
  // Taken before the peer connects, so the time measured at the end covers the listener's whole
  // wait and cannot fall short of it.
  const auto start = std::chrono::steady_clock::now();
  // An unfinished array on a connection left open: the listener sees neither a complete message
  // nor an end of file.
  int silent = send_raw("[", false);
  EXPECT_TRUE(forward_to_running_instance({MailtoLaunch{{"ben"}, ""}}));
  ASSERT_TRUE(inbox.wait_for(1, 30s)) << "hung";
  // Served while the silent peer is still held.
  pollfd p{silent, POLLIN, 0};
  // A zero timeout only asks for the state now: 0 means no data and no hang-up, so the silent peer
  // is still connected.
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the other peer was served once the silent one was dropped";
  // The listener closes its end after 5 s: the peer then reads end of file.
  ASSERT_EQ(::poll(&p, 1, 30000), 1) << "hung: the silent peer is kept";
  char c;
  EXPECT_EQ(::recv(silent, &c, 1, 0), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);
  ::close(silent);
  EXPECT_EQ(inbox.count(), 1u);
}

TEST_F(InstanceSocketTest, AStaleSocketIsReplacedALiveOneNever) {
  fs::path path = *instance_socket_path();
  {
    // A socket file left by an instance that was killed.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size());
    // bind creates the file and closing the descriptor does not remove it, which leaves a socket
    // file that nobody answers.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  Inbox first_inbox;
  auto first = listen(first_inbox);
  ASSERT_TRUE(first);

  Inbox second_inbox;
  // Calls start directly because listen() would record the expected refusal as a test failure.
  auto second = InstanceListener::start(path, [&](std::vector<Launch> l) { second_inbox.take(std::move(l)); });
  EXPECT_FALSE(second.has_value());
  // The first listener still gets the message, so the refused start did not take over its path.
  EXPECT_TRUE(forward_to_running_instance({}));
  EXPECT_TRUE(first_inbox.wait_for(1, 5s));

  // Something that is not a socket is left alone.
  first->stop();
  EXPECT_FALSE(fs::exists(path));
  // The temporary stream is closed at the end of the statement, so the regular file is complete
  // before start looks at the path.
  std::ofstream(path) << "x";
  EXPECT_FALSE(InstanceListener::start(path, [](std::vector<Launch>) {}).has_value());
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(InstanceSocketTest, StopRemovesOnlyItsOwnSocket) {
  Inbox inbox;
  auto listener = listen(inbox);
  ASSERT_TRUE(listener);
  fs::path path = listener->path();
  // Another process replaced the file meanwhile: its socket stays.
  fs::remove(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  // Same path but a new file, so stop() cannot go by the name alone to decide whether the socket
  // is its own.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  listener->stop();
  EXPECT_TRUE(fs::exists(path));
  ::close(fd);
}

TEST_F(InstanceSocketTest, APeerOfAnotherUserIsIgnored) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  if (::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv missing";
  // A directory another user can reach, so that only the peer check stands.
  fs::path open_dir = dir_ / "open";
  fs::create_directory(open_dir);
  ::chmod(dir_.c_str(), 0755);
  ::chmod(open_dir.c_str(), 0777);
  fs::path path = open_dir / "s.sock";
  Inbox inbox;
  auto l = InstanceListener::start(path, [&](std::vector<Launch> ls) { inbox.take(std::move(ls)); });
  ASSERT_TRUE(l.has_value()) << l.error();
  ::chmod(path.c_str(), 0666);
  // The listener may close before the bytes are written: a refused write is
  // what a foreign peer should get.
  std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c \"import socket\n"
                    "s = socket.socket(socket.AF_UNIX)\ns.connect('" + path.string() + "')\n"
                    "try:\n    s.sendall(b'[]')\nexcept OSError:\n    pass\"";
  // Only sendall is inside the try: a failed connect makes the script exit non-zero and fails
  // here. A pass therefore means the other user did reach the socket, and the zero count below is
  // not due to the file modes.
  ASSERT_EQ(::system(cmd.c_str()), 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(inbox.count(), 0u);
}

TEST_F(InstanceSocketTest, TheProgramsSecondStartExitsZeroAndHandsOverItsArguments) {
  Inbox inbox;
  auto listener = listen(inbox);
  ASSERT_TRUE(listener);
  fs::path eml = dir_ / "saved.eml";
  std::ofstream(eml) << "Subject: x\r\n\r\nbody\r\n";
  std::string cmd = std::string("'") + KELV_APP_BINARY + "' 'mailto:ana@example.org?subject=Hi' '" + eml.string() + "'";
  // The child inherits the XDG_RUNTIME_DIR set in SetUp, so it finds this test's listener and not
  // that of an instance in the user's session.
  int rc = ::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  ASSERT_TRUE(inbox.wait_for(1, 5s));
  std::lock_guard lock(inbox.mutex);
  // The file was passed as dir_ spells it, but the program hands over the resolved path, which
  // differs when the temporary directory is reached through a link.
  std::vector<Launch> expected{MailtoLaunch{{"ana@example.org"}, "Hi"}, EmlLaunch{fs::canonical(eml)}};
  EXPECT_EQ(inbox.received[0], expected);
}

}  // namespace
}  // namespace kelv::app::startup
