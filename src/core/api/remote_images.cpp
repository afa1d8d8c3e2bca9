/*
 * Loads a message's remote images with a few workers that share one queue. load_remote_images
 * picks the route, proxy or direct, once for the whole call, fills the queue and starts the
 * workers. Each worker takes a URL, tries the cache, fetches on a miss, has an SVG drawn, stores
 * what it fetched and appends an outcome. Once the workers are joined, the outcomes are folded
 * into one result. The queue's mutex covers its position and outcomes, while the other shared
 * state is const to the workers.
 */
#include "core/api/remote_images.h"

#include <mutex>
#include <unordered_set>

#include "core/api/api_credentials.h"
#include "core/api/api_failure.h"
#include "core/api/token_week.h"
#include "core/collections/service_collectors.h"
#include "base/text/base64.h"
#include "base/text/form_encoding.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/values.h"
#include "core/raster/svg.h"
#include "core/records/service.h"
#include "core/storage/features/images.h"
#include "net/blocking.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::api {

namespace text = kelv::base::text;

namespace {

// How one URL ended. The url and data_url are filled for the two Loaded kinds, code for
// ProxyError; a default-built outcome is a plain failure.
struct ImageFetchOutcome {
  enum class Kind : std::uint8_t { Loaded, LoadedTracker, QuotaReached, ProxyError, Failed } kind = Kind::Failed;
  std::string url;
  std::string data_url;
  std::string code;
};

// An image between fetch and display. Only an answer from the proxy can set tracker; cached and
// direct images carry false.
struct Image {
  std::string mime;
  std::string bytes;
  bool tracker = false;
};

ImageFetchOutcome failed() { return ImageFetchOutcome{}; }
ImageFetchOutcome proxy_error(std::string code) { return ImageFetchOutcome{ImageFetchOutcome::Kind::ProxyError, {}, {}, std::move(code)}; }

bool visible_ascii_or_tab(std::string_view v) {
  for (unsigned char c : v) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

// Settles the MIME type that goes into the data URL. A missing type, "text/html" or one with
// control characters becomes "image/png"; so does "Image/GIF", as the prefix is matched by case. A
// type with parameters, such as "image/gif; x=1", is kept whole.
std::string image_mime_or_png(std::string_view v) {
  if (v.size() >= 6 && v.starts_with("image/") && visible_ascii_or_tab(v)) return std::string(v);
  return "image/png";
}


// What the workers have in common for one call. An empty proxy means that images are fetched
// directly through the guarded client.
struct Shared {
  std::shared_ptr<storage::CacheDb> db;
  net::FetchClient guarded;
  std::optional<ApiConfig> proxy;
};

Image read_proxy_image(const net::HttpResponse& r) {
  Image img;
  // The header's presence alone marks a tracker; its value is not read.
  img.tracker = r.header(kTrackerHeader) != nullptr;
  const std::string* ct = r.header("Content-Type");
  img.mime = image_mime_or_png(ct ? *ct : "");
  img.bytes = r.body;
  return img;
}

// The proxy part of one image: the image, or the outcome that ends it.
asio::awaitable<std::variant<Image, ImageFetchOutcome>> through_proxy(const Shared& s, const ApiConfig& config,
                                                                      const std::string& cleaned) {
  // Computed once, so that a token put back goes under the week it was taken from, even if a new
  // week begins during the request.
  const auto week = token_week_start(shim::clock().wall_now());
  std::optional<std::string> token;
  // When no token can be taken, the block below is skipped and the request goes straight to the
  // bearer credential.
  if (auto t = storage::image_token_take(*s.db, week); t) token = std::move(*t);
  const net::HttpClient client = build_image_api_client();
  net::HttpRequest req;
  req.url = config.api_base_url + "/v1/img?u=" + text::form_urlencode(cleaned);
  // Returns an unused token to the store. A failure to store it is ignored: it costs the token,
  // not the image.
  auto put_back = [&] {
    if (token) (void)storage::image_token_store(*s.db, week, {*token});
  };
  // Sorts a refusal into an outcome. Quota needs no code, an unavailable service passes its code
  // on to the result, and anything else counts as one failed image.
  auto classify = [](const net::HttpResponse& r) -> ImageFetchOutcome {
    const std::string code = records::api_error_code(static_cast<int>(r.status), r.body);
    const auto verdict = classify_proxy_error(static_cast<int>(r.status), code);
    if (verdict == "quota") return ImageFetchOutcome{ImageFetchOutcome::Kind::QuotaReached, {}, {}, {}};
    if (verdict == "unavailable") return proxy_error(code);
    return failed();
  };
  if (token) {
    req.headers = {{"Authorization", "PrivateToken token=" + *token}};
    auto answer = co_await client.send(req);
    // Without an answer the token is kept for a later image, and the bearer credential is not
    // tried.
    if (!answer) {
      put_back();
      co_return proxy_error("unreachable");
    }
    if (answer->status >= 200 && answer->status <= 299) {
      Image img = read_proxy_image(*answer);
      if (img.tracker) put_back();  // a tracker does not use up the token
      co_return img;
    }
    const std::string code = records::api_error_code(static_cast<int>(answer->status), answer->body);
    // Only these pairs of status and code blame the token itself. A 401 with "token_spent" leads
    // to the second request below; a 401 with another code puts the token back and ends the image.
    const bool token_refused = (answer->status == 401 && (code == "token_spent" || code == "invalid_token" ||
                                                         code == "token_expired")) ||
                               (answer->status == 503 && code == "tokens_unavailable");
    if (!token_refused) {
      put_back();
      co_return classify(*answer);
    }
    // The token is dropped; the request goes again with the credential.
  }
  auto bearer = bearer_for(config);
  if (!bearer) co_return proxy_error("unreachable");
  // Assigning the whole list drops the token header, so the second request carries the bearer
  // credential alone.
  req.headers = {{"Authorization", *bearer}};
  auto answer = co_await client.send(req);
  if (!answer) co_return proxy_error("unreachable");
  if (answer->status >= 200 && answer->status <= 299) co_return read_proxy_image(*answer);
  co_return classify(*answer);
}

// The image to store and show (MIME type, bytes): an SVG drawn on the
// blocking pool, any other image as it is, without leaving the task; none
// when the SVG cannot be drawn.
asio::awaitable<std::optional<std::pair<std::string, std::string>>> prepare_image(std::string mime,
                                                                                   std::string bytes) {
  if (!raster::looks_like_svg(mime, bytes)) co_return std::pair{std::move(mime), std::move(bytes)};
  // The job owns its type and bytes by move, so it does not depend on this coroutine's frame while
  // it runs on another thread.
  std::function<std::optional<std::pair<std::string, std::string>>()> raster =
      [m = std::move(mime), b = std::move(bytes)] { return raster::svg_rasterize_if_svg(m, b); };
  auto done = co_await net::run_blocking_abortable(std::move(raster), nullptr);
  // Two separate checks: the blocking run may give no result, or it may finish without having
  // drawn a bitmap.
  if (!done || !*done) co_return std::nullopt;
  co_return std::move(**done);
}

asio::awaitable<ImageFetchOutcome> fetch_remote_image(std::shared_ptr<const Shared> s, std::string url) {
  // The cache key is the URL as the message wrote it, before entities are unescaped. The outcome
  // carries that same form, so the caller can match it to the message; the cleaned form serves the
  // request alone.
  const std::string hash = text::sha256_hex(url);
  std::optional<Image> image;
  bool from_cache = false;
  if (auto hit = storage::image_cache_get(*s->db, hash)) {
    image = Image{std::move(hit->mime), std::move(hit->bytes), false};
    from_cache = true;
  }
  if (!image) {
    const std::string cleaned = unescape_ampersand_entities(url);
    if (const auto& proxy = s->proxy; !proxy) {
      auto fetched = co_await s->guarded.fetch(cleaned);
      if (!fetched) {
        // Refusals by the fetch rules are logged with their reason; other errors, such as a lost
        // connection, just count as failed.
        const auto k = fetched.error().kind;
        if (k == net::FetchErrorKind::SchemeNotAllowed || k == net::FetchErrorKind::PortNotAllowed ||
            k == net::FetchErrorKind::AddressRefused) {
          log::get("api")->info("image distante refusée : {}", fetched.error().text());
        }
        co_return failed();
      }
      image = Image{image_mime_or_png(fetched->content_type.value_or("")), std::move(fetched->body), false};
    } else {
      auto r = co_await through_proxy(*s, *proxy, cleaned);
      // An outcome from the proxy ends this image. There is no fallback to a direct fetch, which
      // would show the user's address to the sender's server.
      if (auto* o = std::get_if<ImageFetchOutcome>(&r)) co_return std::move(*o);
      image = std::move(std::get<Image>(r));
    }
  }
  // Cached images pass here too. Those stored below have already been prepared, so a bitmap comes
  // through unchanged.
  auto prepared = co_await prepare_image(std::move(image->mime), std::move(image->bytes));
  if (!prepared) co_return failed();
  image->mime = std::move(prepared->first);
  image->bytes = std::move(prepared->second);
  // Storing after preparation means the cache receives the drawn bitmap, not the SVG source. A
  // cache hit is not written again.
  if (!from_cache) {
    (void)storage::image_cache_put(*s->db, hash, url, image->mime, image->bytes, shim::clock().unix_millis());
  }
  ImageFetchOutcome o;
  o.kind = image->tracker ? ImageFetchOutcome::Kind::LoadedTracker : ImageFetchOutcome::Kind::Loaded;
  o.url = url;
  o.data_url = data_url(image->mime, image->bytes);
  co_return o;
}

// Work and results of one call. The list of URLs is complete before the first worker starts; after
// that, next and outcomes change only under the mutex.
struct Queue {
  std::mutex mutex;
  std::vector<std::string> urls;
  std::size_t next = 0;
  std::vector<ImageFetchOutcome> outcomes;
};

// Takes URLs until none are left. Both pointers are passed by value so that the coroutine's frame
// keeps the shared state alive across suspensions.
asio::awaitable<void> worker(std::shared_ptr<const Shared> s, std::shared_ptr<Queue> q) {
  for (;;) {
    std::string url;
    {
      // The inner block releases the lock before the co_await below. Held across a suspension, it
      // would stall the other workers and might be unlocked on a different thread.
      std::lock_guard lock(q->mutex);
      if (q->next >= q->urls.size()) co_return;
      // With five URLs and four workers, the first to finish takes index 4; next is then 5, and
      // the others return on their next turn.
      url = q->urls[q->next++];
    }
    ImageFetchOutcome o = co_await fetch_remote_image(s, url);
    std::lock_guard lock(q->mutex);
    q->outcomes.push_back(std::move(o));
  }
}

}  // namespace

net::FetchConfig remote_image_fetch_config() {
  net::FetchConfig c;
  c.user_agent = "Kelv-Mails";
  return c;
}

std::string unescape_ampersand_entities(std::string_view url) {
  // One pass per form, in this order, so that an ampersand escaped twice
  // ("&#38;" whose "&" was written again as "&amp;") also comes back.
  std::string out(url);
  // Replaced text goes to a new string and is not scanned again for the same form: "a&amp;amp;b"
  // becomes "a&amp;b", not "a&b".
  for (std::string_view form : {"&amp;", "&#38;", "&#x26;"}) {
    std::string next;
    next.reserve(out.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = out.find(form, at)) != std::string::npos; at = hit + form.size()) {
      next.append(out, at, hit - at);
      next += '&';
    }
    next.append(out, at);
    out = std::move(next);
  }
  return out;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  return "data:" + std::string(mime) + ";base64," + text::base64_encode(bytes);
}

