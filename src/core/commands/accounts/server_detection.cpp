/*
 * A typed address is turned into a lookup at the configuration service, and the answer into
 * proposed servers with notes for the user. detect_servers does the input and output: it reads the
 * base address from the settings, sends the request and writes the log. detection_from_answer only
 * interprets the status and body, so it can be used without a network. Whatever goes wrong on the
 * way ends in guess_servers, and callers tell a guess from a real answer by incomingFound and
 * smtpFound, which only a complete configuration sets.
 */
#include "core/commands/accounts/server_detection.h"

#include <algorithm>
#include <chrono>


#include "core/api/api_config.h"
#include "base/text/header_text.h"
#include "base/text/idna.h"
#include "base/text/small_text.h"
#include "core/net/mail_error.h"
#include "core/oauth/provider_config.h"
#include "core/records/codec.h"
#include "core/records/service.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"

namespace kelv::core::commands::accounts {
namespace {

std::string_view domain_part(std::string_view address) {
  // The last "@" counts, because a quoted local part may contain one too: "a@b"@example.org gives
  // example.org.
  const auto at = address.rfind('@');
  return at == std::string_view::npos ? address : address.substr(at + 1);
}

// The service's own trace lines, after the notes, as it wrote them.
void add_trace(DetectedServers& d, const std::vector<std::string>& trace) {
  for (const auto& line : trace) d.notes.push_back(base::texts::coded(base::texts::CoreText::CommandsAccounts_detection_trace, line));
}

}  // namespace

std::string address_domain(std::string_view address) {
  // Trimming comes after the split, so blanks next to the "@" go as well: "user@ Example.ORG "
  // gives "example.org".
  return base::text::ascii_lower(base::text::trim_ascii_space(domain_part(address)));
}

// Only the two host names are filled in; ports, security and protocol keep the defaults of
// ServerSettings. The found flags stay false, which marks the result as a guess. Notes added by a
// caller, such as the trace, come after the two set here.
DetectedServers guess_servers(std::string_view address, base::texts::TextArg note) {
  const auto domain = address_domain(address);
  DetectedServers d;
  d.settings.imapHost = "imap." + domain;
  d.settings.smtpHost = "smtp." + domain;
  d.notes.push_back(base::texts::coded(base::texts::CoreText::CommandsAccounts_kelvaran_service, std::move(note)));
  d.notes.emplace_back(base::texts::CoreText::CommandsAccounts_configuration_to_enter_or_check_manually);
  return d;
}

DetectedServers guess_servers(std::string_view address, std::string_view note) {
  // The words go into the plain text member of TextArg. The other callers in this file pass a
  // coded text instead, which is rendered in a language only when shown.
  return guess_servers(address, base::texts::TextArg{std::string(note), {}});
}

std::string autoconfig_url(std::string_view base_url, std::string_view address, bool exhaustive) {
  // A plain ASCII domain goes exactly as typed (spaces and letter case
  // included): the service decides what it makes of it. Only a domain
  // outside ASCII is put in its IDNA form, the one DNS knows it by; one
  // that does not convert goes as typed too.
  const std::string_view domain = domain_part(address);
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative,
  // compare as below 0x80 and pass for ASCII.
  const bool plain_ascii = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const auto ascii = plain_ascii ? std::nullopt : base::text::idna_to_ascii(domain);
  std::string url = std::string(base_url) + "/v1/autoconfig/" + api::api_path_segment(ascii ? *ascii : domain);
  if (exhaustive) url += "?exhaustive=1";
  return url;
}

DetectedServers detection_from_answer(long status, std::string_view body, std::string_view address, bool exhaustive,
                                      std::optional<base::texts::CodedText>* logged_note) {
  using base::texts::CoreText;
  // Cleared first, so that a note left from an earlier call is not logged for an answer that
  // succeeded.
  if (logged_note) logged_note->reset();
  // Builds the guess for each failure below. The note is copied to logged_note before it is moved
  // into the guess; the other way round the log would get an emptied note.
  auto guessed = [&](base::texts::CodedText note, bool logged) {
    if (logged_note && logged) *logged_note = note;
    return guess_servers(address, base::texts::TextArg{{}, {std::move(note)}});
  };
  // This status has to be tested before the general range check, which would otherwise report it
  // as a bare number and not as a request to try again later.
  if (status == 429)
    return guessed(exhaustive ? CoreText::CommandsAccounts_too_many_extended_searches_recently_try
                              : CoreText::CommandsAccounts_too_many_detections_recently_try_again,
                   true);
  // Any status from 200 to 299 goes on to the body; a 404, for example, ends here with "404" in
  // its note.
  if (status < 200 || status > 299)
    return guessed(base::texts::coded(CoreText::CommandsAccounts_detection_response, std::to_string(status)), true);
  auto config = records::read_json<records::MailConfig>(body);
  if (!config)
    return guessed(base::texts::coded(CoreText::CommandsAccounts_unreadable_detection_response, config.error().text()),
                   true);
  // Finding nothing is a valid answer and not a fault of the service, so the guess is made without
  // a log note, and the service's trace follows the guess's own notes.
  if (config->status == "not_found") {
    auto d = guessed(exhaustive ? CoreText::CommandsAccounts_nothing_found_even_with_a_wider
                                : CoreText::CommandsAccounts_no_configuration_found,
                     false);
    add_trace(d, config->trace);
    // A wider search is offered only after a narrow one; once the exhaustive search has found
    // nothing there is nothing wider to try.
    d.canWiden = !exhaustive;
    return d;
  }
  // An unknown security text leaves the configuration incomplete rather
  // than proposing an unencrypted connection.
  const auto choice = records::choose_autoconfig_servers(*config);
  if (!choice) return guessed(CoreText::CommandsAccounts_incomplete_server_configuration, true);
  DetectedServers d;
  d.settings.imapHost = choice->incoming.host;
  d.settings.imapPort = choice->incoming.port;
  d.settings.imapSecurity = choice->incomingSecurity;
  d.settings.smtpHost = choice->outgoing.host;
  d.settings.smtpPort = choice->outgoing.port;
  d.settings.smtpSecurity = choice->outgoingSecurity;
  d.settings.protocol = choice->protocol;
  d.notes.push_back(base::texts::coded(CoreText::CommandsAccounts_configuration_provided_by_the_server_source, config->source));
  add_trace(d, config->trace);
  // The provider is looked up from the issuer only when the answer carries an oidc part; otherwise
  // it stays empty.
  if (const auto& oidc = config->oidc) d.provider = oauth::oauth_provider_for_host(oidc->issuer);
  d.source = config->source;
  // Both flags are set together, since a choice always brings an incoming and an outgoing server.
  // The guesses returned above leave both false.
  d.incomingFound = d.smtpFound = true;
  return d;
}

boost::asio::awaitable<DetectedServers> detect_servers(state::AppState& state, std::string address, bool exhaustive) {
  // The log says the note in the interface language, as the window does.
  auto log_unavailable = [](const base::texts::TextArg& note) {
    kelv::log::get("accounts")->info("détection serveur indisponible : {}", note.render(base::texts::interface_lang()));
  };
  // The note is logged before it is moved into the guess, so the log line and the window tell the
  // same reason.
  auto fallback = [&](base::texts::TextArg note) {
    log_unavailable(note);
    return guess_servers(address, std::move(note));
  };
  auto db = state::database_handle(state);
  // A database or settings error ends in a guess as well, before any request is sent, so the
  // caller has no error path to handle.
  if (!db) co_return fallback(db.error().text_arg());
  auto stored = storage::kv_setting_get(**db, api::kApiBaseUrlSetting);
  if (!stored) co_return fallback(stored.error().text_arg());
  const auto base = api::effective_base_url(*stored, api::kDefaultApiBaseUrl);

  // The shared API client's configuration is copied so that the 35-second timeout holds for this
  // lookup alone.
  auto client_config = api::build_api_http_client().config();
  client_config.timeout = std::chrono::seconds(35);
  const kelv::net::HttpClient client(client_config);
  kelv::net::HttpRequest request;
  request.url = autoconfig_url(base, address, exhaustive);
  // client is a local of this coroutine and so outlives the request, which runs only once it is
  // awaited below.
  auto sending = client.send(std::move(request));
  auto answer = co_await std::move(sending);
  if (!answer) {
    // The transport's own words (French, for the log) stay out of the notes
    // the window shows.
    kelv::log::get("accounts")->info("détection serveur : {}", answer.error().text());
    base::texts::TextArg why{answer.error().text(), {}};
    if (answer.error().kind == kelv::net::HttpErrorKind::Network) {
      why = base::texts::TextArg{{}, {base::texts::CoreText::CommandsAccounts_the_service_cant_be_reached_check}};
    } else if (answer.error().kind == kelv::net::HttpErrorKind::Timeout) {
      why = base::texts::TextArg{{}, {base::texts::CoreText::CommandsAccounts_the_service_didnt_answer_in_time}};
    }
    // The reason is nested: it becomes the datum of the "detection unavailable" text, which in
    // turn becomes the datum of the guess's first note.
    co_return fallback(base::texts::TextArg{
        {}, {base::texts::coded(base::texts::CoreText::CommandsAccounts_detection_unavailable, std::move(why))}});
  }
  std::optional<base::texts::CodedText> logged;
  auto d = detection_from_answer(answer->status, answer->body, address, exhaustive, &logged);
  // logged stays empty both for a found configuration and for "nothing found", so neither is
  // written to the log as an unavailable service.
  if (logged) log_unavailable(base::texts::TextArg{{}, {std::move(*logged)}});
  co_return d;
}

}  // namespace kelv::core::commands::accounts
