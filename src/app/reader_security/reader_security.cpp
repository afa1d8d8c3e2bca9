#include "app/reader_security/reader_security.h"
#include "app/runtime/ui_guard.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <utility>

#include "app/helpers/folding.h"
#include "app/helpers/small_texts.h"
#include "app/runtime/ui_post.h"
#include "app/common/prefs_edit_queue.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/ui/globals.h"
#include "core/api/api_credentials.h"
#include "app/helpers/error_display.h"
#include "app/ui/qt_text.h"
#include "core/api/link_check.h"
#include "mailview/links/rules_refresh.h"
#include "core/api/remote_images.h"
#include "core/commands/secure/autocrypt_import.h"
#include "core/commands/settings/prefs_commands.h"
#include "core/lists/unsubscribe_command.h"
#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/security/address.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/local_prefs.h"
#include "mailview/page/remote.h"
#include "mailview/page/remote_plan.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::reader_security {

namespace {

constexpr int kCopiedMs = 1500;

// "Copied" goes back to the plain copy button.
void link_copied_reset(ui::LinkDialog& dialog) { dialog.set_link_copied(false); }

std::optional<nlohmann::json> stored_prefs(core::storage::CacheDb& db) {
  auto prefs = core::storage::load_local_prefs(db);
  return prefs ? *prefs : std::nullopt;
}

// Adds the domain to the stored record. A record that cannot be read is
// left alone: writing the domain over an empty object would drop every
// other preference. A Google account keeps the domain on this device only.
// The saved record wakes the settings synchronisation.
core::Result<void> store_trusted_domain(core::storage::CacheDb& db, const std::string& domain, bool google,
                                        const std::function<void()>& request_sync) {
  std::lock_guard lock(common::prefs_edit_lock());
  auto stored = core::commands::settings::load_prefs_command(db);
  if (!stored) return std::unexpected(stored.error());
  auto prefs = add_trusted_domain(stored->value_or(nlohmann::json::object()), domain);
  nlohmann::json local;
  if (google) local = nlohmann::json{{"trustedDomains", nlohmann::json::array({domain})}};
  return core::commands::settings::save_prefs_command(db, prefs, local, request_sync);
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += ", ";
    out += i;
  }
  return out;
}

}  // namespace

// What the settings task hands back for one decision.
struct ReaderSecurity::Loaded {
  RemoteContentSettings settings;
  // The domain of the account's address: its provider's verdicts count.
  std::string account_domain;
  bool account_google_oauth = false;
};

ReaderSecurity::ReaderSecurity(ui::Reader& reader, ui::LinkDialog& dialog, reader::ReaderHandlers& handlers,
                               SecurityEnvironment env)
    : reader_(reader), dialog_(dialog), handlers_(handlers), env_(std::move(env)) {}

ReaderSecurity::~ReaderSecurity() {
  *alive_ = false;
  if (handlers_alive_ && *handlers_alive_ && decorator_key_ != 0) handlers_.remove_row_decorator(decorator_key_);
}

void ReaderSecurity::install() {
  // Every callback acts only on the interface's thread and only while
  // these handlers live (a task still running keeps the flag after they
  // went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  handlers_.set_page_hooks([this](std::size_t index, std::string& html,
                                  const std::string& unblocked) { prepare_remote_content(index, html, unblocked); },
                           [this](std::size_t, const std::string& url, const std::string& text) {
                             // Checked as a link of the reader's account,
                             // also when its message has left the reader.
                             on_link_activated(handlers_.entries().account_id(), text, url);
                           });
  reader_.on_show_remote_images(guarded([this](int index) { show_images(index, false); }));
  reader_.on_load_remote_directly(guarded([this](int index) { show_images(index, true); }));
  reader_.on_trust_remote_domain(guarded([this](int index) { trust_sender_domain(index); }));
  reader_.on_toggle_remote_details(guarded([this](int index) { toggle_details(index); }));
  // The link dialog's buttons act only on the user-interface thread while
  // these handlers exist.
  const auto on_ui = [alive = std::weak_ptr<bool>(alive_)](auto action) {
    return runtime::ui_guarded(alive, [] { return true; }, std::move(action));
  };
  dialog_.on_close_link_dialog(on_ui([this] { close_link_dialog(); }));
  dialog_.on_open_link(on_ui([this] { open_link_from_dialog(false); }));
  dialog_.on_open_original(on_ui([this] { open_link_from_dialog(true); }));
  dialog_.on_copy_link(on_ui([this] { copy_link(); }));
  dialog_.on_reveal_destination(on_ui([this] { check_link_destination(); }));
  reader_.on_show_security_details(guarded([this](int index) { open_security_details(index); }));
  reader_.on_close_security_details(guarded([this] { close_security_details(); }));
  reader_.on_security_key_pressed(guarded([this](int index) { recheck_sender_key(index); }));
  reader_.on_answer_key_change(guarded([this](int index, bool accept) { use_key_note(index, accept); }));
  reader_.on_unsubscribe(guarded([this](int index) { unsubscribe(index); }));
  handlers_alive_ = handlers_.alive();
  decorator_key_ = handlers_.add_row_decorator(
      [this](std::size_t, const reader::ReaderEntry& entry, ui::ReaderEntry& row, int) { decorate_row(entry, row); });
  // The details' texts and the key question are written in the language
  // of the moment: a switch writes them again.
  if (env_.language_global != nullptr)
    QObject::connect(env_.language_global, &ui::Language::languageChanged, &reader_, [this, alive = alive_] {
      if (!*alive) return;
      refresh_security_details();
      if (question_entry_) ask_key_question(*question_entry_);
    });
  // Another message or conversation: its offers are examined afresh, and
  // a key question follows its message or goes with it.
  handlers_.add_opened_hook([this] {
    unsubscribing_.clear();
    if (question_entry_) ask_key_question(*question_entry_);
  });
}

