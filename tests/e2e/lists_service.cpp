// The lists service of a maker account, on 127.0.0.1, for the end-to-end
// run: the account's mailing lists (given on the command line, in order,
// each "id:name:subscribers"), answered only to the session token given.
// Prints "URL" on its first line once it listens, and serves until its
// standard input closes.
//   e2e_lists_service TOKEN LIST...
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/lists_stand_in.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TOKEN ID:NAME:SUBSCRIBERS...\n", argv[0]);
    return 2;
  }
  kelv::test::ListsStandIn service;
  service.set_token(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string list_text = argv[i];
    const auto first = list_text.find(':');
    const auto last = list_text.rfind(':');
    if (first == std::string::npos || last == first) {
      std::fprintf(stderr, "a list is ID:NAME:SUBSCRIBERS, not \"%s\"\n", argv[i]);
      return 2;
    }
    const std::string id = list_text.substr(0, first);
    service.add_list({{"id", id},
                      {"name", list_text.substr(first + 1, last - first - 1)},
                      {"slug", id},
                      {"counts", {{"active", std::stoi(list_text.substr(last + 1))}, {"pending", 0}, {"bounced", 0}}}});
  }
  std::cout << service.url() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
