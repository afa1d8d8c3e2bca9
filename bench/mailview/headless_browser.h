// A warm headless Chromium driven over its DevTools pipe (file descriptors
// 3 and 4, JSON messages ended by a NUL byte): one browser and one page kept
// for the whole run, so that each timing is a page load and a screenshot,
// not a browser start. Used by the bench, to set the mail view's figures
// beside a browser engine's on the same files, and by the differential
// test of the mail view's pictures.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kelv::bench {

class HeadlessBrowser {
 public:
  // Starts `chromium` with its profile in `profile` (a folder of its own
  // for each program that may run beside another); nothing when it cannot
  // be started.
  static std::optional<HeadlessBrowser> start(int width, int height,
                                              const std::string& profile = "/tmp/kelv-bench-chromium");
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

  // Text in the families the page does not name ("standard" and "fixed")
  // and their sizes in pixels: the mail view's defaults, for pictures drawn
  // with the same fonts.
  bool set_default_fonts(const std::string& standard, const std::string& fixed, int size, int fixed_size);

  // Loads the file and takes a PNG of its first `height` pixels at most (or
  // of the whole page when it is shorter, but not less than the window);
  // the PNG's bytes, empty when the browser did not answer.
  std::string screenshot_png(const std::string& path, int height);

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
  int width_ = 0;
  std::string session_;
  std::string buffer_;
};

}  // namespace kelv::bench
