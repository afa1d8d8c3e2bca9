// What the message cache needs of other parts of the core that sit above
// the storage layer (category rules, certificates, SVG rasterising). The
// program installs them once at start-up; the defaults change nothing and
// never fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/records/account.h"
#include "core/records/message.h"

namespace kelv::core::storage {

class CacheDb;

// The facts a category rule looks at.
struct RuleSubject {
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::optional<std::string> subject;
  std::optional<std::string> snippet;
  bool has_attachments = false;
};

struct CacheHooks {
  // The rule category of a summary (user rules from the preferences).
  std::function<std::optional<std::string>(CacheDb&, const RuleSubject&)> rule_category;
  // One condition of a rule against a message.
  std::function<bool(const records::Condition&, const RuleSubject&)> rule_condition_matches;
  // Remembers the correspondent's certificate of a signed message.
  std::function<void(CacheDb&, const records::MailSecurity&, const std::optional<std::string>& sender)>
      peer_cert_remember;
  // Replaces the content of an SVG attachment by a raster image; false when
  // it cannot (the content is then dropped).
  std::function<bool(records::Attachment&)> svg_rasterize;
};

CacheHooks cache_hooks();
void set_cache_hooks(CacheHooks hooks);

}  // namespace kelv::core::storage
