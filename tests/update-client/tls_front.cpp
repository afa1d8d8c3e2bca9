/*
 * Creates a short-lived certificate chain with the openssl command, then runs a Python child that
 * serves TLS with it. The child reports its listening port through a file, which the constructor
 * waits for before url() can be used. The child lives as long as the object: the destructor stops
 * it and reaps it.
 */
#include "update-client/tls_front.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace kelv::test {

namespace fs = std::filesystem;

TlsFront::TlsFront(const fs::path& dir, unsigned short backend_port, const std::string& host_name)
    : ca_(dir / "ca.pem") {
  fs::create_directories(dir);
  const auto p = [&](const char* name) { return "'" + (dir / name).string() + "'"; };
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Test-CA -keyout " + p("ca.key") + " -out " +
      p("ca.pem") + " >/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " +
      p("srv.key") + " -out " + p("srv.csr") + " >/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1" +
      (host_name.empty() ? std::string() : ",DNS:" + host_name) + "\\n' > " +
      p("ext") + " && openssl x509 -req -in " + p("srv.csr") + " -CA " + p("ca.pem") + " -CAkey " + p("ca.key") +
      " -CAcreateserial -days 2 -extfile " + p("ext") + " -out " + p("srv.pem") + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(make.c_str()), 0);
  const std::string script = (fs::path(KELV_TLS_FRONT_SCRIPT)).string();
  const std::string port_file = (dir / "port").string();
  std::vector<std::string> args{"python3", script, (dir / "srv.pem").string(), (dir / "srv.key").string(),
                                std::to_string(backend_port), port_file};
  // The pointers refer to the strings in args, which must stay unchanged until the spawn. The list
  // ends with a null pointer, as posix_spawnp requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(::posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ), 0);
  // Waits at most 200 times 25 ms, about 5 seconds.
  for (int i = 0; i < 200 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream(port_file) >> port_;
  EXPECT_NE(port_, 0);
}

TlsFront::~TlsFront() {
  // Our own child, not yet reaped: its pid cannot have been reused.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string TlsFront::url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

}  // namespace kelv::test
