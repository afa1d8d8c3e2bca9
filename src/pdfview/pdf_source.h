// A document's bytes as the page renderer program reads them: a sealed
// in-memory file (no path on disk, and neither side can change it), with
// the password the document was opened with.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "shim/unique_fd.h"

namespace kelv::pdfview {

class PdfSource {
 public:
  // The error's text when the file cannot be made.
  static std::expected<std::shared_ptr<const PdfSource>, std::string> create(std::span<const std::uint8_t> bytes,
                                                                             std::string password);
  ~PdfSource();
  PdfSource(const PdfSource&) = delete;
  PdfSource& operator=(const PdfSource&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& password() const { return password_; }

 private:
  PdfSource(int fd, std::string password) : fd_(fd), password_(std::move(password)) {}
  shim::UniqueFd fd_;
  std::string password_;
};

}  // namespace kelv::pdfview
