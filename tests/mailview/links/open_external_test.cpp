/*
 * Tests which links may leave the program and how they reach the desktop's opener.
 * external_link_target returns the address to open, or nothing for a refused link;
 * open_link_externally is then run against a script named xdg-open that writes down its arguments.
 * The opener works on its own time, so the test polls the script's record.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "mailview/links/open_external.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::mailview::links {
namespace {

TEST(ExternalLinks, WhatPasses) {
  struct Case {
    std::string url;
    std::optional<std::string> target;
  };
  // Accepted web links come back normalised: the host in lower case, "/" for an empty path, the
  // default port dropped. Blanks and control characters cause a refusal; they are not escaped into
  // something that could be opened.
  const Case cases[] = {
      {"https://example.org/a?b=1#c", "https://example.org/a?b=1#c"},
      {"http://EXAMPLE.org", "http://example.org/"},
      {"https://example.org:443/x", "https://example.org/x"},
      {"mailto:alice@example.org?subject=Bonjour", "mailto:alice@example.org?subject=Bonjour"},
      {"HTTPS://example.org/", std::nullopt},  // scheme in capitals
      {"MAILTO:a@b.c", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://example.org/", std::nullopt},
      {"https://", std::nullopt},  // nothing to open
      {"https://example.org/a b", std::nullopt},
      {"https://example.org/\na", std::nullopt},
      {"https://example.org/\x7f", std::nullopt},
      {"https://exa\tmple.org/", std::nullopt},
      {"https://example.org/\xc2\xa0x", std::nullopt},  // no-break space
      {"https://example.org/\xc2\x85", std::nullopt},   // C1 control
      {"mailto:", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(external_link_target(c.url), c.target) << c.url;
}

// A stand-in `xdg-open` first on PATH records its arguments, one a line.
TEST(ExternalLinks, HandsTheLinkToXdgOpenAsOneArgument) {
  test::TempDir dir;
  const auto script = dir / "xdg-open";
  const auto record = dir / "args";
  {
    std::ofstream s(script);
    // Writing one line for each argument makes a split link visible as an extra line. Appending
    // keeps the results of earlier calls.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n";
  }
  // Without the execute permission the search along PATH would pass the script over.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  test::EnvGuard env;
  // The directory goes first so that this script is found before an installed xdg-open.
  env.set("PATH", dir.path().string() + ":" + std::getenv("PATH"));

  auto read_record = [&] {
    std::ifstream in(record);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  auto wait_for = [&](std::size_t lines) {
    // Up to 200 tries 20 ms apart, so about four seconds before the last reading is returned as it
    // is.
    for (int i = 0; i < 200; ++i) {
      const std::string r = read_record();
      if (static_cast<std::size_t>(std::count(r.begin(), r.end(), '\n')) >= lines) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read_record();
  };
  // The ";", "&" and "$(id)" would act as commands if a shell read the link; they have to arrive
  // unchanged.
  open_link_externally("https://example.org/x?q=a;b&c=$(id)");
  EXPECT_EQ(wait_for(1), "https://example.org/x?q=a;b&c=$(id)\n");
  open_link_externally("javascript:alert(1)");
  open_link_externally("https://example.org/a b");
  open_link_externally("mailto:bob@example.org");
  // The refused links were opened before the mail link, and the exact comparison leaves no room
  // for a line from them.
  EXPECT_EQ(wait_for(2), "https://example.org/x?q=a;b&c=$(id)\nmailto:bob@example.org\n");
}

}  // namespace
}  // namespace kelv::mailview::links