std::optional<std::size_t> ReaderSecurity::index_of(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= handlers_.entries().entries().size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// --- Remote content ---------------------------------------------------------

void ReaderSecurity::prepare_remote_content(std::size_t index, std::string& html, const std::string& unblocked) {
  // A new page (loaded, decrypted, another message): the open details
  // panel follows it once the page is in place.
  if (popup_entry_) runtime::post_to_ui([this, alive = alive_] {
    if (*alive) refresh_security_details();
  });
  auto& e = handlers_.mutable_entries().entry(index);
  auto& r = e.remote;
  // The page with its remote addresses, when it has any.
  const std::string& page = unblocked.empty() ? html : unblocked;
  if (page != r.page_html) {
    // Another page (the first one, or the decrypted one): what was loaded
    // and decided belongs to the old one. The user's choices stay.
    const bool load = r.remote_load_requested;
    const bool direct = r.remote_direct_requested;
    const bool details = r.details_open;
    r = common::RemoteState{};
    r.remote_load_requested = load;
    r.remote_direct_requested = direct;
    r.details_open = details;
    r.page_html = page;
    if (!unblocked.empty()) {
      // What the page would show, and the pixels, are decided on the message
      // as it was written, with the styles its renderer would compute.
      const std::string raw = e.detail && e.detail->bodyHtml ? *e.detail->bodyHtml : page;
      auto plan = mailview::page::plan_remote_content(raw);
      r.urls = std::move(plan.urls);
      r.tracker_count = static_cast<int>(plan.pixels.size());
      r.tracker_services = join(plan.services);
    }
    if (e.detail && e.detail->from) r.sender_domain = address_domain(e.detail->from->addr);
  }
  if (r.loaded_html) {
    html = *r.loaded_html;
    return;
  }
  if (r.urls.empty() && r.tracker_count == 0) {
    r.status = common::kRemoteNone;
    return;
  }
  // A message decrypted without protection against tampering never calls
  // home: its content may have been altered on the way to add addresses
  // that tell the sender that, and when, it was read.
  if (decryption_blocks_remote(e.decrypt_state, e.decrypted_unprotected)) {
    r.status = common::kRemoteNeverLoaded;
    return;
  }
  if (r.urls.empty()) {
    // Only tracking pixels, which are never fetched.
    r.status = common::kRemoteHidden;
    return;
  }
  load_remote_content_settings(index);
}

void ReaderSecurity::load_remote_content_settings(std::size_t index) {
  auto& e = handlers_.mutable_entries().entry(index);
  const std::uint64_t token = ++next_token_;
  e.remote.token = token;
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, entry_id = e.entry_id, token,
                        account = handlers_.entries().account_id()]() -> boost::asio::awaitable<void> {
    Loaded loaded;
    // Never waits for the database: a page painted during start-up keeps
    // its remote content back.
    std::optional<nlohmann::json> prefs;
    std::optional<std::string> cache_size;
    if (auto db = core::state::opened_database_of(handle)) {
      prefs = stored_prefs(*db);
      if (auto v = core::storage::kv_setting_get(*db, kImageCacheSetting); v && *v) cache_size = **v;
      if (auto a = core::storage::account_get(*db, account)) loaded.account_domain = address_domain(a->email);
      loaded.account_google_oauth = core::api::account_uses_google(*db, account).value_or(true);
    }
    loaded.settings = read_remote_settings(prefs, cache_size);
    runtime::post_to_ui([this, alive, entry_id, token, loaded = std::move(loaded)] {
      if (*alive) apply_remote_content_settings(entry_id, token, loaded);
    });
    co_return;
  });
}

void ReaderSecurity::apply_remote_content_settings(std::uint64_t entry_id, std::uint64_t token, const Loaded& loaded) {
  auto found = handlers_.entries().find_by_entry_id(entry_id);
  if (!found) return;
  auto& e = handlers_.mutable_entries().entry(*found);
  auto& r = e.remote;
  if (r.token != token) return;
  r.account_google_oauth = loaded.account_google_oauth;
  r.authenticated =
      e.detail && sender_domain_authenticated(e.detail->meta.auth, r.sender_domain, loaded.account_domain);
  RemoteFacts facts;
  facts.sender_domain = r.sender_domain;
  facts.authenticated = r.authenticated;
  facts.account_google_oauth = loaded.account_google_oauth;
  facts.remote_load_requested = r.remote_load_requested;
  facts.remote_direct_requested = r.remote_direct_requested;
  facts.decrypted = decryption_blocks_remote(e.decrypt_state, e.decrypted_unprotected);
  const auto decision = decide_remote(loaded.settings, facts);
  r.status = decision.status;
  handlers_.refresh_row(*found);
  if (decision.load) start_fetch(*found, decision.direct, loaded.settings.imageCacheMb);
}

