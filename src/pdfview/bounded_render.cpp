/*
 * Draws one PDF page in a child process, so that a crash or an endless page costs the child and
 * not the caller. The parent lays out a shared map for the pixels, puts the password in a pipe,
 * starts the renderer and then polls a second pipe, which wakes it on an answer or on the child's
 * end. While waiting it checks the caller's wish to stop and the time budget; an overspent budget
 * gives a blank page marked as cut, not an error. The order of closing pipe ends around the spawn
 * matters, since an end left open in the parent would hide the child's death.
 */
#include "pdfview/bounded_render.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pdfview/page_answer.h"
#include "pdfview/pdf_source.h"
#include "shim/helper_program.h"
#include "shim/spawn_attributes.h"
#include "shim/unique_fd.h"

extern char** environ;

namespace kelv::pdfview {
namespace {

using Clock = std::chrono::steady_clock;

// How often the parent looks at the child's processor time and at
// `give_up` while it waits.
constexpr int kLookMs = 20;

using Fd = shim::UniqueFd;

// The map the renderer writes its answer into: an in-memory file the child
// maps from the descriptor it is given.
class SharedMap {
 public:
  // A failed step leaves at_ null, which ok() reports; page() and pixels() may be used only after
  // ok() is true.
  explicit SharedMap(std::size_t bytes) : bytes_(bytes) {
    fd_ = Fd(::memfd_create("kelvaran-pdf-page", MFD_CLOEXEC));
    if (fd_.get() < 0 || ::ftruncate(fd_.get(), static_cast<off_t>(bytes_)) != 0) return;
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    at_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    // Built before the child exists, so the renderer finds an initialised header and the parent
    // can tell a missing answer from a written one.
    if (at_) new (at_) SharedPage();
  }
  ~SharedMap() {
    if (at_) ::munmap(at_, bytes_);
  }
  SharedMap(const SharedMap&) = delete;
  SharedMap& operator=(const SharedMap&) = delete;
  bool ok() const { return at_ != nullptr; }
  int fd() const { return fd_.get(); }
  SharedPage& page() { return *reinterpret_cast<SharedPage*>(at_); }
  unsigned char* pixels() { return at_ + kPixelsAt; }

 private:
  std::size_t bytes_;
  Fd fd_;
  unsigned char* at_ = nullptr;
};

// A child that exits normally, whatever its code, gets the general text; only death by a signal is
// named.
std::string end_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) return "le moteur PDF s'est arrêté (signal " + std::to_string(WTERMSIG(wait_status)) + ")";
  return "le moteur PDF n'a pas rendu la page";
}

PdfError fault(std::string text) { return PdfError{PdfErrorKind::RendererFault, std::move(text), 0}; }

// A copy of `fd` above the descriptors the child is given, so that placing
// one of them cannot close another before it is placed.
Fd high_copy(int fd) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 64)); }

// Starts the renderer on one page with its descriptors in place and every
// other one closed.
std::expected<pid_t, std::string> spawn_renderer(const std::string& program, std::vector<std::string> args,
                                                 int password_fd, int document_fd, int answer_fd, int done_fd) {
  // The copies start at 64, so this holds only while the target numbers stay below that. They
  // close on exec themselves; dup2 gives the child's numbers without that flag.
  Fd password = high_copy(password_fd), document = high_copy(document_fd), answer = high_copy(answer_fd),
     done = high_copy(done_fd);
  if (password.get() < 0 || document.get() < 0 || answer.get() < 0 || done.get() < 0)
    return std::unexpected(std::string(std::strerror(errno)));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, password.get(), 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, document.get(), kDocumentFd);
  posix_spawn_file_actions_adddup2(&fa, answer.get(), kAnswerFd);
  posix_spawn_file_actions_adddup2(&fa, done.get(), kDoneFd);
  // Actions run in the order they were added, so this must come last: earlier it would close the
  // high copies before they are placed. It also needs kDoneFd to be the highest number handed
  // over.
  posix_spawn_file_actions_addclosefrom_np(&fa, kDoneFd + 1);
  shim::SpawnAttributes attr;
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // Pointers are taken after the program name is inserted, because the insertion moves the
  // strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, attr.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns its error number, so rc is read here and not errno.
  if (rc != 0) return std::unexpected(program + " : " + std::strerror(rc));
  return pid;
}

// to_chars ignores the locale, so a French setting cannot write "1,5" for 1.5, and its shortest
// form reads back as the same float.
std::string render_number(float v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}

}  // namespace

std::string page_renderer_program() {
  static const std::string path = KELV_HELPER_PROGRAM();
  return path;
}