Result<net::FetchClient> image_fetch_client(net::FetchConfig config) {
  auto client = net::FetchClient::create(std::move(config));
  if (!client) {
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Api_http_client, client.error().text())));
  }
  return std::move(*client);
}

std::string_view classify_proxy_error(int status, std::string_view code) {
  switch (classify_api_failure(status, code).kind) {
    case ApiFailureClass::Kind::QuotaExceeded: return "quota";
    case ApiFailureClass::Kind::ServiceFailure: return "unavailable";
    case ApiFailureClass::Kind::OtherFailure: break;
  }
  return "failed";
}

asio::awaitable<Result<RemoteImagesResult>> load_remote_images(std::shared_ptr<storage::CacheDb> db,
                                                               RemoteImagesRequest request,
                                                               net::FetchConfig fetch_config) {
  std::optional<ApiConfig> proxy;
  // A lookup without a value counts as a Google account, which leaves the proxy empty and the
  // fetches direct.
  if (!account_uses_google(*db, request.account_id).value_or(true)) {
    auto creds = load_api_credentials(*db);
    if (!creds) co_return fail(creds.error());
    // The credentials become the proxy setting only if they yield a bearer and the caller did not
    // ask for direct fetches.
    if (!request.direct && bearer_for(*creds)) proxy = std::move(*creds);
  }
  auto guarded = image_fetch_client(std::move(fetch_config));
  if (!guarded) co_return fail(std::move(guarded.error()));
  auto shared = std::make_shared<Shared>(Shared{db, std::move(*guarded), std::move(proxy)});

  auto queue = std::make_shared<Queue>();
  std::unordered_set<std::string> seen;
  queue->urls = collections::fetchable_image_urls(request.urls, seen);

  std::vector<shim::JoinHandle<void>> workers;
  // Two URLs start two workers, ten start four, and an empty list starts none.
  const std::size_t n = std::min(kMaxImagesInFlight, queue->urls.size());
  std::shared_ptr<const Shared> frozen = shared;
  for (std::size_t i = 0; i < n; ++i) {
    workers.push_back(shim::spawn([frozen, queue]() { return worker(frozen, queue); }));
  }
  // All workers must be done before the outcomes are read, since the loop below takes no lock.
  for (auto& w : workers) (void)co_await w.join();

  RemoteImagesResult result;
  result.direct = !shared->proxy;
  for (auto& o : queue->outcomes) {
    switch (o.kind) {
      // A tracker is counted and then shown like any other image.
      case ImageFetchOutcome::Kind::LoadedTracker: ++result.trackers; [[fallthrough]];
      case ImageFetchOutcome::Kind::Loaded: result.images.push_back({std::move(o.url), std::move(o.data_url)}); break;
      case ImageFetchOutcome::Kind::QuotaReached: result.quotaReached = true; break;
      // Several proxy errors leave a single code, that of the last one recorded.
      case ImageFetchOutcome::Kind::ProxyError: result.error = std::move(o.code); break;
      case ImageFetchOutcome::Kind::Failed: ++result.failed; break;
    }
  }
  // Depends on the chosen route alone, so it also runs when every image came from the cache.
  if (shared->proxy) spawn_token_refresh_once(db, 60, 600);
  // The store's prune keeps everything for a limit of 0; a budget of 0
  // means no cache at all.
  if (request.cache_budget_mib == 0) {
    (void)storage::image_cache_clear(*db);
  } else {
    (void)storage::image_cache_prune(*db, static_cast<std::int64_t>(request.cache_budget_mib * 1048576));
  }
  co_return result;
}

}  // namespace kelv::core::api
