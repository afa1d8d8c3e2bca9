#include "app/accounts_setup/setup_controller.h"

#include "app/accounts_setup/account_colour.h"
#include "app/accounts_setup/setup_form.h"
#include "app/texts/failure_cause.h"
#include "core/oauth/provider_config.h"
#include "base/text/unicode.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::accounts_setup {

const char* const SetupController::kAppPasswordPage = "https://myaccount.google.com/apppasswords";
const char* const SetupController::kSupportMail = "mailto:assistance@kelvaran.app";

namespace {

std::string s(const QVariant& v) { return v.toString().toStdString(); }

ServerPair pair_of(const accounts::ServerSettings& s) {
  auto p = make_server_pair(s.imapHost, s.imapPort, s.imapSecurity, s.smtpHost, s.smtpPort, s.smtpSecurity);
  p.protocol = s.protocol;
  return p;
}

accounts::ServerSettings settings_of(const ServerPair& p) {
  accounts::ServerSettings s;
  s.imapHost = p.imapHost;
  s.imapPort = p.imapPort;
  s.imapSecurity = p.imapSecurity;
  s.smtpHost = p.smtpHost;
  s.smtpPort = p.smtpPort;
  s.smtpSecurity = p.smtpSecurity;
  s.protocol = p.protocol;
  // Certificates that do not verify are accepted by their pins only.
  s.allowInvalidCerts = false;
  return s;
}

core::records::Account new_account(const std::string& address, const ServerPair& p) {
  core::records::Account a;
  a.email = address;
  a.imapHost = p.imapHost;
  a.imapPort = p.imapPort;
  a.imapSecurity = p.imapSecurity;
  a.smtpHost = p.smtpHost;
  a.smtpPort = p.smtpPort;
  a.smtpSecurity = p.smtpSecurity;
  a.protocol = p.protocol;
  a.authMethod = core::records::AuthMethod::Password;
  a.pop3.leaveOnServer = true;
  a.color = account_colour(address);
  return a;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

const char* kind_name(texts::NoticeKind kind) {
  switch (kind) {
    case texts::NoticeKind::ConnectionRefused: return "ConnectionRefused";
    case texts::NoticeKind::ConnectFailed: return "ConnectFailed";
    case texts::NoticeKind::DetectFailed: return "DetectFailed";
    case texts::NoticeKind::SaveFailed: return "SaveFailed";
    default: return "Notice";
  }
}

}  // namespace

SetupController::SetupController(ui::Accounts& accounts, SetupWindow window, SetupCore core, SetupHooks hooks)
    : accounts_(accounts), window_(std::move(window)), core_(std::move(core)), hooks_(std::move(hooks)) {}

std::shared_ptr<SetupController> SetupController::install(ui::Accounts& accounts, SetupWindow window, SetupCore core,
                                                          SetupHooks hooks) {
  std::shared_ptr<SetupController> self(
      new SetupController(accounts, std::move(window), std::move(core), std::move(hooks)));
  std::weak_ptr<SetupController> weak = self;
  auto with = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto c = weak.lock()) fn(*c, std::forward<decltype(args)>(args)...);
    };
  };
  accounts.on_submit_address(with([](SetupController& c) { c.start_setup_from_address(); }));
  accounts.on_search_further(with([](SetupController& c) { c.redetect_servers(true); }));
  accounts.on_setup_finish(with([](SetupController& c) { c.finish(); }));
  accounts.on_accept_certificate_and_retry(with([](SetupController& c) { c.accept_certificate_and_retry(); }));
  accounts.on_confirm_servers_and_retry(with([](SetupController& c) { c.confirm_servers_and_retry(); }));
  accounts.on_open_url(with([](SetupController& c, const QString& url) { c.open_setup_link(url); }));
  accounts.on_google_access_blocked(with([](SetupController& c) { c.google_access_blocked(); }));
  accounts.on_google_sign_in(with([](SetupController& c) { c.open_google_page(); }));
  accounts.on_setup_use_app_password(with([](SetupController& c) { c.use_app_password(); }));
  // A provider's sign-in is offered only when this build carries its client identifier.
  const bool google = core::oauth::google_oauth_configured();
  const bool microsoft = core::oauth::microsoft_oauth_configured();
  accounts.set_google_offered(google);
  accounts.set_microsoft_offered(microsoft);
  kelv::log::get("app")->info("connexions intégrées : Google {}, Microsoft {}", google, microsoft);
  return self;
}

