// The clipboard on a real X server: a private Xvfb is started for the
// test, the text is set through Qt and read back with xclip.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

#include "app/clipboard/clipboard.h"
#include "mailview/render/pipeline.h"
#include "../../mailview/render/render_helpers.h"

namespace kelv::app::clipboard {
namespace {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Xvfb servers started side by side can pick the same display and the
    // loser ends at once: start again until one stays up.
    std::string display;
    for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) display = start_server();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "clipboard_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  // One Xvfb on the first free display: its name, or empty when it ended.
  std::string start_server() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    std::string number(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!number.empty() && number.back() == '\n') number.pop_back();
    // Up once its socket is there and the server still runs.
    const std::string socket = "/tmp/.X11-unix/X" + number;
    for (int i = 0; !number.empty() && i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      if (access(socket.c_str(), F_OK) == 0) {
        // The socket can be another server's when ours lost the display:
        // ours must still run a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) return ":" + number;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return {};
  }

  void TearDown() override {
    app_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kX = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Runs xclip while this thread's event loop serves the selection.
std::string read_clipboard() {
  QProcess xclip;
  xclip.start("xclip", {"-o", "-selection", "clipboard"});
  QElapsedTimer t;
  t.start();
  while (xclip.state() != QProcess::NotRunning && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    xclip.waitForFinished(10);
  }
  return xclip.readAllStandardOutput().toStdString();
}

TEST(Clipboard, SelectionOfTwoParagraphsReadBackWithXclip) {
  auto mail = mailview::render::test::build(
      "<body style='margin:0'><p style='margin:0 0 20px 0'>Première ligne, été</p><p style='margin:0'>Deuxième</p>"
      "<p>non choisi</p></body>");
  using mailview::render::PointerKind;
  mailview::render::dispatch_pointer_event(*mail, PointerKind::Press, true, false, 0, 4);
  mailview::render::dispatch_pointer_event(*mail, PointerKind::Release, false, false, 300, 45);
  const auto text = mailview::render::selected_text(*mail);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Première ligne, été\nDeuxième");

  mailview::render::test::LogCapture log("kelvaran_mailview");
  copy_to_clipboard(*text);
  EXPECT_EQ(read_clipboard(), *text);
  copy_to_clipboard("é");
  EXPECT_EQ(read_clipboard(), "é");
  copy_to_clipboard("");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "info copié : 28 caractère(s)");
  EXPECT_EQ(lines[1], "info copié : 1 caractère(s)");
  EXPECT_EQ(lines[2], "info copié : 0 caractère(s)");
}

TEST(Clipboard, OtherThreadsCannotOpenIt) {
  mailview::render::test::LogCapture log("kelvaran_mailview");
  std::thread([] {
    copy_to_clipboard("a");
    copy_to_clipboard("b");  // tries again, fails again
  }).join();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning presse-papiers : appel hors du fil de l'interface",
                                                   "warning presse-papiers : appel hors du fil de l'interface"}));
}

TEST(Clipboard, ScalarCount) {
  EXPECT_EQ(scalar_count(""), 0u);
  EXPECT_EQ(scalar_count("aé€😀"), 4u);
}

}  // namespace
}  // namespace kelv::app::clipboard