void ReaderSecurity::start_fetch(std::size_t index, bool direct, std::int64_t budget_mb) {
  auto& e = handlers_.mutable_entries().entry(index);
  const std::uint64_t token = ++next_token_;
  e.remote.token = token;
  core::api::RemoteImagesRequest request;
  request.account_id = handlers_.entries().account_id();
  request.urls = e.remote.urls;
  request.cache_budget_mib = image_cache_budget_mib(budget_mb);
  request.direct = direct;
  auto config = env_.fetch_config ? env_.fetch_config() : core::api::remote_image_fetch_config();
  // Whether the proxy is used is known once the fetch has run (no key, or a
  // Google account, loads directly): the line that says so follows it.
  log::get("reader")->info("contenu distant : {} adresse(s)", request.urls.size());
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, entry_id = e.entry_id, token,
                        request = std::move(request), config = std::move(config)]() mutable
                       -> boost::asio::awaitable<void> {
    core::Result<core::api::RemoteImagesResult> result =
        std::unexpected(core::CoreError::message("base indisponible"));
    if (auto db = core::state::opened_database_of(handle)) result = co_await core::api::load_remote_images(db, std::move(request), std::move(config));
    runtime::post_to_ui([this, alive, entry_id, token, result = std::move(result)]() mutable {
      if (*alive) apply_remote_fetch(entry_id, token, std::move(result));
    });
  });
}

void ReaderSecurity::apply_remote_fetch(std::uint64_t entry_id, std::uint64_t token,
                                              core::Result<core::api::RemoteImagesResult> result) {
  auto found = handlers_.entries().find_by_entry_id(entry_id);
  if (!found) return;
  auto& r = handlers_.mutable_entries().entry(*found).remote;
  if (r.token != token) return;
  FetchOutcome outcome;
  if (!result) {
    outcome.failed = true;
    r.failure_reason = result.error().text();
  } else {
    log::get("reader")->info("contenu distant : {} image(s) chargée(s), {}", result->images.size(),
                             result->direct ? "en direct" : "par le proxy");
    outcome.proxy_error = result->error.has_value();
    outcome.quota_reached = result->quotaReached;
    outcome.direct = result->direct;
    r.proxy_quota_reached = result->quotaReached;
    r.trackers_reached = static_cast<int>(result->trackers);
    std::vector<std::pair<std::string, std::string>> replacements;
    for (const auto& image : result->images) replacements.emplace_back(image.url, image.dataUrl);
    r.loaded_html = mailview::page::embed_loaded_remote_content(r.page_html, replacements);
  }
  r.status = status_after_fetch(outcome);
  handlers_.refresh_row(*found);
  if (r.loaded_html) handlers_.render_again(*found);
}

void ReaderSecurity::show_images(int index, bool direct) {
  const auto i = index_of(index);
  if (!i) return;
  auto& r = handlers_.mutable_entries().entry(*i).remote;
  r.remote_load_requested = true;
  r.remote_direct_requested = r.remote_direct_requested || direct;
  // A load after a proxy failure starts from the page again.
  r.loaded_html.reset();
  r.status = common::kRemoteNone;
  handlers_.refresh_row(*i);
  handlers_.render_again(*i);
}

void ReaderSecurity::toggle_details(int index) {
  const auto i = index_of(index);
  if (!i) return;
  auto& r = handlers_.mutable_entries().entry(*i).remote;
  r.details_open = !r.details_open;
  handlers_.refresh_row(*i);
}

void ReaderSecurity::trust_sender_domain(int index) {
  const auto i = index_of(index);
  if (!i) return;
  const auto& r = handlers_.entries().entries()[*i].remote;
  // Only a domain the account's server vouched for can be trusted: the
  // From line alone is written by whoever sends the message.
  if (r.sender_domain.empty() || !r.authenticated) return;
  auto db = core::state::opened_database_of(env_.handle);
  if (!db) {
    log::get("reader")->warn("domaine de confiance : base indisponible");
    return;
  }
  // In the preference edit queue, like every other change of the record:
  // no other edit can come between this read and this write.
  common::queue_prefs_work([this, alive = alive_, db = std::move(db), domain = r.sender_domain,
                                     google = r.account_google_oauth, entry_id = handlers_.entries().entries()[*i].entry_id] {
    auto saved = store_trusted_domain(*db, domain, google, env_.request_settings_sync);
    if (!saved) {
      log::get("reader")->warn("domaine de confiance : {}", saved.error().text());
      // Said on the message's banner, as a failed load is: its images
      // stay unloaded.
      runtime::post_to_ui([this, alive, entry_id, reason = helpers::first_line_cut(saved.error().text())] {
        if (!*alive) return;
        const auto found = handlers_.entries().find_by_entry_id(entry_id);
        if (!found) return;
        auto& r = handlers_.mutable_entries().entry(*found).remote;
        if (r.status != common::kRemoteHidden) return;
        r.status = common::kRemoteFailed;
        r.failure_reason = reason;
        handlers_.refresh_row(*found);
      });
      return;
    }
    runtime::post_to_ui([this, alive] {
      if (*alive) on_remote_prefs_saved();
    });
  });
}