void SetupController::set_notice(const char* property, int kind, const QString& text, const QString& detail) {
  ui::Notice n;
  n.kind = kind;
  n.text = text;
  n.detail = detail;
  window_.set(property, QVariant::fromValue(n));
}

void SetupController::clear_warnings() {
  warned_servers_.reset();
  confirmed_servers_.reset();
  accounts_.set_foreign_servers_warning(QString());
  accounts_.set_unencrypted_warning(false);
  accounts_.set_server_warning_confirmed(false);
}

void SetupController::fill_server_form(const ServerPair& p) {
  window_.set("setup_imap_host", q(p.imapHost));
  window_.set("setup_imap_port", QString::number(p.imapPort));
  window_.set("setup_imap_security", index_of_security(p.imapSecurity));
  window_.set("setup_smtp_host", q(p.smtpHost));
  window_.set("setup_smtp_port", QString::number(p.smtpPort));
  window_.set("setup_smtp_security", index_of_security(p.smtpSecurity));
  accounts_.set_setup_protocol(p.protocol == IncomingProtocol::Pop3 ? ui::SetupProtocol::Pop3 : ui::SetupProtocol::Imap);
}

void SetupController::apply_oauth_provider(const std::string& address, const ServerPair* detected,
                                           const DetectedSide* found) {
  const auto provider = oauth_provider_for(address, detected, found).value_or("");
  QString offered;
  if (provider == "google" && accounts_.get_google_offered()) offered = QStringLiteral("google");
  if (provider == "microsoft" && accounts_.get_microsoft_offered()) offered = QStringLiteral("microsoft");
  accounts_.set_oauth_provider(offered);
  accounts_.set_microsoft_sign_in_unavailable(provider == "microsoft" && !accounts_.get_microsoft_offered());
}

void SetupController::start_setup_from_address() {
  auto address = checked_address(s(window_.get("setup_email")));
  if (!address) {
    set_notice("setup_notice", static_cast<int>(texts::NoticeKind::InvalidEmail));
    return;
  }
  set_notice("setup_notice", 0);
  set_notice("accounts_notice", 0);
  window_.set("accounts_page_open", false);
  window_.set("setup_server_form_open", false);
  window_.set("setup_open", true);
  accounts_.set_browser_sign_in_abandoned(false);
  clear_warnings();
  accepted_ = {};
  // A test that waited for the servers of the address before is void.
  if (test_awaits_detection_) {
    test_awaits_detection_.reset();
    window_.set("setup_busy", false);
  }
  const auto suggestion = suggest_servers(*address);
  fill_server_form(suggestion.servers);
  accounts_.set_detected_provider_name(suggestion.preset ? q(std::string(suggestion.preset->label)) : QString());
  accounts_.set_detected_provider_id(suggestion.preset ? q(std::string(suggestion.preset->id)) : QString());
  // A new address starts with no result and with the details and the
  // detector's notes folded away; the wider search keeps all of these.
  clear_detection_result();
  accounts_.set_detection_details_open(false);
  accounts_.set_detection_log_open(false);
  apply_oauth_provider(*address, nullptr, nullptr);
  accounts_.set_setup_step(ui::SetupStep::Password);
  start_detection(*address, false);
}

