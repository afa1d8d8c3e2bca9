/*
 * These helpers check or reshape what the account screens enter before it reaches the database.
 * Saving servers depends on a finished connection test and reads the row back, so the caller gets
 * what was stored and not what was typed. An empty optional inside a successful Result means there
 * is nothing to store or show, which callers must tell apart from an error.
 */
#include "core/commands/accounts/account_support.h"

#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "core/storage/cache/account_settings.h"
#include "core/storage/db/accounts.h"

namespace kelv::core::commands::accounts {

DetectedServers fallback_server_settings(std::string_view address, std::string_view reason) {
  return guess_servers(address, reason);
}

Result<std::optional<records::Account>> save_tested_servers(storage::CacheDb& db, std::string_view account_id,
                                                            const ServerSettings& settings, const ConnectionTest& test) {
  if (!test.incomingOk || !test.smtpOk) return std::optional<records::Account>();
  if (auto r = storage::account_servers_update(db, account_id, stored_form(settings)); !r) return fail(r.error());
  auto account = storage::account_get(db, account_id);
  if (!account) return fail(account.error());
  return std::optional<records::Account>(std::move(*account));
}

Result<std::optional<std::string>> normalize_display_name(std::string_view text) {
  std::vector<char32_t> kept;
  bool pending_blank = false;
  for (const char32_t cp : base::text::code_points(text)) {
    if (base::text::is_white_space(cp)) {
      // A blank is only remembered here and written when a further visible character follows,
      // which trims both ends and shortens runs: "  Ann   Lee " becomes "Ann Lee".
      pending_blank = !kept.empty();
      continue;
    }
    if (pending_blank) kept.push_back(U' ');
    pending_blank = false;
    kept.push_back(cp);
  }
  if (kept.empty()) return std::optional<std::string>();
  // Control characters that count as white space were already folded into blanks by the loop
  // above, so this refuses just the remaining ones.
  for (const char32_t cp : kept)
    if (cp < 32 || (cp >= 127 && cp <= 159))
      return fail(CoreError::invalid(base::texts::CoreText::CommandsAccounts_character_not_allowed_in_the_name));
  // The limit counts code points, not bytes: 80 times "é" passes although it takes 160 bytes in
  // UTF-8.
  if (kept.size() > 80)
    return fail(CoreError::invalid(base::texts::CoreText::CommandsAccounts_name_too_long_80_characters_at));
  std::string out;
  for (const char32_t cp : kept) base::text::append_utf8(out, cp);
  return std::optional<std::string>(std::move(out));
}

Result<void> check_pop3_retention(std::optional<std::uint32_t> delete_after_days) {
  if (delete_after_days && *delete_after_days == 0)
    return fail(CoreError::invalid(base::texts::CoreText::CommandsAccounts_retention_period_of_zero));
  return {};
}

Result<storage::CacheStats> storage_usage(storage::CacheDb& db) { return storage::cache_stats(db); }

}  // namespace kelv::core::commands::accounts
