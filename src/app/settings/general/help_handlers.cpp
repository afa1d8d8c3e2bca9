// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/help_handlers.h"
#include "core/api/api_config.h"
#include "core/api/api_settings.h"
#include "core/api/directory/account_commands.h"
#include "core/api/directory/sign_in.h"
#include "core/api/directory_config.h"
#include "core/commands/settings/audit_command.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/settings.h"
#include "core/lang/ui_lang.h"
#include "base/text/unicode.h"
#include "mailview/quotes/quote_text.h"
#include "net/url.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "app/texts/date_texts.h"
#include "app/helpers/error_display.h"
#include "app/helpers/local_time.h"
#include "app/helpers/orderings.h"
#include "app/helpers/rule_records.h"
#include "app/helpers/trim.h"
#include "app/runtime/ui_post.h"
#include "app/sidebar/navigation_state.h"
#include "app/settings/general/views.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/settings_texts.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"

namespace kelv::app::settings::general {

namespace {

using nlohmann::json;
namespace api = core::api;

std::string number(const json& j, const char* key) {
  if (!j.is_object()) return "0";
  auto it = j.find(key);
  if (it == j.end()) return "0";
  // A count beyond the signed 64-bit range is no count, as in the sizes line.
  return std::to_string(helpers::json_int64_or_zero(*it));
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

const json& member(const json& j, const char* key) {
  static const json none;
  if (!j.is_object()) return none;
  auto it = j.find(key);
  return it == j.end() ? none : *it;
}

std::string report_line_text(texts::Lang lang, int n, std::initializer_list<std::string> values) {
  std::string texts_[6];
  int i = 0;
  for (const auto& v : values) texts_[i++] = v;
  const std::string_view views[6] = {texts_[0], texts_[1], texts_[2], texts_[3], texts_[4], texts_[5]};
  return texts::settings::conversation_report_line(lang, n, views);
}

// Whether a forwarded message is recognised in a body the audit handed
// over, as the reader recognises it.
bool forward_recognised(const json& body) {
  for (const char* key : {"text", "html"}) {
    auto it = body.find(key);
    if (it != body.end() && it->is_string() &&
        mailview::quotes::split_forwarded(it->get<std::string>(), mailview::quotes::SubjectKind::Forward))
      return true;
  }
  return false;
}

// The developer-mode clicks: the gap is measured between consecutive
// clicks on the process clock.
struct TapCount {
  int count = 0;
  std::optional<shim::Clock::Instant> last;
};

// Stores the developer mode once the database is open; a failure is only
// logged.
void set_dev_mode(std::shared_ptr<core::state::DbCell> db, bool on) {
  (void)shim::spawn_blocking([db = std::move(db), on] {
    auto open = db->wait_database_open();
    if (!open) return;
    if (auto r = core::storage::kv_setting_set(**open, kDeveloperModeSetting, on ? "1" : "0"); !r)
      kelv::log::get("settings")->warn("mode développeur non enregistré : {}", r.error().text());
  });
}

// The switch answers at once; the stored mode follows.
void set_developer_mode(PrefsController& prefs, bool on) {
  prefs.window().state().set_developer_mode(on);
  if (auto db = prefs.core().db) set_dev_mode(std::move(db), on);
}

struct ServiceInfo {
  bool api_read = false, directory_read = false;
  std::string api_default, api_text, directory_default, directory_text;
  bool has_key = false;
  bool reachable = false;
  std::string version;
  // The error of the check, as the service gave it or a sentence.
  std::string error;
  std::optional<core::records::Usage> usage;
  // The maker account's sign-in as the settings window shows it; a status
  // that cannot be read counts as signed out, as on the account pages.
  bool signed_in = false;
};

ui::UsageCounter usage_counter(const core::records::Counter& c, std::uint8_t language) {
  ui::UsageCounter out;
  const auto clamp = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  out.used = clamp(c.used);
  out.limit = clamp(c.limit);
  out.unlimited = c.unlimited;
  out.reset_text = q(texts::format_date_time_short(c.resetAt, language));
  return out;
}

std::string normalised(std::string_view url) {
  return std::string(helpers::trim_trailing_slashes(base::text::lower_full(base::text::trim_unicode_space(url))));
}

boost::asio::awaitable<void> service_status_task(std::shared_ptr<core::state::DbCell> cell,
                                                 QPointer<PrefsController> self) {
  ServiceInfo info;
  auto db = cell->wait_database_open();
  if (db) {
    if (auto view = api::get_api_settings(**db)) {
      info.api_read = true;
      info.api_default = view->defaultBaseUrl;
      info.api_text = view->baseUrl == view->defaultBaseUrl ? "" : view->baseUrl;
      info.has_key = view->hasKey;
    }
    info.directory_default = std::string(api::kDefaultDirectoryBaseUrl);
    if (auto dir = api::load_directory_config(**db)) {
      info.directory_read = true;
      const std::string shown = api::directory_base_url_trimmed(*dir);
      info.directory_text = normalised(shown) == normalised(info.directory_default) ? "" : shown;
    }
    auto status = co_await api::api_service_status(*db);
    if (status) {
      info.reachable = status->reachable;
      info.version = status->version.value_or("");
      const auto& failure = status->error;
      info.error = failure ? failure->detail() : std::string();
      info.usage = status->usage;
    } else {
      // The settings or the credential store could not be read: the check
      // says why rather than only that it failed.
      info.error = helpers::error_display_text(status.error());
    }
    // Last, so that an address change that signed the account out shows
    // on the account pages as well.
    auto signed_in = api::directory::directory_status_command(**db);
    info.signed_in = signed_in && signed_in->signed_in;
  }
  runtime::post_to_ui([self, info] {
    if (!self) return;
    ui::SettingsState& s = self->window().state();
    const auto language = static_cast<std::uint8_t>(self->window().globals().language().get_language());
    if (info.api_read) {
      s.set_api_url(q(info.api_default));
      s.set_api_url_custom(q(info.api_text));
      s.set_has_api_key(info.has_key);
    }
    if (info.directory_read) {
      s.set_directory_url_default(q(info.directory_default));
      s.set_directory_url_custom(q(info.directory_text));
    }
    s.set_api_error_code(q(info.error));
    if (info.usage) {
      s.set_image_usage(usage_counter(info.usage->images, language));
      s.set_link_resolve_usage(usage_counter(info.usage->linkResolves, language));
    }
    s.set_usage_available(info.usage.has_value());
    // Reachable only when the service answered and nothing went wrong; the
    // version of an earlier answer stays otherwise.
    const bool fine = info.reachable && info.error.empty();
    if (fine) s.set_service_version(q(info.version));
    s.set_api_check_state(fine ? 1 : 2);
    ui::AccountSessionGlobal& session = self->window().globals().account_session_global();
    session.set_account_area_page(info.signed_in ? ui::AccountAreaPage::SignedIn : ui::AccountAreaPage::SignedOut);
    // Without a session the key's state is no longer known.
    if (!info.signed_in) session.set_key_state(ui::AccountKeyPresence::Unknown);
  });
}

void start_check(PrefsController& prefs) {
  prefs.window().state().set_api_check_state(0);
  auto cell = prefs.core().db;
  if (!cell) return;
  QPointer<PrefsController> self(&prefs);
  shim::spawn_detached([cell, self]() { return service_status_task(cell, self); });
}

// The origin the maker account and the API key were issued by, and the
// one a new address points to: when they differ the account is signed out
// (its logout still goes to the issuing host, before the change) and the
// key forgotten. Then the address is stored.
boost::asio::awaitable<core::Result<void>> apply_address(std::shared_ptr<core::state::DbCell> cell, std::string typed,
                                                         api::ServiceKind kind) {
  auto db = cell->wait_database_open();
  if (!db) co_return std::unexpected(db.error());
  const std::string trimmed(base::text::trim_unicode_space(typed));
  std::string target;
  if (!trimmed.empty()) {
    auto valid = api::validate_service_url(trimmed, kind);
    if (!valid) co_return std::unexpected(valid.error());
    target = *valid;
  }
  auto config = api::load_directory_config(**db);
  if (!config) co_return std::unexpected(config.error());
  const std::string before = kind == api::ServiceKind::Api ? api::api_base_url_trimmed(*config)
                                                           : api::directory_base_url_trimmed(*config);
  const std::string after = !target.empty() ? target
                            : kind == api::ServiceKind::Api ? std::string(api::kDefaultApiBaseUrl)
                                                            : std::string(api::kDefaultDirectoryBaseUrl);
  if (origin_of(before) != origin_of(after)) {
    if (config->session_token) {
      auto out = co_await api::directory::sign_out_account(*db);
      if (!out) co_return std::unexpected(out.error());
    }
    if (auto gone = core::keyring::api_key_delete(); !gone) co_return std::unexpected(gone.error());
  }
  if (kind == api::ServiceKind::Api) {
    auto saved = api::set_api_settings(**db, target, std::nullopt);
    if (!saved) co_return std::unexpected(saved.error());
  } else {
    auto saved = core::storage::kv_setting_set(**db, "directory_base_url", target);
    if (!saved) co_return std::unexpected(saved.error());
  }
  co_return core::Result<void>{};
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

boost::asio::awaitable<void> apply_task(std::shared_ptr<core::state::DbCell> cell, std::string typed,
                                        api::ServiceKind kind, QPointer<PrefsController> self) {
  auto applied = co_await apply_address(cell, std::move(typed), kind);
  runtime::post_to_ui([self, kind, applied = std::move(applied)] {
    if (!self) return;
    ui::SettingsState& s = self->window().state();
    if (kind == api::ServiceKind::Api) s.set_api_url_saving(false);
    else s.set_directory_change_running(false);
    if (!applied) {
      self->fail(applied.error().text());
      return;
    }
    start_check(*self);
  });
}

boost::asio::awaitable<void> save_api_base_url(std::shared_ptr<core::state::DbCell> cell, std::string typed,
                                               QPointer<PrefsController> self) {
  co_await apply_task(std::move(cell), std::move(typed), api::ServiceKind::Api, self);
}

boost::asio::awaitable<void> save_directory_base_url(std::shared_ptr<core::state::DbCell> cell, std::string typed,
                                                     QPointer<PrefsController> self) {
  co_await apply_task(std::move(cell), std::move(typed), api::ServiceKind::Directory, self);
}

// The old API key goes from the keyring (one already gone is no error);
// the check that follows shows whether one is still stored. A stored
// address that is the built-in one is stored as none, so that a later
// built-in address is followed rather than this copy of the old one.
void remove_api_key(QPointer<PrefsController> self) {
  (void)shim::spawn_blocking([self, cell = self->core().db] {
    auto gone = core::keyring::api_key_delete();
    if (gone && cell) {
      if (auto db = cell->wait_database_open()) {
        auto view = api::get_api_settings(**db);
        if (!view) gone = std::unexpected(view.error());
        else if (without_trailing_slashes(view->baseUrl) == view->defaultBaseUrl)
          gone = api::set_api_base_url(**db, std::string());
      }
    }
    runtime::post_to_ui([self, gone = std::move(gone)] {
      if (!self) return;
      if (!gone) self->fail(gone.error().text());
      start_check(*self);
    });
  });
}

// The accounts are those of the main window's account rows, in their
// order, as copied when the measurement was asked for.
boost::asio::awaitable<void> measure_task(core::state::AppState* app, QPointer<PrefsController> self,
                                          std::vector<std::pair<std::string, std::string>> accounts) {
  const bool failed = !app->db->wait_database_open();
  ConversationMeasurement measurement;
  measurement.failed = failed;
  if (!failed) {
    auto outcome = co_await core::commands::settings::audit_conversations(*app, accounts);
    measurement.failed = outcome.stopped;
    for (auto& row : outcome.rows) {
      if (row.audit.is_null()) measurement.failed = true;
      measurement.accounts.push_back({row.provider, std::move(row.audit)});
    }
  }
  runtime::post_to_ui([self, measurement = std::move(measurement)] {
    if (self) build_conversation_report(self->window(), measurement);
  });
}

}  // namespace

std::string origin_of(std::string_view text) {
  auto url = net::parse_url(base::text::trim_unicode_space(text));
  if (!url || url->host.empty()) return {};
  std::string out = url->scheme + "://" + url->host;
  if (const auto& port = url->port) out += ":" + std::to_string(*port);
  return out;
}

std::string conversation_report(texts::Lang lang, texts::Lang core_lang, std::string_view when,
                                const ConversationMeasurement& measurement) {
  if (measurement.failed) return report_line_text(lang, -1, {});
  std::string out = report_line_text(lang, 0, {}) + " \u2014 " + std::string(when);
  int n = 0;
  for (const auto& a : measurement.accounts) {
    const json& r = member(a.audit, "report");
    out += "\n\n" + report_line_text(lang, 1, {std::to_string(++n), a.provider});
    const json& k = member(r, "kinds");
    // No kind recognised (the audit writes an empty object then) reads "0",
    // as when the member is missing, not an empty text.
    const std::string kinds = k.is_object() && !k.empty() ? joined(helpers::kind_count_items(k), ", ") : std::string("0");
    const std::string sizes = helpers::size_distribution_line(r);
    const json& merges = member(r, "merges");
    const json& lone = member(r, "lone");
    const json& fw = member(r, "forwards");
    // The bodies the audit handed over are read here, as the reader reads
    // them: recognised, of how many, not recognised; the rest had no body.
    const json& bodies = member(a.audit, "forwardBodies");
    std::int64_t checked = 0, recognised = 0;
    if (bodies.is_array()) {
      for (const auto& b : bodies) {
        if (!b.is_object()) continue;
        ++checked;
        if (forward_recognised(b)) ++recognised;
      }
    }
    QString merged = QString::fromStdString(std::string(texts::text(texts::TextKey::GeneralSettingsTexts_report_merges, core_lang)))
                         .arg(q(number(merges, "total")), q(number(merges, "byGmail")), q(number(merges, "bySubject")),
                              q(number(merges, "byHeaders")));
    const std::string not_cached = number(fw, "noBody");
    out += "\n  " + report_line_text(lang, 2, {number(r, "messages"), number(r, "copies")});
    out += "\n  " + report_line_text(lang, 3, {kinds});
    out += "\n  " + report_line_text(lang, 4, {number(r, "conversations"), sizes, number(r, "largest")});
    out += "\n  " + merged.toStdString();
    out += "\n  " + report_line_text(lang, 5, {number(lone, "parentMissing"), number(lone, "headerless")});
    out += "\n  " + report_line_text(lang, 6, {number(r, "receiptLike")});
    out += "\n  " + report_line_text(lang, 7, {number(r, "daemonUnrecognized")});
    out += "\n  " + report_line_text(lang, 8, {number(fw, "subjects"), number(fw, "attached"), std::to_string(recognised),
                                   std::to_string(checked), std::to_string(checked - recognised), not_cached});
    out += "\n  " + report_line_text(lang, 9, {number(r, "stale"), number(r, "notResplit"), number(r, "unthreaded")});
    if (const json& samples = member(r, "samples"); samples.is_object() && !samples.empty()) {
      out += "\n  " + report_line_text(lang, 10, {});
      std::vector<std::string> names = helpers::sample_group_names(samples);
      helpers::order_report_sample_keys(names);
      for (const auto& name : names)
        out += "\n    " + texts::colon_join(lang, name, joined(helpers::sample_texts(member(samples, name.c_str())), " "));
    }
  }
  return out;
}

void build_conversation_report(SettingsWindow& window, const ConversationMeasurement& measurement) {
  const auto now = helpers::local_civil_time(shim::clock().unix_millis() / 1000);
  const std::string when = now ? fmt::format("{:02}/{:02}/{:04} {:02}:{:02}", now->day, now->month, now->year, now->hour,
                                             now->minute)
                               : std::string();
  const auto lang = texts::language_of(window.globals().language().get_language());
  const auto core_lang = texts::language_of(static_cast<double>(core::lang::ui_lang()));
  window.state().set_diagnostics_running(false);
  window.state().set_diagnostics_report(q(conversation_report(lang, core_lang, when, measurement)));
}

void install_help_handlers(PrefsController& prefs) {
  ui::SettingsState& state = prefs.window().state();
  QPointer<PrefsController> self(&prefs);
  auto taps = std::make_shared<TapCount>();

  state.on_enter_developer_mode([self, taps] {
    if (!self) return;
    const auto now = shim::clock().now();
    const bool quick = taps->last &&
                       std::chrono::duration_cast<std::chrono::milliseconds>(now - *taps->last).count() <= 2000;
    taps->count = quick ? taps->count + 1 : 1;
    taps->last = now;
    if (taps->count < 7) return;
    taps->count = 0;
    set_developer_mode(*self, true);
    show_settings_notice(self->window(), {21, QString(), QString(), 0});
  });
  state.on_leave_developer_mode([self] {
    if (self) set_developer_mode(*self, false);
  });
  // The stored mode each time the window comes on screen: only "1" is on.
  QObject::connect(&state, &ui::SettingsState::window_shownChanged, &prefs, [self] {
    if (!self || !self->window().state().get_window_shown()) return;
    auto db = self->core().db ? self->core().db->cache_db() : nullptr;
    if (!db) {
      self->window().state().set_developer_mode(false);
      return;
    }
    (void)shim::spawn_blocking([db, self] {
      auto stored = core::storage::kv_setting_get(*db, kDeveloperModeSetting);
      const bool on = stored && *stored && **stored == "1";
      runtime::post_to_ui([self, on] {
        if (self) self->window().state().set_developer_mode(on);
      });
    });
  });

  state.on_check_service([self] {
    if (self) start_check(*self);
  });
  state.on_api_url_submitted([self](const QString& text) {
    if (!self || !self->core().db) return;
    self->window().state().set_api_url_saving(true);
    shim::spawn_detached([cell = self->core().db, text = text.toStdString(), self]() {
      return save_api_base_url(cell, text, self);
    });
  });
  state.on_set_directory_url([self](const QString& text) {
    if (!self || !self->core().db) return;
    self->window().state().set_directory_change_running(true);
    shim::spawn_detached([cell = self->core().db, text = text.toStdString(), self]() {
      return save_directory_base_url(cell, text, self);
    });
  });

  state.on_remove_api_key([self] {
    if (self) remove_api_key(self);
  });

  state.on_measure_conversations([self] {
    if (!self || !self->core().app) return;
    self->window().state().set_diagnostics_running(true);
    self->window().state().set_diagnostics_report(QString());
    auto accounts = sidebar::navigation_state().with([](const sidebar::NavigationState& n) {
      std::vector<std::pair<std::string, std::string>> out;
      out.reserve(n.accounts.size());
      for (const auto& a : n.accounts) out.emplace_back(a.id, a.email);
      return out;
    });
    shim::spawn_detached([app = self->core().app, self, accounts = std::move(accounts)]() mutable {
      return measure_task(app, self, std::move(accounts));
    });
  });
}

void install_help_view(SettingsWindow& window) { install_view(window, "help_page", "HelpPage.qml"); }

}  // namespace kelv::app::settings::general