std::vector<std::size_t> blocked_shown_entries(const std::vector<reader::ReaderEntry>& entries) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int s = entries[i].remote.status;
    if ((s == common::kRemoteHidden || s == common::kRemoteTurnedOff) && entries[i].shown_expanded()) out.push_back(i);
  }
  return out;
}

void ReaderSecurity::on_remote_prefs_saved() {
  if (env_.prefs_saved) env_.prefs_saved();
  // Each new render decides again with the stored record.
  for (const std::size_t i : blocked_shown_entries(handlers_.entries().entries())) handlers_.render_again(i);
}

// --- Links ------------------------------------------------------------------

namespace {

// The link rules from the maker's service, merged into the built-in ones.
void refresh_link_rules_in_background(const shim::AppHandle& handle) {
  shim::spawn_detached([handle]() -> boost::asio::awaitable<void> {
    // A link comes from a message on screen, so the database is open; the
    // task never blocks a worker waiting for it.
    auto db = core::state::opened_database_of(handle);
    if (!db) {
      log::get("reader")->warn("règles de liens indisponibles : base non ouverte");
      co_return;
    }
    co_await mailview::links::load_link_rules(db);
  });
}

}  // namespace

void ReaderSecurity::on_link_activated(const std::string& account_id, const std::string& anchor_text,
                                   const std::string& url) {
  // The rules are refreshed once per run (the program has one of these
  // handlers), at the first link activated whatever its scheme; a failed
  // refresh waits for the next run.
  if (!rules_refresh_started_) {
    rules_refresh_started_ = true;
    refresh_link_rules_in_background(env_.handle);
  }
  const auto [kind, scheme] = link_kind(url);
  if (kind == LinkKind::Refused) {
    log::get("reader")->info("lien bloqué (schéma {})", scheme);
    return;
  }
  if (kind == LinkKind::Mailto) {
    if (env_.compose_mailto) env_.compose_mailto(url);
    return;
  }
  log::get("reader")->info("lien activé : {}", link_for_log(url));
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, account_id, anchor_text,
                        url]() -> boost::asio::awaitable<void> {
    std::optional<nlohmann::json> prefs;
    // Never waits for the database: without it the link is only cleaned.
    auto db = core::state::opened_database_of(handle);
    if (db) prefs = stored_prefs(*db);
    const auto link_prefs = read_link_prefs(prefs);
    auto checked = check_link(url, anchor_text, link_prefs, mailview::links::current_link_rules());
    checked.account_id = account_id;
    if (!checked.removed.empty() || !checked.unwrapped.empty()) {
      std::string names;
      for (const auto& u : checked.unwrapped) names += (names.empty() ? "\"" : ", \"") + u + "\"";
      log::get("reader")->info("lien nettoyé : {} paramètre(s) retiré(s), déballé : [{}]", checked.removed.size(), names);
    }
    // Links of an account connected through Google never go to the maker's
    // service, nor those of an account that cannot be read.
    const bool readable = db && core::storage::account_get(*db, account_id).has_value();
    checked.account_google_oauth = readable && core::api::account_uses_google(*db, account_id).value_or(true);
    checked.checkAllowed = readable && !checked.account_google_oauth;
    checked.resolveMode = checked.checkAllowed ? link_prefs.resolve : "never";
    if (checked.checkAllowed && !checked.open_at_once) {
      auto credentials = core::api::load_api_credentials(*db);
      checked.apiKeyConfigured = credentials && core::api::bearer_for(*credentials).has_value();
    }
    runtime::post_to_ui([this, alive, checked = std::move(checked)]() mutable {
      if (*alive) on_link_prepared(std::move(checked));
    });
    co_return;
  });
}

void ReaderSecurity::on_link_prepared(PendingLink link) {
  if (link.open_at_once) {
    if (env_.open_externally) env_.open_externally(link.cleaned);
    return;
  }
  const bool autoCheck = link.resolveMode == "always" && link_resolution_eligible(link);
  show_pending_link(std::move(link));
  if (autoCheck) check_link_destination();
}

void ReaderSecurity::show_pending_link(PendingLink link) {
  pending_ = std::move(link);
  refresh_link_dialog();
  dialog_.set_link_copied(false);
  dialog_.set_link_dialog_open(true);
}

