#include "app/composer/send_delay.h"

#include "core/mail/text/unicode.h"

namespace kelv::app::composer {

namespace text = core::mail::text;

namespace {

std::optional<std::string_view> first_unquoted_line(std::string_view s) {
  while (!s.empty()) {
    const auto nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim_unicode_space(line);
    if (!line.empty() && line.front() != '>') return line;
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

}  // namespace

int send_delay_seconds(const std::optional<nlohmann::json>& prefs) {
  if (!prefs || !prefs->is_object()) return 5;
  const auto it = prefs->find("sendDelay");
  if (it == prefs->end() || !it->is_number_integer()) return 5;
  switch (it->get<std::int64_t>()) {
    case 0: return 0;
    case 3: return 3;
    case 10: return 10;
    default: return 5;
  }
}

std::string sending_preview(std::string_view body, std::string_view subject) {
  auto line = first_unquoted_line(body);
  if (!line) line = first_unquoted_line(subject);
  if (!line) return {};
  const auto points = text::code_points(*line);
  if (points.size() <= 40) return std::string(*line);
  std::size_t p = 0;
  for (int i = 0; i < 39; ++i) (void)text::next_code_point(*line, p);
  return std::string(line->substr(0, p)) + "\u2026";
}

}  // namespace kelv::app::composer
