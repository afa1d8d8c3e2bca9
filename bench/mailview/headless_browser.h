// A warm headless Chromium driven over its DevTools pipe (file descriptors
// 3 and 4, JSON messages ended by a NUL byte): one browser and one page kept
// for the whole run, so that each timing is a page load and a screenshot,
// not a browser start. Used by the bench only, to set the mail view's
// figures beside a browser engine's on the same files.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kelv::bench {

class HeadlessBrowser {
 public:
  // Starts `chromium`; nothing when it cannot be started.
  static std::optional<HeadlessBrowser> start(int width, int height);
  HeadlessBrowser(HeadlessBrowser&&) noexcept;
  HeadlessBrowser& operator=(HeadlessBrowser&&) = delete;
  ~HeadlessBrowser();

  // Loads the file and takes a screenshot of the viewport; the time in
  // milliseconds from the navigation to the screenshot's pixels, or -1.
  double load_to_pixels_ms(const std::string& path);

  // One load of the file, its times apart: from the navigation to the first
  // frame the page painted (its load event and its first contentful paint,
  // whichever comes later), and the screenshot taken after it. -1 when the
  // browser did not answer.
  struct LoadTimes {
    double first_frame_ms = -1;
    double screenshot_ms = -1;
  };
  LoadTimes load_times(const std::string& path);

  // The browser's version text ("Chrome/…"), empty when it did not say.
  std::string version();

 private:
  HeadlessBrowser() = default;
  bool send(const std::string& method, nlohmann::json params, bool session);
  std::optional<nlohmann::json> wait_for(int id);
  std::optional<nlohmann::json> wait_event(const std::string& method);
  std::optional<nlohmann::json> read_message();

  int pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string session_;
  std::string buffer_;
};

}  // namespace kelv::bench
