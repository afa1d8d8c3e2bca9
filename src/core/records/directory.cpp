/*
 * Turns directory answers into typed values and reports unusable ones as errors. The account view
 * merges two JSON answers before a single typed read, while the link functions check a status text
 * together with the optional members it calls for.
 */
#include "core/records/directory.h"


namespace kelv::core::records {

Result<AccountView> account_view_from_answers(const Json& api_me, Json directory_me) {
  const auto unreadable = [](std::string why) {
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Records_unreadable_account, std::move(why))));
  };
  // A null answer reads as an object without members.
  if (directory_me.is_null()) directory_me = Json::object();
  if (!directory_me.is_object())
    return unreadable(msg::invalid_type(unexpected_of(directory_me), "struct AccountView"));
  Json id = nullptr;
  if (api_me.is_object()) {
    const auto it = api_me.find("accountId");
    if (it != api_me.end()) id = *it;
  }
  // Replaces any accountId the directory sent, even with null, so the id is never taken from that
  // answer.
  directory_me["accountId"] = std::move(id);
  auto view = read_json_value<AccountView>(directory_me);
  if (!view) return unreadable(view.error().text());
  return std::move(*view);
}

Result<EphPub> link_waiting_key(const LinkStatus& s) {
  if (s.status == "joined" && s.ephPub) return *s.ephPub;
  return fail(CoreError::message(base::texts::CoreText::Records_no_device_is_waiting_on_this));
}

Result<std::optional<DeliveredLink>> delivered_link(const LinkResult& r) {
  if (r.status != "delivered") return std::optional<DeliveredLink>{};
  // Both parts are needed together; a missing account id is tolerated below.
  if (!r.sealed || !r.sessionToken) return fail(CoreError::message(base::texts::CoreText::Records_delivered_link_incomplete));
  return std::optional<DeliveredLink>{DeliveredLink{*r.sealed, *r.sessionToken, r.accountId.value_or("")}};
}

}  // namespace kelv::core::records
