// A Python process kept for a whole benchmark and driven line by line:
// requests on its standard input, one answer line each on its standard
// output, so that the peer's figures are those of the work in process and
// not of a new interpreter per request. "quit" ends it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bench_checks.h"

namespace kelv::bench {

class PythonPeer {
 public:
  // Starts /usr/bin/python3 `script` `args...`; `name` names the peer in
  // the messages of a benchmark it stops.
  PythonPeer(std::string name, const std::string& script, const std::vector<std::string>& args)
      : name_(std::move(name)) {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) die(name_, "pipe");
    std::vector<std::string> argv_text{"python3", script};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) die(name_, "fork");
    if (pid_ == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      execv("/usr/bin/python3", argv.data());
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    in_ = fdopen(to[1], "w");
    out_ = fdopen(from[0], "r");
  }
  ~PythonPeer() {
    std::fputs("quit\n", in_);
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  // Sends `request` (a line without its end) and returns the answer line.
  std::string ask(const std::string& request) {
    std::fputs((request + "\n").c_str(), in_);
    std::fflush(in_);
    return line();
  }
  // The next line the peer writes; a peer that ended stops the benchmark.
  std::string line() {
    std::string out;
    for (int c; (c = std::fgetc(out_)) != EOF && c != '\n';) out += static_cast<char>(c);
    if (out.empty()) die(name_, "its process ended");
    return out;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace kelv::bench