void ReaderSecurity::refresh_link_dialog() {
  if (!pending_) return;
  const auto f = dialog_facts(*pending_);
  dialog_.set_link_text_head(q(f.head));
  dialog_.set_link_text_tail(q(f.tail));
  dialog_.set_shown_host(q(f.shown_host));
  dialog_.set_real_host(q(f.real_host));
  dialog_.set_phishing_host(q(f.phishing_host));
  dialog_.set_removed_trackers(q(f.removed_trackers));
  dialog_.set_removed_tracker_count(f.removed_count);
  dialog_.set_unwrapped_from(q(f.unwrapped_from));
  dialog_.set_link_differs(f.differs);
  dialog_.set_via_redirector(f.via_redirector);
  dialog_.set_rule_match(f.via_redirector);
  dialog_.set_link_cleaned(f.revealed);
  dialog_.set_auto_resolvable(f.can_reveal);
  dialog_.set_resolution_verdict(f.reveal_verdict);
  dialog_.set_link_flag(f.revealing);
  dialog_.set_resolve_error_code(q(f.reveal_error));
  dialog_.set_resolve_error_is_text(f.reveal_error_is_text);
}

void ReaderSecurity::check_link_destination() {
  // One reveal at a time, none once revealed, and only where allowed.
  if (!pending_ || !begin_link_resolution(*pending_)) return;
  refresh_link_dialog();
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, account = pending_->account_id,
                        raw = pending_->activatedUrl, cleaned = pending_->cleaned]() -> boost::asio::awaitable<void> {
    RevealAnswer answer;
    if (auto db = core::state::opened_database_of(handle)) {
      // The service follows the cleaned link (the request is made on it).
      auto checked = co_await core::api::check_link_phishing(db, account, cleaned);
      if (!checked) {
        // The settings or the credential store could not be read: the
        // dialog shows the error's own text.
        answer.failure = helpers::error_display_text(checked.error());
        log::get("reader")->warn("révélation du lien impossible : {}", *answer.failure);
      } else {
        answer.url = checked->url;
        answer.error = checked->error;
        answer.phishing = checked->phishing;
      }
    } else {
      answer.error = "unreachable";
    }
    runtime::post_to_ui([this, alive, raw, answer = std::move(answer)] {
      if (*alive) on_link_checked(raw, answer);
    });
  });
}

void ReaderSecurity::on_link_checked(const std::string& raw, const RevealAnswer& answer) {
  // An answer for a link no longer shown changes nothing.
  if (pending_ && apply_link_resolution(*pending_, raw, answer, pending_->cleaningOn, mailview::links::current_link_rules()))
    refresh_link_dialog();
}

void ReaderSecurity::close_link_dialog() {
  pending_.reset();
  dialog_.set_link_dialog_open(false);
  dialog_.set_link_copied(false);
  dialog_.set_phishing_host(QString());
  dialog_.set_resolve_error_code(QString());
  dialog_.set_resolve_error_is_text(false);
}

void ReaderSecurity::open_link_from_dialog(bool raw) {
  const auto target = pending_link_target(pending_, raw);
  close_link_dialog();
  if (target && env_.open_externally) env_.open_externally(*target);
}

void ReaderSecurity::copy_link() {
  const auto target = pending_link_copy_target(pending_);
  if (!target) return;
  if (env_.copy) env_.copy(*target);
  dialog_.set_link_copied(true);
  // Each copy has its own timer: "Copied" lasts from the first press.
  QTimer::singleShot(kCopiedMs, &dialog_, [d = &dialog_] { link_copied_reset(*d); });
}

// --- Security details ---------------------------------------------------------

void ReaderSecurity::publish_details(const SecurityDetailsContent& c, int index) {
  ui::SecurityDetails d;
  d.entry_index = index;
  d.status_code = c.reason;
  d.partial_signature = c.partial;
  QVariantList rows;
  for (const auto& r : c.rows)
    rows.push_back(QVariantMap{{QStringLiteral("value"), q(r.value)},
                               {QStringLiteral("kind"), r.kind},
                               {QStringLiteral("mono"), r.mono}});
  d.rows = rows;
  d.key_change_text = q(c.key_change_text);
  d.key_detail = q(c.key_detail);
  d.title = q(c.title);
  d.key_state = c.key_state;
  d.reason = c.reason;
  d.level = c.level;
  d.key_change_pending = c.key_change_pending;
  d.title_as_notice = c.title_as_notice;
  d.partial = c.partial;
  d.scheme = q(c.scheme);
  reader_.set_security_details(d);
}

namespace {

std::optional<SecurityDetailsContent> content_of(const reader::ReaderEntry& e,
                                                 const std::map<std::uint64_t, KeyProgress>& keys, int language) {
  if (!e.detail) return std::nullopt;
  const auto key = keys.find(e.entry_id);
  auto content = build_security_details(*e.detail, e.decrypted_unprotected,
                                        key == keys.end() ? std::nullopt : std::optional<KeyProgress>(key->second),
                                        texts::language_of(language));
  if (content.empty) return std::nullopt;
  return content;
}

}  // namespace

void ReaderSecurity::open_security_details(int index) {
  const auto i = index_of(index);
  if (!i) return;
  const auto& e = handlers_.entries().entries()[*i];
  const auto content = content_of(e, keys_, env_.language ? env_.language() : 0);
  if (!content) return;
  popup_entry_ = e.entry_id;
  publish_details(*content, index);
  reader_.set_security_details_open(true);
}