// The detector's notes, a row each in the interface language and otherwise
// unchanged: a note that holds a line break stays one row.
void SetupController::set_detection_log(const std::vector<base::texts::CodedText>& notes) {
  auto* model = dynamic_cast<ui::RowModel<ui::TextLine>*>(accounts_.get_detection_log());
  if (model == nullptr) {
    model = new ui::RowModel<ui::TextLine>(&accounts_);
    accounts_.set_detection_log(model);
  }
  std::vector<ui::TextLine> rows;
  rows.reserve(notes.size());
  for (const auto& note : notes) {
    ui::TextLine line;
    line.text = q(note.render());
    rows.push_back(std::move(line));
  }
  model->set_rows(std::move(rows));
}

void SetupController::clear_detection_result() {
  accounts_.set_detection_source(QString());
  accounts_.set_detection_flag_b(false);  // incoming server answered
  accounts_.set_detection_flag_c(false);  // outgoing server answered
  accounts_.set_detection_flag(false);    // wider search offered
  set_detection_log({});
}

void SetupController::redetect_servers(bool exhaustive) {
  const auto address = std::string(base::text::trim_unicode_space(s(window_.get("setup_email"))));
  start_detection(address, exhaustive);
}

void SetupController::start_detection(const std::string& address, bool exhaustive) {
  detection_.reset();
  servers_from_detection_ = false;
  // A certificate refused by the servers of the earlier search is no longer
  // offered: the new search may name other servers.
  accounts_.set_certificate_rejected(false);
  accounts_.set_certificate_fingerprint(QString());
  offered_ = {};
  accounts_.set_detection_phase(exhaustive ? ui::DetectionPhase::WiderSearch : ui::DetectionPhase::LookingUp);
  accounts_.set_setup_detecting(true);
  // A new search: no result yet, and no connection test of an older one.
  accounts_.set_setup_flag(false);
  accounts_.set_setup_result_flag(false);
  const auto generation = ++generation_;
  // A test waiting for the servers waits for this newer search instead.
  if (test_awaits_detection_) test_awaits_detection_ = generation;
  shim::spawn_detached([weak = weak_from_this(), detect = core_.detect,
                        request = Detection{address, suggest_servers(address), {}}, exhaustive, generation]() mutable {
    return detect_servers_task(std::move(weak), std::move(detect), std::move(request), exhaustive, generation);
  });
}

boost::asio::awaitable<void> SetupController::detect_servers_task(std::weak_ptr<SetupController> weak,
                                                                  decltype(SetupCore::detect) detect, Detection request,
                                                                  bool exhaustive, std::uint64_t generation) {
  auto running = detect(request.address, exhaustive);
  request.detected = co_await std::move(running);
  runtime::post_to_ui([weak, generation, request = std::move(request)]() mutable {
    if (auto self = weak.lock()) self->complete_server_detection(generation, std::move(request));
  });
}

void SetupController::complete_server_detection(std::uint64_t generation, Detection result) {
  // Only the latest detection is shown; an earlier one that ends later is
  // dropped.
  if (generation != generation_.load()) return;
  accounts_.set_setup_detecting(false);
  const auto& d = result.detected;
  DetectedSide found{d.incomingFound, d.smtpFound, d.provider};
  const auto detected = pair_of(d.settings);
  const auto merged = merge_detected_servers(result.suggestion.servers, detected, found);
  const bool form_open = window_.get("setup_server_form_open").toBool();
  if (!form_open) fill_server_form(merged);
  detected_servers_ = merged;
  // The built-in provider's own servers are trusted; anything else the
  // detection brought is confirmed before the password goes there.
  servers_from_detection_ = (found.incomingFound || found.smtpFound) &&
                            (!result.suggestion.preset || merged != result.suggestion.servers);
  ui::DetectionPhase phase = ui::DetectionPhase::BothFound;
  if (found.incomingFound != found.smtpFound) phase = ui::DetectionPhase::OneFound;
  else if (!found.incomingFound) phase = result.suggestion.preset ? ui::DetectionPhase::ProviderKnown : ui::DetectionPhase::Estimated;
  accounts_.set_detection_source(q(d.source.value_or(std::string())));
  accounts_.set_detection_flag_b(found.incomingFound);
  accounts_.set_detection_flag_c(found.smtpFound);
  accounts_.set_detection_flag(d.canWiden);
  // Both servers came from the search: the form holds what it found.
  accounts_.set_setup_flag(found.incomingFound && found.smtpFound);
  set_detection_log(d.notes);
  accounts_.set_detection_phase(phase);
  if (phase != ui::DetectionPhase::BothFound && !result.suggestion.preset) {
    // Nothing or only one side answered: the user checks the servers.
    window_.set("setup_server_form_open", true);
    if (phase == ui::DetectionPhase::Estimated) {
      // Servers only estimated: the accounts page asks the user to check
      // them, under its notice.
      set_notice("accounts_notice", static_cast<int>(texts::NoticeKind::GuessedServers));
      window_.set("accounts_page_open", true);
    }
  }
  apply_oauth_provider(result.address, &detected, &found);
  detection_ = std::move(result);
  if (test_awaits_detection_ == generation) {
    test_awaits_detection_.reset();
    window_.set("setup_busy", false);
    // A result the user has to check first opens the form, and the test
    // waits for the user; otherwise it goes on with what was found.
    if (!window_.get("setup_server_form_open").toBool()) test_and_save();
  }
}

