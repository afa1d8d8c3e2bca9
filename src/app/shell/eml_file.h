// Messages saved as files, and messages attached to a mail, shown read-only
// in message windows, on the user-interface thread. A closed message window
// is hidden, and released when the next one opens.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/file_refusal.h"
#include "core/mail/mime/parsed.h"

namespace kelv::app::shell {

class MainWindow;

inline constexpr std::uintmax_t kEmlSizeLimit = 67'108'864;

// What a message window shows of one message.
struct EmlContent {
  std::string subject, from, to, cc, date, body;
};

// "Name <address>", the address alone or the name alone, joined with ", ".
std::string format_address_list(const std::vector<core::mail::mime::AddressItem>& items);
// The instant in the local zone as "%d/%m/%Y %H:%M"; empty outside the
// calendar range.
std::string eml_date_text(std::int64_t unix_seconds);

// Reads and parses the file. Refused past 64 MiB (checked before reading),
// when the system cannot read it, or when it holds no readable message.
std::expected<EmlContent, texts::FileRefusalReason> read_eml_file(const std::filesystem::path& path);
// The same for a message at hand: "fichier trop gros (N octets)" past
// 64 MiB, "message illisible".
std::expected<EmlContent, std::string> parse_eml_bytes(std::string_view bytes);

// Reads the file and opens a message window for it before returning; a
// refusal is only logged, with its reason. `done`, when given, runs once the
// attempt is over.
void open_eml_file(const std::filesystem::path& path, std::function<void(bool opened)> done = {});
// Shows a message window for a message already read (an attached message),
// on the user-interface thread; `label` names it in the log. False, logged,
// when the window could not be made.
bool show_eml_content(const EmlContent& content, const std::string& label);

// The message windows held, in opening order: those shown, and those
// closed since the last one opened.
std::size_t open_message_window_count();
bool any_message_window_visible();
// Frees every message window (before the application object goes).
void close_all_message_windows();

}  // namespace kelv::app::shell