void ReaderSecurity::refresh_security_details() {
  if (!popup_entry_) return;
  const auto found = handlers_.entries().find_by_entry_id(*popup_entry_);
  if (!found) {
    // Another message or conversation is open: its keys start afresh.
    close_security_details_and_forget_keys();
    return;
  }
  const auto content = content_of(handlers_.entries().entries()[*found], keys_, env_.language ? env_.language() : 0);
  if (!content) {
    close_security_details();
    return;
  }
  publish_details(*content, static_cast<int>(*found));
}

void ReaderSecurity::close_security_details() {
  const auto shown = popup_entry_;
  popup_entry_.reset();
  if (reader_.get_security_details_open()) {
    reader_.set_security_details_open(false);
    if (env_.focus_main_view) env_.focus_main_view();
  }
  // A question the panel was asking goes with it, as a no: the key is on
  // offer again.
  if (shown) {
    if (auto key = keys_.find(*shown); key != keys_.end() && key->second.question_pending()) {
      key->second.held_fingerprint.reset();
      key->second.fresh_fingerprint.reset();
      if (const auto index = handlers_.entries().find_by_entry_id(*shown)) handlers_.refresh_row(*index);
    }
  }
  // A key question asked on its own while the panel showed another
  // message is asked again; no other question stays in the record.
  if (question_entry_) ask_key_question(*question_entry_);
  else clear_question_record();
}

void ReaderSecurity::close_security_details_and_forget_keys() {
  popup_entry_.reset();
  keys_.clear();
  key_tokens_.clear();
  question_entry_.reset();
  if (reader_.get_security_details_open()) reader_.set_security_details_open(false);
  clear_question_record();
}

void ReaderSecurity::clear_question_record() {
  auto d = reader_.get_security_details();
  if (!d.key_change_pending) return;
  d.key_change_pending = false;
  reader_.set_security_details(d);
}

void ReaderSecurity::recheck_sender_key(int index) {
  const auto i = index_of(index);
  if (!i) return;
  const auto& e = handlers_.entries().entries()[*i];
  if (!e.detail || !offers_sender_key(e.detail->security)) return;
  auto& progress = keys_[e.entry_id];
  // Only an offered key is added, and only once at a time.
  if (progress.in_keyring || progress.stage != KeyProgress::Stage::Offered || progress.question_pending()) return;
  start_key_import(*i, std::nullopt);
}

void ReaderSecurity::use_key_note(int index, bool accept) {
  const auto i = index_of(index);
  if (!i) return;
  const auto& e = handlers_.entries().entries()[*i];
  const auto key = keys_.find(e.entry_id);
  // The question is answered once: a second answer (a double click, Escape
  // after a click) finds no question left and changes nothing.
  if (key == keys_.end() || !key->second.question_pending()) return;
  auto& pending = key->second;
  if (!pending.fresh_fingerprint) return;
  const std::string fresh = *pending.fresh_fingerprint;
  key->second.held_fingerprint.reset();
  key->second.fresh_fingerprint.reset();
  if (question_entry_ == e.entry_id) withdraw_key_question();
  if (accept) {
    start_key_import(*i, fresh);
    return;
  }
  key->second.stage = KeyProgress::Stage::Offered;
  handlers_.refresh_row(*i);
  refresh_security_details();
}

void ReaderSecurity::start_key_import(std::size_t index, std::optional<std::string> named_fingerprint) {
  const auto& e = handlers_.entries().entries()[index];
  auto& progress = keys_[e.entry_id];
  progress.stage = KeyProgress::Stage::Adding;
  const std::uint64_t token = ++next_token_;
  key_tokens_[e.entry_id] = token;
  handlers_.refresh_row(index);
  refresh_security_details();
  const int language = env_.language ? env_.language() : 0;
  core::commands::secure::AutocryptImportOptions options;
  if (env_.key_import_options) env_.key_import_options(options);
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, entry_id = e.entry_id, token, language,
                        account = handlers_.entries().account_id(), folder = e.folder, uid = e.uid,
                        named = std::move(named_fingerprint),
                        options = std::move(options)]() -> boost::asio::awaitable<void> {
    const auto lang = texts::language_of(language);
    std::string outcome;
    std::optional<std::string> held;
    std::optional<std::string> fresh;
    std::optional<core::records::MailDetail> reread;
    auto* state = handle.valid() ? handle.state_lookup<core::state::AppState>() : nullptr;
    if (state == nullptr) {
      outcome = texts::key_not_added_text(lang, -1);
    } else {
      // Read again once the key is in: the signature it made is checked.
      auto import = core::commands::secure::import_autocrypt_key(*state, account, folder, uid, named, true, options);
      auto answer = co_await std::move(import);
      if (answer) reread = std::move(answer->reparsed);
      if (!answer) {
        // A failed import says why in its own words.
        outcome = answer.error().text();
      } else {
        namespace sec = core::commands::secure;
        if (const auto* done = std::get_if<sec::Imported>(&answer->outcome))
          outcome = texts::key_added_text(lang, helpers::group_fingerprint(done->fingerprint));
        else if (const auto* refused = std::get_if<sec::Refused>(&answer->outcome))
          outcome = texts::key_not_added_text(lang, static_cast<double>(refused->code));
        else if (const auto* failed = std::get_if<sec::AutocryptFailed>(&answer->outcome))
          outcome = failed->text.render(static_cast<int>(lang));
        else if (const auto* conflict = std::get_if<sec::Conflict>(&answer->outcome)) {
          held = conflict->held;
          fresh = conflict->fresh;
        } else {
          outcome = texts::key_not_added_text(lang, -1);
        }
      }
    }
    runtime::post_to_ui([this, alive, entry_id, token, outcome = std::move(outcome), held = std::move(held),
                         fresh = std::move(fresh), reread = std::move(reread)]() mutable {
      if (*alive) {
        key_import_finished(entry_id, token, std::move(outcome), std::move(held), std::move(fresh), std::move(reread));
      }
    });
    co_return;
  });
}