ServerPair SetupController::form_servers_or_detected(bool& ok) {
  ok = true;
  ServerForm form;
  form.imapHost = s(window_.get("setup_imap_host"));
  form.imapPort = s(window_.get("setup_imap_port"));
  form.imapSecurity = window_.get("setup_imap_security").toInt();
  form.smtpHost = s(window_.get("setup_smtp_host"));
  form.smtpPort = s(window_.get("setup_smtp_port"));
  form.smtpSecurity = window_.get("setup_smtp_security").toInt();
  form.protocol = static_cast<int>(accounts_.get_setup_protocol());
  const bool form_open = window_.get("setup_server_form_open").toBool();
  if (base::text::trim_unicode_space(form.imapHost).empty() && !form_open && detection_)
    return detected_servers_;
  auto read = read_server_form(form);
  if (!read) {
    ok = false;
    set_notice("setup_notice", static_cast<int>(read.error()));
    window_.set("accounts_page_open", true);
    window_.set("setup_server_form_open", true);
    return {};
  }
  return *read;
}

std::vector<std::string> SetupController::configured_addresses() const {
  std::vector<std::string> out;
  if (auto* rows = dynamic_cast<ui::RowModel<ui::AccountRow>*>(accounts_.get_accounts())) {
    for (const auto& r : rows->rows()) out.push_back(r.email.toStdString());
  }
  return out;
}

