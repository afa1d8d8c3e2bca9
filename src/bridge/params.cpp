/*
 * Turns the JSON parameters of a bridge call into typed values, or into a BridgeError whose
 * message normally names the parameter at fault. Readers look their field up through member(), so
 * a missing key and an explicit null look the same to them, then check type and size before
 * handing out a copy. Message and reply parameters also have their message ids rewritten to normal
 * form. The preference functions share one table of rules, bridge_pref_check, which decides both
 * what is shown and what may be changed. Results are returned to the caller; nothing is written to
 * the database here.
 */
#include "bridge/params.h"

#include "core/mail/mime/encode.h"
#include "base/text/unicode.h"
#include "core/records/codec.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"

namespace kelv::bridge {

namespace text = base::text;

namespace {

// Returns a reference into `params`, or to one shared static null, so the result must not outlive
// `params`. A `params` that is not an object also reads as null instead of throwing.
const Json& member(const Json& params, std::string_view name) {
  static const Json null_value;
  if (!params.is_object()) return null_value;
  auto it = params.find(std::string(name));
  return it == params.end() ? null_value : *it;
}

// The JSON library keeps parsed non-negative integers as unsigned, while values built from C++
// ints may be signed, so both forms are tested. 4294967295 passes; 4294967296, -1 and 3.0 do not.
bool is_u32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0xffffffffull;
  if (v.is_number_integer()) {
    const auto x = v.get<std::int64_t>();
    return x >= 0 && x <= 0xffffffffll;
  }
  return false;
}

// Counts length as a browser's string length does: a code point above 0xffff takes two units. "a"
// followed by U+1F600 is 5 bytes in UTF-8 but 1 + 2 = 3 units.
std::size_t utf16_units(std::string_view s) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < s.size()) units += text::next_code_point(s, pos) > 0xffff ? 2 : 1;
  return units;
}

bool all_bytes_within(const std::vector<std::string>& items, std::size_t max_items, std::size_t max_bytes) {
  if (items.size() > max_items) return false;
  for (const auto& i : items) {
    if (i.size() > max_bytes) return false;
  }
  return true;
}

// A Message-ID from the browser goes into a header: it must be one id and
// nothing else (no line break or control to smuggle another header), and it
// is kept in its normal "<id>" form.
bool normalize_ids(std::optional<std::string>& single, std::vector<std::string>& list) {
  auto one = [](std::string& id) {
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and fail
    // the `< 0x20` test, refusing non-ASCII ids at this step.
    for (unsigned char c : id) {
      if (c < 0x20 || c == 0x7f) return false;
    }
    auto n = core::mail::mime::normalize_message_id(id);
    if (!n) return false;
    id = std::move(*n);
    return true;
  };
  if (single && !one(*single)) return false;
  // Ids are rewritten in place one by one, so a failure can leave earlier ones already changed.
  // Callers must drop the whole record on false.
  for (auto& id : list) {
    if (!one(id)) return false;
  }
  return true;
}

}  // namespace

BridgeError bridge_invalid_params(std::string_view name) { return {"invalid_params", std::string(name)}; }

BridgeError bridge_failed_error(const CoreError& e) { return {"failed", e.text()}; }

Json host_device_info() { return Json{{"name", "Kelvaran sur Linux"}, {"platform", "linux"}}; }

std::expected<std::string, BridgeError> required_text_param(const Json& params, std::string_view name,
                                                            std::size_t max_bytes) {
  const Json& v = member(params, name);
  if (!v.is_string()) return std::unexpected(bridge_invalid_params(name));
  // The size is checked through a reference, so an oversized string is refused without being
  // copied.
  const auto& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > max_bytes) return std::unexpected(bridge_invalid_params(name));
  return s;
}

