// HTTPS for the update tests: a certificate authority made for the test,
// a server certificate for 127.0.0.1 (and a host name, when given) signed
// by it, and a TLS front (Python) that hands the requests to an
// HttpStandIn.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kelv::test {

class TlsFront {
 public:
  TlsFront(const std::filesystem::path& dir, unsigned short backend_port, const std::string& host_name = {});
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;
  // "https://127.0.0.1:PORT" followed by path.
  std::string url(const std::string& path) const;
  unsigned short port() const { return port_; }
  // The test authority's certificate, for the client's trust anchors.
  const std::filesystem::path& ca_file() const { return ca_; }

 private:
  std::filesystem::path ca_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kelv::test