void SetupController::test_and_save() {
  // Its own flag: a test under way. setup_open says that the setup is
  // shown, and stays true after a failed test, which the user tries again.
  if (window_.get("setup_busy").toBool()) return;
  auto address = checked_address(s(window_.get("setup_email")));
  if (!address) {
    set_notice("setup_notice", static_cast<int>(texts::NoticeKind::InvalidEmail));
    return;
  }
  // Caught here, before any server hears the password, rather than by the
  // store refusing a second row for the address.
  if (address_in_use(*address, configured_addresses())) {
    set_notice("setup_notice", static_cast<int>(texts::NoticeKind::AddressInUse));
    return;
  }
  const std::string password = s(window_.get("setup_password"));
  if (password.empty()) {
    set_notice("setup_notice", static_cast<int>(texts::NoticeKind::PasswordMissing));
    return;
  }
  // No servers typed and none detected yet: the test waits for the
  // detection rather than trying the guess the form was filled with.
  if (!window_.get("setup_server_form_open").toBool() && !detection_) {
    if (!accounts_.get_setup_detecting()) start_detection(*address, false);
    test_awaits_detection_ = generation_.load();
    set_notice("setup_notice", 0);
    set_notice("accounts_notice", 0);
    window_.set("setup_busy", true);
    return;
  }
  // A lookup that did not find both servers is no ground for a test, even
  // for a known provider: the form opens with what is known, and the test
  // waits for the user to check it.
  if (!window_.get("setup_server_form_open").toBool() && detection_ &&
      !(detection_->detected.incomingFound && detection_->detected.smtpFound)) {
    window_.set("setup_server_form_open", true);
    return;
  }
  bool ok = false;
  const auto servers = form_servers_or_detected(ok);
  if (!ok) return;

  const auto origin = servers_from_detection_ && servers == detected_servers_ ? ServerOrigin::Detected
                                                                               : ServerOrigin::Typed;
  const auto foreign = foreign_hosts(*address, servers, origin);
  const bool clear_text = uses_unencrypted(servers);
  if ((!foreign.empty() || clear_text) && confirmed_servers_ != servers) {
    warned_servers_ = servers;
    accounts_.set_server_warning_confirmed(false);
    accounts_.set_foreign_servers_warning(q(joined(foreign, ", ")));
    accounts_.set_unencrypted_warning(clear_text);
    return;
  }

  // A try starts from no notice: neither a failure of the last try nor the
  // lookup's word on the servers it guessed.
  set_notice("setup_notice", 0);
  set_notice("accounts_notice", 0);
  accounts_.set_certificate_rejected(false);
  accounts_.set_foreign_servers_warning(QString());
  accounts_.set_unencrypted_warning(false);
  window_.set("setup_busy", true);
  window_.set("setup_open", true);
  accounts_.set_setup_result_flag(true);

  const accounts::CertificatePins pins = accounts_.get_allow_invalid_certs() ? accepted_ : accounts::CertificatePins{};
  accounts::ConnectionTestOptions options;
  options.incoming_pinned_cert = pins.incoming;
  options.smtp_pinned_cert = pins.smtp;
  SetupInput input{*address, password, servers, options, pins, accounts_.get_remember_password()};
  shim::spawn_detached([weak = weak_from_this(), core = core_, input = std::move(input)]() mutable {
    return test_and_save_task(std::move(weak), std::move(core), std::move(input));
  });
}

boost::asio::awaitable<void> SetupController::test_and_save_task(std::weak_ptr<SetupController> weak, SetupCore core,
                                                                 SetupInput input) {
  TestRun run;
  run.address = input.address;
  auto testing = core.test(settings_of(input.servers), input.address, input.password, input.options);
  const auto result = co_await std::move(testing);
  run.failure = failure_of_test(result);
  if (!run.failure) {
    auto adding = core.add(new_account(input.address, input.servers), std::move(input.password),
                           input.rememberPassword, input.pins);
    auto added = co_await std::move(adding);
    if (!added) {
      run.save_error = added.error();
    } else {
      run.account_id = added->id;
    }
  }
  runtime::post_to_ui([weak, run = std::move(run)]() mutable {
    if (auto self = weak.lock()) self->complete_test(std::move(run));
  });
}

void SetupController::complete_test(TestRun run) {
  window_.set("setup_busy", false);
  accounts_.set_setup_result_flag(false);
  auto log = kelv::log::get("app");
  if (run.failure) {
    const auto& f = *run.failure;
    log->warn("ajout de compte : {} {}", kind_name(f.kind), f.text);
    // The servers' own words are for the log only.
    if (!f.server_words.empty()) log->warn("ajout de compte : réponse des serveurs : {}", f.server_words);
    // A failure that is only certificates to accept is told by the
    // certificate notice alone, under its own headline ("TLS certificate
    // can't be verified"); a side that failed otherwise keeps the notice.
    const bool only_certificates = f.certificate_offered() && (f.incoming_detail.empty() || f.incoming_certificate) &&
                                   (f.smtp_detail.empty() || f.smtp_certificate);
    if (only_certificates) set_notice("setup_notice", 0);
    else set_notice("setup_notice", static_cast<int>(f.kind), q(f.text), q(f.detail));
    if (f.certificate_offered()) {
      offered_ = {f.incoming_certificate, f.smtp_certificate};
      std::vector<std::string> lines;
      if (f.incoming_certificate)
        lines.push_back((accounts_.get_setup_protocol() == ui::SetupProtocol::Pop3 ? "POP3 " : "IMAP ") + *f.incoming_certificate);
      if (f.smtp_certificate) lines.push_back("SMTP " + *f.smtp_certificate);
      accounts_.set_certificate_fingerprint(q(joined(lines, "\n")));
      accounts_.set_certificate_rejected(true);
    }
    return;
  }
  if (run.save_error) {
    log->warn("ajout de compte : {} {}", kind_name(texts::NoticeKind::SaveFailed), run.save_error->text());
    set_notice("setup_notice", static_cast<int>(texts::NoticeKind::SaveFailed),
               q(texts::failure_notice_text(*run.save_error)));
    return;
  }
  log->info("compte ajouté : {}", run.address);
  complete_account_added(run.account_id, run.address);
}