std::expected<std::uint32_t, BridgeError> bridge_u32_param(const Json& params, std::string_view name, bool optional,
                                                           std::uint32_t fallback) {
  const Json& v = member(params, name);
  // Only null or missing gives the fallback. A value of the wrong type or range is refused even
  // when the parameter is optional.
  if (optional && v.is_null()) return fallback;
  if (!is_u32(v)) return std::unexpected(bridge_invalid_params(name));
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

std::expected<bool, BridgeError> bridge_bool_param(const Json& params, std::string_view name) {
  const Json& v = member(params, name);
  if (!v.is_boolean()) return std::unexpected(bridge_invalid_params(name));
  return v.get<bool>();
}

std::expected<std::vector<std::string>, BridgeError> bridge_string_list_param(const Json& params,
                                                                              std::string_view name) {
  const Json& v = member(params, name);
  // An empty list passes; order and duplicates are kept as given.
  if (!v.is_array() || v.size() > 200) return std::unexpected(bridge_invalid_params(name));
  std::vector<std::string> out;
  for (const auto& e : v) {
    if (!e.is_string() || e.get_ref<const std::string&>().size() > 998) return std::unexpected(bridge_invalid_params(name));
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::expected<std::string, BridgeError> bridge_emoji_param(const Json& params) {
  auto raw = required_text_param(params, "emoji", 64);
  if (!raw) return raw;
  const auto cps = text::code_points(*raw);
  std::size_t first = 0, last = cps.size();
  while (first < last && text::is_white_space(cps[first])) ++first;
  while (last > first && text::is_white_space(cps[last - 1])) --last;
  // The limit of 32 counts code points after trimming, and text made only of white space is
  // refused. White space left inside the text fails in the loop below.
  if (first == last || last - first > 32) return std::unexpected(bridge_invalid_params("emoji"));
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    const char32_t c = cps[i];
    if (text::is_white_space(c) || c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == '<' || c == '>') {
      return std::unexpected(bridge_invalid_params("emoji"));
    }
  }
  // The trimmed text, cut at the same code points in the original bytes.
  std::size_t pos = 0, index = 0, start = 0, end = raw->size();
  // Walks the bytes again to turn code point indexes into byte offsets. For two spaces, U+1F44D
  // and a space, first is 2 and last is 3, so start becomes 2, end becomes 6 and the 4 bytes of
  // the emoji are returned. With nothing trimmed at the end, index never meets last inside the
  // loop and end keeps the full size.
  while (pos < raw->size()) {
    const std::size_t before = pos;
    text::next_code_point(*raw, pos);
    if (index == first) start = before;
    if (index == last) {
      end = before;
      break;
    }
    ++index;
  }
  return raw->substr(start, end - start);
}

std::expected<std::string, BridgeError> bridge_partstat_param(const Json& params) {
  auto v = required_text_param(params, "partstat", 20);
  // The match is exact, so lower-case answers are refused. Testing `!v` first keeps the
  // comparisons from reading an absent value.
  if (!v || (*v != "ACCEPTED" && *v != "DECLINED" && *v != "TENTATIVE")) {
    return std::unexpected(bridge_invalid_params("partstat"));
  }
  return v;
}

std::expected<records::ReplyDraft, BridgeError> bridge_reply_draft_param(const Json& params) {
  const Json& v = member(params, "draft");
  auto d = records::read_json_value<records::ReplyDraft>(v);
  const auto refuse = std::unexpected(bridge_invalid_params("draft"));
  if (!d) return refuse;
  const auto& in_reply_to = d->inReplyTo;
  if (d->key.empty() || d->key.size() > 998 || d->messageId.size() > 998 || d->subject.size() > 4000 ||
      d->body.size() > 4000000 || (in_reply_to && in_reply_to->size() > 998) || !all_bytes_within(d->to, 200, 320) ||
      !all_bytes_within(d->cc, 200, 320) || !all_bytes_within(d->references, 200, 998)) {
    return refuse;
  }
  // Runs after the size limits, so only ids of bounded length and number are normalized.
  if (!normalize_ids(d->inReplyTo, d->references)) return refuse;
  return std::move(*d);
}

bool account_excluded_from_bridge(const records::Account& a) {
  // Both conditions must hold: an account of the same provider that signs in another way stays
  // available. The `a.provider` test guards the dereference after it.
  return a.authMethod == records::AuthMethod::Oauth && a.provider && *a.provider == "google";
}

std::expected<records::Account, BridgeError> bridge_account_param(storage::CacheDb& db, const Json& params) {
  auto id = required_text_param(params, "accountId", 200);
  if (!id) return std::unexpected(id.error());
  auto account = storage::account_get(db, *id);
  if (!account) return std::unexpected(bridge_invalid_params("accountId"));
  if (account_excluded_from_bridge(*account)) return std::unexpected(BridgeError{"excluded_account", "excluded_account"});
  return std::move(*account);
}

std::expected<std::string, BridgeError> bridge_thread_id_param(const Json& params) {
  auto id = required_text_param(params, "threadId", 64);
  if (!id) return id;
  if (id->size() != 16) return std::unexpected(bridge_invalid_params("threadId"));
  for (char c : *id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::unexpected(bridge_invalid_params("threadId"));
  }
  return id;
}

std::expected<records::NewEmail, BridgeError> bridge_email_param(const Json& params) {
  const Json& v = member(params, "email");
  if (!v.is_object()) return std::unexpected(bridge_invalid_params("email"));
  Json copy = v;
  // Missing, null and [] all count as no attachments. Anything else is refused with a sentence for
  // the user as the message, not a parameter name.
  if (auto it = copy.find("attachments"); it != copy.end() && !it->is_null() && !(it->is_array() && it->empty())) {
    return std::unexpected(BridgeError{"invalid_params", std::string(kNoWebAttachments)});
  }
  // Fills in fields a caller may leave out before the typed read. A present value of the wrong
  // type is left as it is for read_json_value to judge.
  for (const char* list : {"cc", "bcc", "references"}) {
    if (!copy.contains(list) || copy[list].is_null()) copy[list] = Json::array();
  }
  copy["attachments"] = Json::array();
  for (const char* t : {"subject", "bodyText"}) {
    if (!copy.contains(t) || copy[t].is_null()) copy[t] = "";
  }
  auto email = records::read_json_value<records::NewEmail>(copy);
  if (!email) return std::unexpected(bridge_invalid_params("email"));
  // A message with only cc or bcc recipients passes; the error names "to" when all three lists are
  // empty.
  if (email->to.empty() && email->cc.empty() && email->bcc.empty()) return std::unexpected(bridge_invalid_params("to"));
  if (!normalize_ids(email->inReplyTo, email->references)) return std::unexpected(bridge_invalid_params("email"));
  return std::move(*email);
}

// Unknown means the name is not in the table, Invalid that a known name has a bad value.
// bridge_prefs_merge skips the first and refuses the second.
PrefCheck bridge_pref_check(std::string_view name, const Json& value) {
  auto verdict = [](bool ok) { return ok ? PrefCheck::Valid : PrefCheck::Invalid; };
  if (name == "mutedSince") {
    if (!value.is_object() || value.size() > 10000) return PrefCheck::Invalid;
    for (const auto& [k, v] : value.items()) {
      if (utf16_units(k) > 998 || !v.is_number()) return PrefCheck::Invalid;
    }
    return PrefCheck::Valid;
  }
  if (name == "mutedThreads") {
    if (!value.is_array() || value.size() > 10000) return PrefCheck::Invalid;
    for (const auto& v : value) {
      if (!v.is_string() || utf16_units(v.get_ref<const std::string&>()) > 998) return PrefCheck::Invalid;
    }
    return PrefCheck::Valid;
  }
  if (name == "unreadCount") return verdict(value == "messages" || value == "conversations");
  if (name == "replyPosition") return verdict(value == "bottom" || value == "top");
  // A name added here becomes both visible and changeable from the web, since the view and the
  // merge both use this check.
  static constexpr std::string_view kBooleans[] = {"showReceipts",        "mutedArchive",        "conversations",
                                                   "inboxCategories",     "conversationsChosen", "conversationBubbles",
                                                   "forwardAsAttachment", "inboxCategoriesChosen"};
  for (auto b : kBooleans) {
    if (name == b) return verdict(value.is_boolean());
  }
  return PrefCheck::Unknown;
}

Json bridge_prefs_view(const std::optional<Json>& stored) {
  Json out = Json::object();
  if (!stored || !stored->is_object()) return out;
  for (const auto& [k, v] : stored->items()) {
    if (bridge_pref_check(k, v) == PrefCheck::Valid) out[k] = v;
  }
  return out;
}

std::expected<Json, BridgeError> bridge_prefs_merge(const std::optional<Json>& stored, const Json& given) {
  if (!given.is_object()) return std::unexpected(bridge_invalid_params("prefs"));
  // Works on a copy, so a refusal halfway leaves `stored` as it was. Stored keys not given are
  // kept, even unknown ones: {"conversations": true, "x": 1} merged with {"conversations": false,
  // "y": 2} gives {"conversations": false, "x": 1}. A given list or object replaces the old one
  // whole.
  Json out = stored && stored->is_object() ? *stored : Json::object();
  bool any = false;
  for (const auto& [k, v] : given.items()) {
    switch (bridge_pref_check(k, v)) {
      case PrefCheck::Unknown: break;
      case PrefCheck::Invalid: return std::unexpected(bridge_invalid_params(k));
      case PrefCheck::Valid:
        out[k] = v;
        any = true;
        break;
    }
  }
  // A request in which no known preference was found is an error, not a silent success.
  if (!any) return std::unexpected(bridge_invalid_params("prefs"));
  return out;
}

std::optional<Json> bridge_load_prefs(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, "prefs");
  if (!stored) return std::nullopt;
  const auto& text = *stored;
  if (!text) return std::nullopt;
  // Parsing without exceptions gives a discarded value on bad text. The result may be any JSON
  // type, which is why the view and the merge test for an object themselves.
  auto v = Json::parse(*text, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace kelv::bridge