std::expected<RenderedPage, PdfError> render_pdf_page_bounded(const PdfDocument& doc, std::uint64_t page_index,
                                                              float width, float scale, const RenderBudget& budget) {
  // Must precede the page_sizes lookup below, which does not check its index.
  if (page_index >= doc.page_sizes.size() || !doc.document) {
    return std::unexpected(PdfError{PdfErrorKind::PageMissing, {}, page_index});
  }
  if (!doc.source) return std::unexpected(fault("document sans source"));
  const std::string program = page_renderer_program();
  if (program.empty()) return std::unexpected(fault("programme de rendu introuvable"));
  const PagePixels px = page_pixel_size(doc.page_sizes[page_index], width, scale);
  // Four bytes a pixel after the header: 1000 by 1400 needs 5,600,000. The cast comes first so
  // that the product is not formed in 32 bits.
  SharedMap map(kPixelsAt + static_cast<std::size_t>(px.width) * px.height * 4);
  int done_ends[2] = {-1, -1};
  int password_ends[2] = {-1, -1};
  if (!map.ok() || ::pipe2(done_ends, O_CLOEXEC) != 0) return std::unexpected(fault(std::strerror(errno)));
  Fd read_end(done_ends[0]);
  Fd write_end(done_ends[1]);
  if (::pipe2(password_ends, O_CLOEXEC) != 0) return std::unexpected(fault(std::strerror(errno)));
  Fd password_read(password_ends[0]);
  Fd password_write(password_ends[1]);
  // The password is short (it is bounded where it is typed, and by the
  // renderer): the pipe holds it whole before the renderer reads it.
  const std::string& password = doc.source->password();
  // Nothing reads the pipe yet, so a password larger than the pipe would block the write below for
  // good. The limit rules that out before a child is started.
  if (password.size() > kMaxPasswordBytes) return std::unexpected(PdfError{PdfErrorKind::WrongPassword, {}, 0});
  for (std::size_t done = 0; done < password.size();) {
    const ssize_t n = ::write(password_write.get(), password.data() + done, password.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(fault(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  // Closing the only write end lets the reader reach end-of-file after the password, an empty one
  // included.
  password_write.reset();
  auto pid = spawn_renderer(program,
                            {std::to_string(page_index), std::to_string(px.width), std::to_string(px.height),
                             render_number(px.scale_x), render_number(px.scale_y)},
                            password_read.get(), doc.source->fd(), map.fd(), write_end.get());
  if (!pid) return std::unexpected(fault(std::move(pid.error())));
  password_read.reset();
  // The child now has its own copy. If this one stayed open, a dead child would cause no hang-up
  // and the poll would go on until the budget ran out.
  write_end.reset();

  const auto start = Clock::now();
  // Processor time alone misses a child that sleeps or is blocked. Five times as much elapsed time
  // leaves room on a busy machine: a budget of 2 s allows 10 s.
  const auto wall = budget.cpu * 5;
  bool cut = false;
  for (;;) {
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, kLookMs);
    if (ready > 0) break;  // an answer, or the child is gone
    // An interrupted poll falls through to the checks below, so frequent signals cannot put them
    // off.
    if (ready < 0 && errno != EINTR) break;
    if (budget.give_up && budget.give_up()) {
      shim::kill_and_reap(*pid);
      return std::unexpected(fault("abandonné"));
    }
    if (shim::process_cpu_time(*pid) >= budget.cpu || Clock::now() - start >= wall) {
      cut = true;
      break;
    }
  }
  if (cut) {
    // The child is ended before returning, and its half-drawn pixels are not used: the caller gets
    // white at the full page size.
    shim::kill_and_reap(*pid);
    RenderedPage out;
    out.image = QImage(static_cast<int>(px.width), static_cast<int>(px.height), QImage::Format_RGBA8888);
    out.image.fill(Qt::white);
    out.cut = true;
    return out;
  }
  int status = 0;
  // Waiting first means the child is gone before its pixels are copied, and leaves no zombie.
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The answer decides, not the exit status: a child that finished the page and then crashed still
  // counts. The acquire load keeps the size and pixel reads after it, and another size would make
  // the row copy below read wrong rows.
  if (map.page().done.load(std::memory_order_acquire) != 1 || map.page().width != px.width ||
      map.page().height != px.height) {
    return std::unexpected(fault(end_text(status)));
  }
  RenderedPage out;
  out.image = QImage(static_cast<int>(px.width), static_cast<int>(px.height), QImage::Format_RGBA8888);
  if (out.image.isNull()) return std::unexpected(fault("image vide"));
  const std::size_t row = static_cast<std::size_t>(px.width) * 4;
  // The map goes away on return, so the pixels are copied out. Its rows are packed, width 3 giving
  // 12 bytes, while scanLine supplies the image's own row address.
  for (std::uint32_t y = 0; y < px.height; ++y)
    std::memcpy(out.image.scanLine(static_cast<int>(y)), map.pixels() + y * row, row);
  return out;
}

}  // namespace kelv::pdfview
