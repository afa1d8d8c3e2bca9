#include "core/records/directory.h"

#include "core/texts/core_texts.h"

namespace kelv::core::records {

Result<AccountView> account_view_from_answers(const Json& api_me, Json directory_me, int lang) {
  const auto prefix = std::string(texts::text(texts::CoreText::Records_unreadable_account, lang));
  // A null answer reads as an object without members.
  if (directory_me.is_null()) directory_me = Json::object();
  if (!directory_me.is_object())
    return fail(CoreError::message(prefix + msg::invalid_type(unexpected_of(directory_me), "struct AccountView")));
  Json id = nullptr;
  if (api_me.is_object()) {
    const auto it = api_me.find("accountId");
    if (it != api_me.end()) id = *it;
  }
  directory_me["accountId"] = std::move(id);
  auto view = read_json_value<AccountView>(directory_me);
  if (!view) return fail(CoreError::message(prefix + view.error().text()));
  return std::move(*view);
}

Result<EphPub> link_waiting_key(const LinkStatus& s, int lang) {
  if (s.status == "joined" && s.ephPub) return *s.ephPub;
  return fail(CoreError::message(std::string(texts::text(texts::CoreText::Records_no_device_is_waiting_on_this, lang))));
}

Result<std::optional<DeliveredLink>> delivered_link(const LinkResult& r, int lang) {
  if (r.status != "delivered") return std::optional<DeliveredLink>{};
  if (!r.sealed || !r.sessionToken)
    return fail(CoreError::message(
        std::string(texts::text(texts::CoreText::Records_delivered_link_incomplete, lang))));
  return std::optional<DeliveredLink>{DeliveredLink{*r.sealed, *r.sessionToken, r.accountId.value_or("")}};
}

}  // namespace kelv::core::records