void SetupController::complete_account_added(const std::string& account_id, const std::string& address) {
  if (hooks_.account_added) hooks_.account_added(account_id);
  if (accounts_.get_setup_first_address()) {
    close_setup(false);
    accounts_.set_setup_step(ui::SetupStep::Added);
    if (hooks_.offer_enrolment) hooks_.offer_enrolment(address);
  } else {
    close_setup(true);
  }
}

void SetupController::accept_certificate_and_retry() {
  if (!offered_.incoming && !offered_.smtp) return;
  // Only the certificates shown are accepted; a side without an offer
  // keeps the pin it had.
  if (offered_.incoming) accepted_.incoming = offered_.incoming;
  if (offered_.smtp) accepted_.smtp = offered_.smtp;
  accounts_.set_allow_invalid_certs(true);
  test_and_save();
}

void SetupController::confirm_servers_and_retry() {
  if (!warned_servers_) return;
  confirmed_servers_ = warned_servers_;
  accounts_.set_server_warning_confirmed(true);
  test_and_save();
}

void SetupController::finish() { close_setup(true); }

void SetupController::close_setup(bool hide) {
  ++generation_;  // a detection still running is dropped
  test_awaits_detection_.reset();
  window_.set("setup_open", false);
  window_.set("setup_busy", false);
  window_.set("setup_server_form_open", false);
  window_.set("setup_password", QString());
  window_.set("setup_email", QString());
  window_.set("accounts_page_open", false);
  set_notice("setup_notice", 0);
  set_notice("accounts_notice", 0);
  accounts_.set_setup_step(ui::SetupStep::Address);
  accounts_.set_setup_result_flag(false);
  accounts_.set_setup_error(QString());
  accounts_.set_sign_in_provider(QString());
  accounts_.set_oauth_state(ui::OauthState::None);
  accounts_.set_browser_sign_in_abandoned(false);
  accounts_.set_certificate_rejected(false);
  accounts_.set_certificate_fingerprint(QString());
  accounts_.set_allow_invalid_certs(false);
  accounts_.set_detection_phase(ui::DetectionPhase::None);
  accounts_.set_setup_detecting(false);
  clear_detection_result();
  clear_warnings();
  detection_.reset();
  servers_from_detection_ = false;
  offered_ = {};
  accepted_ = {};
  ++sign_in_attempt_;
  sign_in_return_step_ = ui::SetupStep::Address;
  if (hide) window_.set("add_account_open", false);
}

void SetupController::begin_browser_sign_in(const QString& provider) {
  if (provider != QLatin1String("google") && provider != QLatin1String("microsoft")) return;
  ++sign_in_attempt_;
  if (const ui::SetupStep step = accounts_.get_setup_step(); step != ui::SetupStep::BrowserSignIn) sign_in_return_step_ = step;
  accounts_.set_setup_step(ui::SetupStep::BrowserSignIn);
  set_notice("setup_notice", 0);
  // The sign-in replaces the detection: its indicator stops, and the wider
  // search that belongs to it goes.
  accounts_.set_setup_detecting(false);
  accounts_.set_detection_flag(false);
  accounts_.set_sign_in_step_flag(false);
  accounts_.set_setup_signed_in(false);
  accounts_.set_sign_in_provider(provider);
  accounts_.set_browser_sign_in_abandoned(false);
}