void ReaderSecurity::key_import_finished(std::uint64_t entry_id, std::uint64_t token, std::string outcome,
                                         std::optional<std::string> held, std::optional<std::string> fresh,
                                         std::optional<core::records::MailDetail> reread) {
  const auto t = key_tokens_.find(entry_id);
  if (t == key_tokens_.end() || t->second != token) return;
  key_tokens_.erase(t);
  auto& progress = keys_[entry_id];
  if (held && fresh) {
    // Another key is kept for the sender: ask before replacing it.
    progress.stage = KeyProgress::Stage::Offered;
    progress.held_fingerprint = std::move(held);
    progress.fresh_fingerprint = std::move(fresh);
  } else {
    progress.stage = KeyProgress::Stage::Done;
    progress.outcome = std::move(outcome);
  }
  const auto index = handlers_.entries().find_by_entry_id(entry_id);
  if (index && reread) {
    // The verdict of the new reading replaces the old one, the rest of the
    // message staying as the user sees it.
    if (auto& shown = handlers_.mutable_entries().entry(*index).detail) shown->security = std::move(reread->security);
  }
  if (index) handlers_.refresh_row(*index);
  // The question is asked in the message's details: they open for it when
  // the key was asked for from the message's card. A message that only
  // brings a key, without signature or encryption, has no details: the
  // question is asked on its own.
  if (progress.question_pending() && index && popup_entry_ != entry_id) {
    open_security_details(static_cast<int>(*index));
    if (popup_entry_ != entry_id) {
      close_security_details();
      ask_key_question(entry_id);
    }
  } else {
    refresh_security_details();
  }
}

void ReaderSecurity::ask_key_question(std::uint64_t entry_id) {
  const auto index = handlers_.entries().find_by_entry_id(entry_id);
  const auto key = keys_.find(entry_id);
  std::optional<SecurityDetailsContent> content;
  if (index && key != keys_.end()) {
    if (const auto& detail = handlers_.entries().entries()[*index].detail)
      content = standalone_key_question(*detail, key->second, texts::language_of(env_.language ? env_.language() : 0));
  }
  if (!index || !content) {
    if (question_entry_ == entry_id) withdraw_key_question();
    return;
  }
  question_entry_ = entry_id;
  publish_details(*content, static_cast<int>(*index));
}

void ReaderSecurity::withdraw_key_question() {
  question_entry_.reset();
  // The details panel may show another message's record meanwhile.
  if (popup_entry_ || !reader_.get_security_details().key_change_pending) return;
  clear_question_record();
  // The keyboard goes back where it was before the question.
  if (env_.focus_main_view) env_.focus_main_view();
}

// --- Unsubscribing -------------------------------------------------------------

void ReaderSecurity::decorate_row(const reader::ReaderEntry& entry, ui::ReaderEntry& row) {
  // The sender's key on the message's card, as in its details.
  const auto known = keys_.find(entry.entry_id);
  const bool tracked = known != keys_.end() && known->second.stage != KeyProgress::Stage::Offered;
  if (entry.detail && (offers_sender_key(entry.detail->security) || tracked)) {
    auto key = known;
    if (key == keys_.end()) {
      key = keys_.emplace(entry.entry_id, KeyProgress{}).first;
      examine_sender_key(entry);
    }
    const auto stage = key->second.in_keyring ? std::optional<KeyProgress::Stage>() : key->second.stage;
    if (!stage) {
      row.key_state = ui::SenderKeyState::None;
    } else {
      row.key_state = *stage == KeyProgress::Stage::Offered  ? ui::SenderKeyState::Offered
                      : *stage == KeyProgress::Stage::Adding ? ui::SenderKeyState::Adding
                                                             : ui::SenderKeyState::Done;
      if (*stage == KeyProgress::Stage::Done) row.key_result_text = q(key_result_text(key->second));
    }
  }
  const auto found = unsubscribing_.find(entry.entry_id);
  if (found == unsubscribing_.end()) {
    if (entry.detail && entry.detail->meta.unsubscribe) {
      unsubscribing_[entry.entry_id] = {};
      start_unsubscribe_check(entry);
    }
    return;
  }
  const auto& u = found->second;
  row.unsubscribe_state = u.state == 0 && u.offered ? 1 : u.state;
  row.unsubscribe_text = q(u.text);
}

