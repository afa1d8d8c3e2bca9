// Web-session figures: sealing and opening 1 KiB frames on one core (beside
// `openssl speed -evp aes-256-gcm` on the same machine), the host's side of
// a handshake, and a 10 MiB attachment carried in 64 KiB chunks from the
// host to a browser through the relay stand-in on loopback. Prints one
// "name value unit" line per figure, with its goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bridge/host.h"
#include "bridge/session_crypto.h"
#include "bridge/test_browser.h"
#include "core/crypto/base64.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/relay_stand_in.h"

namespace bridge = kelv::bridge;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Both ends of the transfer use this step: run_call cuts slices of this size and the browser loop
// advances its offset by it. If the two differed, the ranges would overlap or leave gaps. At 65536
// bytes, 10 MiB takes exactly 160 requests.
constexpr std::size_t kChunk = 65536;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void frames() {
  // The two states are built from the same key and tag, and the frames are opened in the order in
  // which they were sealed, so that receive follows send step by step.
  bridge::Key32 key{};
  key[0] = 1;
  bridge::BridgeCipherState send(key, bridge::kHostToWebTag), receive(key, bridge::kHostToWebTag);
  const Json message{{"id", 1}, {"r", std::string(1000, 'x')}, {"t", "result"}};
  constexpr int kN = 200000;
  // The sealed frames are kept so that opening can be timed on its own afterwards. Reserving the
  // outer vector keeps its regrowth out of the sealing time.
  std::vector<std::vector<std::uint8_t>> sealed;
  sealed.reserve(kN);
  auto t = Clock::now();
  for (int i = 0; i < kN; ++i) sealed.push_back(bridge::seal_bridge_message(send, message));
  const double seal_rate = kN / seconds_since(t);
  t = Clock::now();
  std::size_t opened = 0;
  // Adds 1 for a frame that opens and 0 for one that does not. The loop does not stop at a
  // failure, so the opened count printed beside the rate must equal kN for the rate to mean
  // anything.
  for (const auto& f : sealed) opened += bridge::open_bridge_message(receive, f).has_value();
  const double open_rate = kN / seconds_since(t);
  std::printf("bridge_seal_1k %.0f frames/s (goal >= 200000)\n", seal_rate);
  std::printf("bridge_open_1k %.0f frames/s (goal >= 200000, %zu opened)\n", open_rate, opened);
  // The shell drops what openssl writes to stderr, and tail keeps the last line, the one with the
  // result. Without an openssl command there is nothing to read and no such line is printed; the
  // other figures are unaffected.
  if (FILE* p = ::popen("openssl speed -evp aes-256-gcm -bytes 1024 -seconds 1 2>/dev/null | tail -1", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) std::printf("openssl_speed %s", line);
    ::pclose(p);
  }
}

void handshake() {
  kelv::test::TestBrowser browser;
  std::vector<double> us;
  for (int i = 0; i < 200; ++i) {
    auto t = Clock::now();
    auto h = bridge::bridge_handshake(browser.hello());
    // Recorded before the result is checked, so a failed handshake also leaves a sample, and us
    // has 200 entries whatever happens.
    us.push_back(seconds_since(t) * 1e6);
    if (!h) std::printf("handshake failed: %s\n", h.error().c_str());
  }
  std::sort(us.begin(), us.end());
  std::printf("bridge_handshake %.0f us median (goal <= 1000)\n", us[us.size() / 2]);
}

void attachment_through_relay() {
  constexpr std::size_t kSize = 10 * 1024 * 1024;
  auto content = std::make_shared<std::vector<std::uint8_t>>(kSize);
  // Since 131 is odd, the low byte runs through all 256 values before it repeats: 0, 131, then 262
  // - 256 = 6, and so on.
  for (std::size_t i = 0; i < kSize; ++i) (*content)[i] = static_cast<std::uint8_t>(i * 131);

  kelv::test::RelayStandIn relay;
  kelv::core::api::DirectoryConfig config;
  config.api_base_url = relay.base_url();
  config.session_token = "bench";
  const std::string channel = "BenchBenchBenchBenchBe";
  auto joined = kelv::shim::block_on([&]() { return bridge::join_bridge_channel(config, channel); });
  // Two layers can fail: the outer result belongs to block_on, the inner one to the join itself.
  if (!joined || !*joined) {
    std::printf("bridge_attachment_10m join failed\n");
    return;
  }
  auto status = kelv::core::records::BridgeStatusCell::create();
  auto [sender, receiver] = bridge::make_host_command_channel();
  bridge::HostServices services;
  // The executor's chunk shape, served from memory: what is measured is the
  // channel (sealing, relay, opening), not the mail server.
  services.run_call = [content](std::string, Json params, bool) -> boost::asio::awaitable<bridge::BridgeCallResult> {
    // A request without an offset starts at 0. The last request has offset 159 * 65536 = 10420224,
    // so end is 10485760, the full size, and done becomes true in that same reply.
    const std::size_t offset = params.value("offset", std::size_t{0});
    const std::size_t end = std::min(content->size(), offset + kChunk);
    const std::span<const std::uint8_t> chunk(content->data() + offset, end - offset);
    co_return Json{{"data", kelv::base::text::base64_encode(chunk)},
                   {"done", offset + kChunk >= content->size()},
                   {"offset", offset},
                   {"size", content->size()}};
  };
  auto app = kelv::shim::AppHandle::create(std::make_shared<kelv::test::EventRecorder>());
  // The receiver goes to the host task while the sender stays here, which is how this function
  // later accepts and ends the session.
  bridge::HostTaskArgs args{app,      status,  std::move(receiver), (*joined)->socket, config, channel,
                            (*joined)->resume_secret, std::nullopt, std::move(services)};
  bridge::run_bridge_host_task(std::move(args));

  kelv::test::TestBrowser browser;
  relay.web_send(channel, browser.hello_frame());
  auto reply = relay.web_receive(channel);
  if (!reply || !browser.finish(*reply)) {
    std::printf("bridge_attachment_10m handshake failed\n");
    return;
  }
  // Accepting comes after the browser has finished the handshake. The frame that follows is taken
  // off the channel here; left there, it would be read as the reply to the first attachment call
  // and shift the later ones by one.
  sender.send(bridge::HostCommand::accept(true));
  (void)browser.open(*relay.web_receive(channel));

  auto t = Clock::now();
  std::size_t received = 0;
  // One request is outstanding at a time, so the figure includes 160 round trips through the
  // relay. A timeout or a frame that does not open ends the loop early, which shows as a byte
  // count below 10485760.
  for (std::size_t offset = 0, id = 0;; offset += kChunk, ++id) {
    relay.web_send(channel, browser.call(id, "attachment", {{"offset", offset}}));
    auto f = relay.web_receive(channel, std::chrono::seconds(10));
    if (!f) break;
    auto m = browser.open(*f);
    if (!m) break;
    auto bytes = kelv::base::text::base64_decode((*m)["r"]["data"].get<std::string>());
    received += bytes ? bytes->size() : 0;
    if ((*m)["r"]["done"] == true) break;
  }
  const double s = seconds_since(t);
  sender.send(bridge::HostCommand::end("revoked"));
  std::printf("bridge_attachment_10m %.3f s for %zu bytes (goal <= 3)\n", s, received);
  // Waits up to 5 s (500 sleeps of 10 ms) for the host task to report its end, because the relay
  // and the other locals it works with are destroyed when this function returns.
  for (int i = 0; i < 500 && status->snapshot().state != "ended"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main() {
  frames();
  handshake();
  attachment_through_relay();
  return 0;
}
