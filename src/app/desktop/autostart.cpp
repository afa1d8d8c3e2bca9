// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "app/desktop/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/ui/globals_record.h"
#include "core/records/json_write.h"

namespace kelv::app::desktop {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

bool is_safe_exec_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("/._-+:@,=").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// Writes `text` to a new file beside `target` and renames it over the
// target, so that the session never reads half an entry.
std::expected<void, std::string> write_atomically(const fs::path& target, std::string_view text) {
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return std::unexpected(errno_text(errno));
  auto fail = [&](int e) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(e));
  };
  if (::fchmod(fd, 0644) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(e));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(e));
  }
  return {};
}

}  // namespace

AutostartEnv process_autostart_env() {
  AutostartEnv env;
  env.xdg_config_home = env_value("XDG_CONFIG_HOME");
  env.home = env_value("HOME");
  env.appimage = env_value("APPIMAGE");
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) env.self_exe = exe.string();
  return env;
}

std::optional<fs::path> autostart_desktop_path(const AutostartEnv& env) {
  fs::path config;
  if (env.xdg_config_home && !env.xdg_config_home->empty() && env.xdg_config_home->front() == '/') {
    config = *env.xdg_config_home;
  } else if (env.home && !env.home->empty()) {
    config = fs::path(*env.home) / ".config";
  } else {
    return std::nullopt;
  }
  return config / "autostart" / std::string(kAutostartFileName);
}

std::expected<fs::path, std::string> autostart_executable(const AutostartEnv& env) {
  if (env.appimage && !env.appimage->empty() && env.appimage->front() == '/') {
    std::error_code ec;
    if (fs::is_regular_file(*env.appimage, ec)) return fs::path(*env.appimage);
  }
  if (!env.self_exe || env.self_exe->empty()) return std::unexpected(std::string("exécutable introuvable"));
  std::string exe = *env.self_exe;
  // The file was replaced while running (an update): the path names the
  // new file once the mark is gone.
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  if (exe.front() != '/') return std::unexpected(std::string("exécutable introuvable"));
  return fs::path(exe);
}

std::string desktop_exec_argument(std::string_view path) {
  bool plain = !path.empty();
  for (unsigned char c : path) plain = plain && is_safe_exec_char(c);
  if (plain) return std::string(path);
  // Inside double quotes the Exec rules escape `"`, "`", "$" and "\" with
  // a backslash; the value itself is a string whose "\" is escaped once
  // more, and "%" is doubled because it starts a field code.
  std::string out = "\"";
  for (char c : path) {
    switch (c) {
      case '"': case '`': case '$': out += "\\\\"; out += c; break;
      case '\\': out += "\\\\\\\\"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::string autostart_entry_text(std::string_view executable) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Kelvaran\n";
  text += "Comment=Client mail Kelvaran\n";
  text += "Exec=" + desktop_exec_argument(executable) + " --masque\n";
  text += "Icon=kelvaran\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::expected<void, std::string> set_autostart(const AutostartEnv& env, bool enable) {
  auto path = autostart_desktop_path(env);
  if (!path) return std::unexpected(std::string("dossier de configuration introuvable"));
  auto log = kelv::log::get("app");
  std::error_code ec;
  if (enable) {
    fs::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    // A link in place of the folder could send the entry anywhere.
    if (fs::is_symlink(path->parent_path(), ec) || !fs::is_directory(path->parent_path(), ec)) {
      return std::unexpected(std::string("dossier de démarrage automatique invalide"));
    }
    auto exe = autostart_executable(env);
    if (!exe) return std::unexpected(exe.error());
    // An entry is UTF-8 text: a path whose bytes are not UTF-8 is written
    // with the ill-formed sequences replaced.
    const std::string command = core::records::utf8_lossy(exe->string());
    if (auto written = write_atomically(*path, autostart_entry_text(command)); !written) return written;
    log->info("lancement à l'ouverture de session activé : {}", path->string());
    return {};
  }
  if (!fs::remove(*path, ec)) {
    if (ec) return std::unexpected(ec.message());
    return {};  // already gone
  }
  log->info("lancement à l'ouverture de session retiré : {}", path->string());
  return {};
}

bool autostart_present(const AutostartEnv& env) {
  auto path = autostart_desktop_path(env);
  if (!path) return false;
  std::error_code ec;
  return fs::is_regular_file(*path, ec);
}

void install_autostart_toggle(ui::SystemGlobal& system) {
  system.set_autostart_available(true);
  system.set_autostart(autostart_present(process_autostart_env()));
  system.on_autostart_toggled([&system](bool enabled) {
    const auto env = process_autostart_env();
    if (auto done = set_autostart(env, enabled); !done) {
      kelv::log::get("app")->warn("lancement à l'ouverture de session : {}", done.error());
    }
    system.set_autostart(autostart_present(env));
  });
}

}  // namespace kelv::app::desktop
