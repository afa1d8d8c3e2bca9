/*
 * Reads the hold time from the stored preferences and picks the preview line, subject first.
 */
#include "app/composer/send_delay.h"

#include "app/composer/body_texts.h"

namespace kelv::app::composer {

int send_delay_seconds(const std::optional<nlohmann::json>& prefs) {
  if (!prefs || !prefs->is_object()) return 5;
  const auto it = prefs->find("sendDelay");
  // A number stored as 3.0 is not an integer to the JSON library, so it gives 5 as well.
  if (it == prefs->end() || !it->is_number_integer()) return 5;
  switch (it->get<std::int64_t>()) {
    case 0: return 0;
    case 3: return 3;
    case 10: return 10;
    default: return 5;
  }
}

std::string sending_preview(std::string_view body, std::string_view subject) {
  auto line = body_preview_line(subject, 40);
  return line.empty() ? body_preview_line(body, 40) : line;
}

}  // namespace kelv::app::composer
