// Sixteen threads make the first use of every pattern table of the mail view
// at the same moment. Built with ThreadSanitizer: a table built twice, or
// read while another thread builds it, fails the run.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mailview/digest/digest.h"
#include "mailview/page/marking.h"
#include "mailview/page/remote.h"
#include "mailview/quotes/quote_text.h"
#include "mailview/quotes/recognise.h"

using namespace kelv::mailview;

int main() {
  std::atomic<int> ready{0}, ok{0};
  std::vector<std::thread> threads;
  const std::string digest_text = "Intro\n" + std::string(70, '-') + "\nFrom: a@x\nSubject: s\n\nbody\n" +
                                  std::string(30, '-') + "\nEnd of X Digest\n*****\n";
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < 16) std::this_thread::yield();
      bool good = quotes::match_attribution_line("On Mon, Ann wrote:").matched;
      good = good && quotes::line_marker("________") == quotes::LineMarker::OriginalMessage;
      good = good && page::tracker_services("<img src=\"https://a.list-manage.com/track/open\">").size() == 1;
      good = good && digest::split_digest(digest_text).has_value();
      good = good && page::extract_signature_text("<p>x</p><pre>hi\n-- \nAnn</pre>", 0) == "Ann";
      if (good) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  std::printf("%d of 16 threads saw every table\n", ok.load());
  return ok.load() == 16 ? 0 : 1;
}
