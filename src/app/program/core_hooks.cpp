/*
 * Fills the hook tables of the storage library and the rasteriser of the IMAP library with small
 * adapters over the content analysis, the category rules and the SVG converter. Each table is
 * built locally and handed over whole, so a hook added to one must be set before its set call. The
 * adapters capture nothing: what they work on, the database included, arrives as arguments at each
 * call.
 */
#include "app/program/core_hooks.h"

#include <optional>
#include <string>

#include "core/mail/imap/detail.h"
#include "core/mail/mime/kinds.h"
#include "core/commands/rules/category_rules.h"
#include "base/text/index_text.h"
#include "core/oauth/token_refresh.h"
#include "base/text/subject.h"
#include "core/raster/svg.h"
#include "base/text/base64.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/smime_certs.h"

namespace kelv::app {

namespace {

namespace core = kelv::core;
namespace rules = kelv::core::commands::rules;

// An SVG attachment's content becomes a PNG; false when it cannot (the
// cache then drops the content).
bool rasterize_attachment(core::records::Attachment& a) {
  // Missing content, undecodable base64 and a failed conversion all return before the first
  // assignment, so a false result leaves the attachment as it was.
  if (!a.contentBase64) return false;
  auto bytes = base::text::base64_decode(*a.contentBase64);
  if (!bytes) return false;
  // The view points into the decoded bytes, which must stay alive until the conversion is done.
  std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto converted = core::raster::svg_rasterize_if_svg(a.mime, raw);
  if (!converted) return false;
  a.mime = converted->first;
  // The size counts the image's bytes, not its base64 text: 300 bytes are stored as 400 characters
  // with a size of 300.
  a.size = converted->second.size();
  a.contentBase64 = base::text::base64_encode(
      {reinterpret_cast<const std::uint8_t*>(converted->second.data()), converted->second.size()});
  return true;
}

}  // namespace

void install_core_hooks() {
  core::storage::ContentHooks content;
  content.message_kind_classify = [](const std::optional<std::string>& from, const std::optional<std::string>& subject,
                                     bool notice) { return core::mail::mime::classify_from_columns(from, subject, notice); };
  content.base_subject_for_index = [](std::string_view subject) {
    return base::text::join_two_with_space(subject);
  };
  content.html_to_index_text = [](std::string_view html) -> std::optional<std::string> {
    return base::text::html_to_index_text(html);
  };
  core::storage::set_content_hooks(std::move(content));

  core::storage::CacheHooks cache;
  // The rules are loaded from the database at each call, so a changed rule applies to the next
  // message without installing the hooks again.
  cache.rule_category = [](core::storage::CacheDb& db, const core::storage::RuleSubject& s) {
    return rules::match_category(rules::load_category_rules(db), rules::rule_candidate_of(s));
  };
  cache.rule_condition_matches = [](const core::records::Condition& c, const core::storage::RuleSubject& s) {
    return rules::condition_matches(c, rules::RuleMessage(rules::rule_candidate_of(s)));
  };
  cache.svg_rasterize = rasterize_attachment;
  // The certificate of a verified S/MIME signer is kept for encrypted
  // replies to them, under the rules of peer_certificate_from_signature.
  cache.peer_cert_remember = [](core::storage::CacheDb& db, const core::records::MailSecurity& security,
                                const std::optional<std::string>& sender) {
    // The sender, the signature and the signer's certificate are all needed; when one is absent
    // nothing is remembered.
    if (!sender || !security.signature || !security.signerCertificate) return;
    core::storage::smime_peer_remember_from_signature(db, *security.signature, *security.signerCertificate, *sender);
  };
  core::storage::set_cache_hooks(std::move(cache));

  // Mail sessions renew OAuth access tokens through the OAuth code.
  core::oauth::install_token_refresh();

  // IMAP passes only the SVG bytes, so the type is fixed here, whereas the attachment hook passes
  // the attachment's own type.
  core::mail::imap::set_svg_rasterizer([](std::string_view svg) {
    return core::raster::svg_rasterize_if_svg("image/svg+xml", svg);
  });
}

}  // namespace kelv::app
