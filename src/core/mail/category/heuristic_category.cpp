/*
 * Sorts a message into one of four inbox categories by fixed rules. `cues_of` first reduces the
 * headers and the sender address to three flags, and `heuristic_category` then combines them with
 * phrases found in the subject, the first matching rule deciding. The subject never acts alone:
 * without a flag the message stays Primary. `cue_header_value` is a separate lookup of one field
 * by name, which the rules do not go through.
 */
#include "core/mail/category/heuristic_category.h"

#include <array>

#include "base/text/charsets.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::category {

namespace text = kelv::base::text;

namespace {

// Indexed by the numeric value of `InboxCategory`, so the order must follow that enum.
constexpr std::array<std::string_view, 4> kNames = {"primary", "newsletters", "promotions", "notifications"};

// Presence is enough; the value of these fields is not looked at.
constexpr std::array<std::string_view, 8> kCampaignFields = {
    "x-campaign", "x-campaignid", "x-mc-user", "x-mailchimp-campaign",
    "x-mailin-campaign", "x-klaviyo", "x-hs-campaign", "x-marketing",
};

// Searched for in the lower-cased X-Mailer value, so entries must be lower-case.
constexpr std::array<std::string_view, 7> kMailingServices = {
    "mailchimp", "sendinblue", "brevo", "klaviyo", "hubspot", "activecampaign", "mailjet",
};

// Anywhere in the prepared local part.
constexpr std::array<std::string_view, 6> kAutomatedInside = {
    "noreply", "donotreply", "nepasrepondre", "nichtantworten", "mailerdaemon", "notification",
};

// At the start of the prepared local part.
constexpr std::array<std::string_view, 19> kAutomatedPrefixes = {
    "notify",  "alert",   "security", "postmaster",  "bounce",  "automated", "system",
    "verify",  "account", "verification", "receipt", "order",   "billing",   "invoice",
    "facturation", "facture", "commande", "bestellung", "rechnung",
};

// Matched as substrings of the lower-cased subject, so entries must be lower-case, and a stem can
// cover several forms: "expédi" matches both "expédié" and "expédition".
constexpr std::array<std::string_view, 41> kTransactionalPhrases = {
    // French
    "code de vérification", "code de confirmation", "votre code", "mot de passe", "connexion à votre",
    "nouvelle connexion", "facture", "reçu", "votre commande", "commande n", "confirmation de commande", "expédi",
    "livraison de votre", "alerte", "sécurité", "vérifiez votre", "confirmez votre",
    // English
    "verification code", "your code", "password", "sign-in", "sign in", "new login", "invoice", "receipt",
    "your order", "order confirmation", "has shipped", "delivery", "security alert", "verify your", "confirm your",
    // German
    "bestätigungscode", "passwort", "anmeldung", "rechnung", "ihre bestellung", "bestellbestätigung", "versand",
    "sicherheitswarnung", "bestätigen sie",
};

constexpr std::array<std::string_view, 25> kPromotionalPhrases = {
    // French
    "promo", "soldes", "% de réduction", "réduction", "offre spéciale", "offre exclusive", "code promo",
    "livraison offerte", "black friday", "derniers jours", "jusqu'à -", "bon plan",
    // English and shared
    "-%", "% off", "sale", "discount", "deal", "free shipping", "limited time", "exclusive offer",
    // German
    "rabatt", "angebot", "gutschein", "sonderangebot", "versandkostenfrei",
};

// The size is deduced, so tables of any length can be passed. An empty entry would match every
// text and must not be added.
template <std::size_t N>
bool contains_any(std::string_view haystack, const std::array<std::string_view, N>& needles) {
  for (std::string_view n : needles)
    if (haystack.find(n) != std::string_view::npos) return true;
  return false;
}

template <std::size_t N>
bool starts_with_any(std::string_view s, const std::array<std::string_view, N>& prefixes) {
  for (std::string_view p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

// The header lookup over text already known to be UTF-8 (one pass over
// the block per lookup: cue_header_value).
std::optional<std::string> lookup(std::string_view headers, std::string_view name) {
  // Returns the line without its LF or CR LF and moves `pos` past it. After the last line `pos` is
  // one more than the size, which ends both loops below.
  auto next_line = [&](std::size_t& pos) {
    std::size_t nl = headers.find('\n', pos);
    if (nl == std::string_view::npos) nl = headers.size();
    std::string_view line = headers.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  std::size_t pos = 0;
  while (pos <= headers.size()) {
    std::string_view line = next_line(pos);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The first field with this name wins; later ones are not reached.
    if (!text::ascii_iequals(text::trim_unicode_space(line.substr(0, colon)), name)) continue;
    std::string value(text::trim_unicode_space(line.substr(colon + 1)));
    // Lines that start with a space or tab continue the value and are joined by one space: "a"
    // followed by a tab and "b" gives "a b". An empty line ends the value.
    while (pos <= headers.size()) {
      std::size_t mark = pos;
      std::string_view more = next_line(pos);
      if (more.empty() || (more.front() != ' ' && more.front() != '\t')) {
        pos = mark;
        break;
      }
      value.push_back(' ');
      value.append(text::trim_unicode_space(more));
    }
    return value;
  }
  return std::nullopt;
}

// `list` stands for bulk or list mail, `campaign` for traces of a mailing tool, and `sender` for
// mail sent by a machine, known from a header or from the address.
struct Cues {
  bool list = false;
  bool campaign = false;
  bool sender = false;
};

// The cues read every field through HeaderFields::line_value, which keeps
// the meaning of `lookup` above with one pass over the block.
bool list_cue(const text::HeaderFields& h) {
  if (h.line_value("list-unsubscribe")) return true;
  const std::string precedence = text::ascii_lower(h.line_value("precedence").value_or(""));
  if (precedence.find("bulk") != std::string::npos) return true;
  // List-Id alone is not enough: Precedence must mention "list" as well, whereas List-Unsubscribe
  // or a bulk precedence counts without other signs.
  return h.line_value("list-id") && precedence.find("list") != std::string::npos;
}

bool campaign_cue(const text::HeaderFields& h) {
  for (std::string_view field : kCampaignFields)
    if (h.line_value(field)) return true;
  const auto mailer = h.line_value("x-mailer");
  return mailer && contains_any(text::ascii_lower(*mailer), kMailingServices);
}

// "no" is the value for mail written by a person, so any other value counts as automatic.
bool auto_submitted(const text::HeaderFields& h) {
  const auto v = h.line_value("auto-submitted");
  return v && !text::ascii_iequals(text::trim_unicode_space(*v), "no");
}

// Separators are dropped and letters lower-cased before matching, so "No-Reply" and "no_reply"
// both become "noreply". The prefix table applies at the start only: "order-update" matches,
// "reorder" does not. An address without "@" is used whole.
bool automated_sender(std::string_view address) {
  std::string local;
  for (char c : address.substr(0, address.find('@'))) {
    if (c == '+' || c == '-' || c == '.' || c == '_') continue;
    local.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
  return contains_any(local, kAutomatedInside) || starts_with_any(local, kAutomatedPrefixes);
}

Cues cues_of(const CategoryInput& in) {
  Cues c;
  // Declared outside the `if`, because `fields` may point into it. Headers are parsed here only
  // when the caller passed no parsed fields; with neither, the header flags stay false.
  std::optional<text::HeaderFields> own;
  if (!in.fields && in.headers) own.emplace(*in.headers);
  if (const text::HeaderFields* fields = in.fields ? in.fields : own ? &*own : nullptr) {
    const text::HeaderFields& h = *fields;
    c.list = list_cue(h);
    c.campaign = campaign_cue(h);
    c.sender = auto_submitted(h);
  }
  // The address is consulted only if Auto-Submitted has not already settled the flag.
  if (!c.sender && in.sender) c.sender = automated_sender(*in.sender);
  return c;
}

}  // namespace

std::string_view category_name(InboxCategory c) {
  const auto i = static_cast<std::size_t>(c);
  // A value outside the table falls back to "primary" instead of reading past the end.
  return i < kNames.size() ? kNames[i] : kNames[0];
}

// Bytes that are not valid UTF-8 are decoded with replacement first, as `lookup` expects UTF-8. It
// returns its own string, so the temporary decoded text may go.
std::optional<std::string> cue_header_value(std::string_view headers, std::string_view name) {
  if (text::is_valid_utf8(headers)) return lookup(headers, name);
  return lookup(text::utf8_lossy_decoder(headers), name);
}

InboxCategory heuristic_category(const CategoryInput& input) {
  const Cues c = cues_of(input);
  // The phrase tables are lower-case, so the subject must be too. A missing subject becomes empty
  // and matches no phrase.
  const std::string subject = text::lower_full(input.subject.value_or(std::string_view{}));
  const bool any = c.list || c.campaign || c.sender;
  // Tested before promotions, so with a flag set "Your order: 10% off" is a notification, though
  // it also holds a promotional phrase.
  if (any && contains_any(subject, kTransactionalPhrases)) return InboxCategory::Notifications;
  // An automated sender alone does not lead here; list or campaign signs are needed.
  if ((c.list || c.campaign) && contains_any(subject, kPromotionalPhrases)) return InboxCategory::Promotions;
  // List mail from a machine without campaign signs is a notification. The same mail with an
  // X-Campaign field falls through to newsletters.
  if (c.list && c.sender && !c.campaign) return InboxCategory::Notifications;
  if (c.list || c.campaign) return InboxCategory::Newsletters;
  if (c.sender) return InboxCategory::Notifications;
  return InboxCategory::Primary;
}

}  // namespace kelv::core::mail::category
