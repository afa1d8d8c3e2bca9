/*
 * Copies a document's bytes into an anonymous memory file, seals it against change and wraps it
 * with the password in a shared object whose destructor wipes that password.
 */
#include "pdfview/pdf_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelv::pdfview {

std::expected<std::shared_ptr<const PdfSource>, std::string> PdfSource::create(std::span<const std::uint8_t> bytes,
                                                                               std::string password) {
  const int fd = ::memfd_create("kelvaran-pdf", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    ::explicit_bzero(password.data(), password.size());
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // Built before the first write, so that each failure return below drops the descriptor's owner
  // and wipes the password through the destructor.
  std::shared_ptr<const PdfSource> out(new PdfSource(fd, std::move(password)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(std::string(n < 0 ? std::strerror(errno) : "écriture nulle"));
    done += static_cast<std::size_t>(n);
  }
  // The seals come last, since F_SEAL_WRITE would refuse the writes above.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  return out;
}

PdfSource::~PdfSource() {
  ::explicit_bzero(password_.data(), password_.size());
}

}  // namespace kelv::pdfview