void SetupController::google_access_blocked() {
  ++sign_in_attempt_;
  accounts_.set_sign_in_provider(QString());
  accounts_.set_setup_step(sign_in_return_step_);
  accounts_.set_oauth_state(ui::OauthState::Refused);
}

void SetupController::complete_setup_sign_in(int kind, const QString& text) {
  ++sign_in_attempt_;
  // Whatever the outcome, the setup starts clean again from the page the
  // sign-in left: no error of an earlier try, no detection shown running.
  accounts_.set_setup_error(QString());
  accounts_.set_setup_detecting(false);
  accounts_.set_sign_in_provider(QString());
  accounts_.set_setup_step(sign_in_return_step_);
  accounts_.set_browser_sign_in_abandoned(kind == 1);
  // A cancelled or unanswered sign-in leaves the page it started from as it
  // was: the Google page stays, with the abandoned notice after a silence.
  switch (kind) {
    case 0:
    case 1: break;
    case 2: accounts_.set_oauth_state(ui::OauthState::Refused); break;
    case 3: accounts_.set_setup_step(ui::SetupStep::OrganisationRefused); break;
    default: set_notice("setup_notice", static_cast<int>(texts::NoticeKind::ConnectFailed), text); break;
  }
}

void SetupController::open_google_page() {
  set_notice("setup_notice", 0);
  accounts_.set_browser_sign_in_abandoned(false);
  accounts_.set_invitation_details_open(false);
  accounts_.set_oauth_state(ui::OauthState::GooglePage);
}

void SetupController::use_app_password() {
  ++sign_in_attempt_;
  accounts_.set_sign_in_provider(QString());
  accounts_.set_oauth_state(ui::OauthState::None);
  accounts_.set_browser_sign_in_abandoned(false);
  accounts_.set_app_password_mode(true);
  set_notice("setup_notice", 0);
  // The step a running sign-in left, else the one shown now: a sign-in of
  // earlier in this setup says nothing about where the user is.
  const ui::SetupStep current = accounts_.get_setup_step();
  const ui::SetupStep back = current == ui::SetupStep::BrowserSignIn ? sign_in_return_step_ : current;
  if (back == ui::SetupStep::Password) {
    accounts_.set_setup_step(ui::SetupStep::Password);
    return;
  }
  if (s(window_.get("setup_email")).find('@') != std::string::npos) {
    start_setup_from_address();
    return;
  }
  accounts_.set_other_address_chosen(true);
  accounts_.set_setup_step(ui::SetupStep::Address);
}

void SetupController::leave_browser_sign_in() {
  ++sign_in_attempt_;
  accounts_.set_sign_in_provider(QString());
  accounts_.set_oauth_state(ui::OauthState::None);
  accounts_.set_browser_sign_in_abandoned(false);
  set_notice("setup_notice", 0);
  if (accounts_.get_setup_step() == ui::SetupStep::BrowserSignIn) accounts_.set_setup_step(sign_in_return_step_);
}

void SetupController::browser_sign_in_added(const std::string& account_id, const std::string& address) {
  kelv::log::get("app")->info("compte ajouté (OAuth) : {}", address);
  accounts_.set_setup_signed_in(true);
  complete_account_added(account_id, address);
}

void SetupController::open_setup_link(const QString& url) {
  auto log = kelv::log::get("app");
  if (url != QLatin1String(kAppPasswordPage) && url != QLatin1String(kSupportMail)) {
    log->warn("lien refusé : {}", url.toStdString());
    return;
  }
  log->info("ouverture hors de l'appli : {}", url.toStdString());
  if (!hooks_.open_external) return;
  if (auto failed = hooks_.open_external(url)) log->warn("ouverture du lien impossible : {}", *failed);
}

}  // namespace kelv::app::accounts_setup