void ReaderSecurity::examine_sender_key(const reader::ReaderEntry& entry) {
  // Called for a message whose sender offers a key.
  if (!entry.detail || !entry.detail->security.autocrypt) return;
  const auto& offered = *entry.detail->security.autocrypt;
  if (!offered.fingerprint) return;
  core::commands::secure::AutocryptImportOptions options;
  if (env_.key_import_options) env_.key_import_options(options);
  auto home = std::move(options.gpg_home);
  (void)shim::spawn_blocking([this, alive = alive_, entry_id = entry.entry_id, home = std::move(home),
                              address = core::mail::security::normalize_email_address(offered.addr),
                              fingerprint = *offered.fingerprint] {
    const auto held = core::mail::openpgp::gpg_find_public_key(home, address);
    const bool same = held && !core::mail::openpgp::differs_from_known_key(held, fingerprint, std::nullopt);
    if (!same) return;
    runtime::post_to_ui([this, alive, entry_id] {
      if (!*alive) return;
      auto key = keys_.find(entry_id);
      // An addition started meanwhile tells its own outcome.
      if (key == keys_.end() || key->second.stage != KeyProgress::Stage::Offered) return;
      key->second.in_keyring = true;
      if (const auto index = handlers_.entries().find_by_entry_id(entry_id)) handlers_.refresh_row(*index);
      refresh_security_details();
    });
  });
}

void ReaderSecurity::start_unsubscribe_check(const reader::ReaderEntry& entry) {
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, entry_id = entry.entry_id,
                        account = handlers_.entries().account_id(), folder = entry.folder,
                        uid = entry.uid]() -> boost::asio::awaitable<void> {
    // Offered only for a signed offer the account's provider vouched for,
    // outside the spam folder.
    const bool offered = co_await core::lists::can_unsubscribe(handle, account, folder, uid);
    if (!offered) co_return;
    runtime::post_to_ui([this, alive, entry_id] {
      if (*alive) on_unsubscribe_offer(entry_id);
    });
  });
}

void ReaderSecurity::on_unsubscribe_offer(std::uint64_t entry_id) {
  auto u = unsubscribing_.find(entry_id);
  const auto index = handlers_.entries().find_by_entry_id(entry_id);
  // Gone with another message, or already known: the row stays as it is.
  if (u == unsubscribing_.end() || !index || u->second.offered) return;
  u->second.offered = true;
  handlers_.refresh_row(*index);
}

void ReaderSecurity::unsubscribe(int index) {
  const auto i = index_of(index);
  if (!i) return;
  const auto& e = handlers_.entries().entries()[*i];
  auto u = unsubscribing_.find(e.entry_id);
  if (u == unsubscribing_.end() || !u->second.offered || (u->second.state != 0 && u->second.state != 1)) return;
  u->second.state = 2;
  u->second.text.clear();
  const std::uint64_t token = ++next_token_;
  u->second.token = token;
  handlers_.refresh_row(*i);
  auto config = env_.unsubscribe_fetch_config ? env_.unsubscribe_fetch_config() : core::lists::one_click_fetch_config();
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, entry_id = e.entry_id, token,
                        account = handlers_.entries().account_id(), folder = e.folder, uid = e.uid,
                        config = std::move(config)]() mutable -> boost::asio::awaitable<void> {
    // Named values only inside the co_await (g++ 12 mishandles converted
    // temporaries there).
    std::optional<net::FetchConfig> one_click = std::move(config);
    auto outcome = co_await core::lists::unsubscribe_message(handle, account, folder, uid, std::move(one_click));
    runtime::post_to_ui([this, alive, entry_id, token, outcome = std::move(outcome)]() mutable {
      if (*alive) on_unsubscribe_done(entry_id, token, std::move(outcome));
    });
  });
}

void ReaderSecurity::on_unsubscribe_done(std::uint64_t entry_id, std::uint64_t token,
                                         core::Result<std::optional<std::string>> outcome) {
  int state = 1;
  std::string text;
  if (!outcome) {
    log::get("reader")->warn("désabonnement : {}", outcome.error().text());
    text = helpers::first_line_cut(outcome.error().text(env_.language ? env_.language() : 0));
  } else if (const auto& page = *outcome) {
    // The list wants the user on its own page: the browser finishes it,
    // and the message offers unsubscribing again, with nothing to tell.
    if (env_.open_externally) env_.open_externally(*page);
  } else {
    state = 3;
  }
  auto u = unsubscribing_.find(entry_id);
  const auto index = handlers_.entries().find_by_entry_id(entry_id);
  if (u == unsubscribing_.end() || !index || u->second.token != token) return;
  u->second.state = state;
  u->second.text = std::move(text);
  handlers_.refresh_row(*index);
}

}  // namespace kelv::app::reader_security
