// The language a reply's attribution line is written in: the one the
// answered message declares, else the one of the attribution line its
// writer's program put above an earlier quote, else the script and the
// common words of the writer's own text, else the caller's fallback (the
// interface language). Bounded work on any body: 2,000 lines, attribution
// candidates of at most 400 characters, statistics on 4,000 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::app::composer {

// The two-letter code of a language tag ("pt-BR, en" gives "pt", "nb-NO"
// "no", "iw" "he") when it is one of the 21 languages an attribution line
// can be written in; none otherwise.
std::optional<std::string> normalize_language_tag(const std::optional<std::string>& tag);

std::string detect_reply_language(const std::optional<std::string>& declared, std::string_view body,
                                  std::string_view fallback);

}  // namespace kelv::app::composer
