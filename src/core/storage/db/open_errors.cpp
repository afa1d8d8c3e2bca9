#include "core/storage/db/open_errors.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/records/lang.h"
#include "core/storage/db/sqlite.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace fs = std::filesystem;

namespace {

using records::pick;

fs::path folder_of(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// Creates and removes a file of our own in the folder: the only test that
// tells what the kernel will allow (root passes every permission check but
// not an immutable folder or a read-only mount).
std::optional<int> folder_refuses_files(const fs::path& folder, const fs::path& path) {
  // One name per call: two opens of one process may probe at once.
  static std::atomic<unsigned> calls{0};
  const fs::path probe =
      folder / fmt::format(".{}.write-probe-{}-{}", path.filename().string(), ::getpid(), calls.fetch_add(1));
  int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      // Left by a process of ours that died: ours to remove and try again.
      ::unlink(probe.c_str());
      fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (fd < 0) return errno;
  }
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) return errno;
  return std::nullopt;
}

// Makes the missing folders of `folder` (0700, as the data folder is made).
// On failure: the folder that refused to hold the next one, and why.
std::optional<std::pair<fs::path, int>> make_missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  fs::path at = folder;
  std::error_code ec;
  while (!at.empty() && !fs::exists(at, ec) && at != at.parent_path()) {
    missing.push_back(at);
    at = at.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return std::pair{it->parent_path(), errno};
  return std::nullopt;
}

// Bytes the disk of `folder` still gives this process; none when unknown.
std::optional<std::uint64_t> free_bytes(const fs::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  const auto blocks = ::geteuid() == 0 ? st.f_bfree : st.f_bavail;
  return static_cast<std::uint64_t>(blocks) * st.f_frsize;
}

// Below this much free space an input/output error of the store is taken
// for a full disk: SQLite reports a write to a full disk as "full" only for
// the database file itself, not for its journal index or a new file.
constexpr std::uint64_t kFullDiskBytes = 256 * 1024;

}  // namespace

Result<void> db_check_writable(const fs::path& path, std::uint8_t lang) {
  const fs::path folder = folder_of(path);
  std::error_code ec;
  if (!fs::exists(folder, ec))
    if (auto refused = make_missing_folders(folder))
      return fail(CoreError::message(
          text_folder_not_created(lang, folder, refused->first, std::strerror(refused->second))));
  if (auto err = folder_refuses_files(folder, path)) {
    return fail(CoreError::message(text_folder_unwritable(lang, folder, path, std::strerror(*err))));
  }
  for (std::string_view suffix : {std::string_view(""), std::string_view("-wal"), std::string_view("-shm")}) {
    const fs::path p = with_suffix(path, suffix);
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    if (errno == ENOENT) continue;
    // A symbolic link is followed by SQLite; only the kernel's answer for
    // the link's target counts.
    if (errno == ELOOP) {
      fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        continue;
      }
      if (errno == ENOENT) continue;
    }
    return fail(CoreError::message(text_file_unwritable(lang, p, std::strerror(errno))));
  }
  return {};
}

void db_files_owner_only(const fs::path& path) {
  if (int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0) ::close(fd);
  for (std::string_view suffix : {std::string_view(""), std::string_view("-wal"), std::string_view("-shm")}) {
    const fs::path p = with_suffix(path, suffix);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if ((st.st_mode & 077) != 0) ::chmod(p.c_str(), st.st_mode & 0700);
  }
}

CoreError db_open_error_for_user(const CoreError& e, const fs::path& path, std::uint8_t lang) {
  std::string text;
  switch (sqlite_primary_code(e)) {
    case SQLITE_CORRUPT:
      text = text_db_damaged(lang, path);
      break;
    case SQLITE_CANTOPEN:
      text = text_db_cannot_open(lang, path);
      break;
    case SQLITE_READONLY:
      text = text_file_unwritable(lang, path, {});
      break;
    case SQLITE_FULL:
      text = text_disk_full(lang, path);
      break;
    case SQLITE_IOERR:
      if (auto left = free_bytes(folder_of(path)); left && *left < kFullDiskBytes) text = text_disk_full(lang, path);
      else text = text_disk_error(lang, path);
      break;
    default:
      return e;
  }
  kelv::log::get("storage")->warn("ouverture de la base : {}", e.text());
  return CoreError::message(std::move(text));
}

std::string text_keyring_unavailable(std::uint8_t lang, const fs::path& path) {
  return pick(lang,
              "Aucun trousseau ne répond (pas de bus de session D-Bus ou pas de service Secret Service) : la clé de "
              "la base " + path.string() + " ne peut pas être lue. Ouvrez une session de bureau, ou démarrez "
              "gnome-keyring-daemon ou KWallet, puis relancez Kelvaran.",
              "No keyring answers (no D-Bus session bus or no Secret Service): the key of the database " +
                  path.string() + " cannot be read. Log in to a desktop session, or start gnome-keyring-daemon or "
                  "KWallet, then restart Kelvaran.",
              "Kein Schlüsselbund antwortet (kein D-Bus-Sitzungsbus oder kein Secret Service): Der Schlüssel der "
              "Datenbank " + path.string() + " kann nicht gelesen werden. Melden Sie sich an einer Desktop-Sitzung "
              "an oder starten Sie gnome-keyring-daemon oder KWallet, und starten Sie Kelvaran dann neu.");
}

std::string text_file_unwritable(std::uint8_t lang, const fs::path& path, std::string_view reason) {
  const std::string why = reason.empty() ? std::string() : " (" + std::string(reason) + ")";
  return pick(lang,
              "Le fichier " + path.string() + " ne peut pas être modifié" + why +
                  " : Kelvaran ne pourrait rien y enregistrer. Rendez-le modifiable (droits, attribut immuable, "
                  "disque monté en lecture seule), puis relancez Kelvaran.",
              "The file " + path.string() + " cannot be written" + why +
                  ": Kelvaran could not save anything in it. Make it writable (permissions, immutable attribute, "
                  "disk mounted read-only), then restart Kelvaran.",
              "Die Datei " + path.string() + " kann nicht geschrieben werden" + why +
                  ": Kelvaran könnte darin nichts speichern. Machen Sie sie beschreibbar (Rechte, "
                  "Unveränderlich-Attribut, schreibgeschützt eingehängter Datenträger) und starten Sie Kelvaran "
                  "dann neu.");
}

std::string text_folder_unwritable(std::uint8_t lang, const fs::path& folder, const fs::path& path,
                                   std::string_view reason) {
  return pick(lang,
              "Le dossier " + folder.string() + " n'accepte pas de nouveaux fichiers (" + std::string(reason) +
                  ") : la base " + path.string() + " ne peut pas y tenir son journal. Rendez le dossier "
                  "modifiable, puis relancez Kelvaran.",
              "The folder " + folder.string() + " does not accept new files (" + std::string(reason) +
                  "): the database " + path.string() + " cannot keep its journal there. Make the folder "
                  "writable, then restart Kelvaran.",
              "Der Ordner " + folder.string() + " nimmt keine neuen Dateien an (" + std::string(reason) +
                  "): Die Datenbank " + path.string() + " kann dort ihr Journal nicht führen. Machen Sie den "
                  "Ordner beschreibbar und starten Sie Kelvaran dann neu.");
}

std::string text_folder_not_created(std::uint8_t lang, const fs::path& folder, const fs::path& parent,
                                    std::string_view reason) {
  return pick(lang,
              "Le dossier " + folder.string() + " n'existe pas et ne peut pas être créé : " + parent.string() +
                  " le refuse (" + std::string(reason) + "). Rendez " + parent.string() +
                  " modifiable, ou choisissez un autre dossier de données, puis relancez Kelvaran.",
              "The folder " + folder.string() + " does not exist and cannot be created: " + parent.string() +
                  " refuses it (" + std::string(reason) + "). Make " + parent.string() +
                  " writable, or choose another data folder, then restart Kelvaran.",
              "Der Ordner " + folder.string() + " existiert nicht und kann nicht angelegt werden: " +
                  parent.string() + " verweigert es (" + std::string(reason) + "). Machen Sie " +
                  parent.string() + " beschreibbar oder wählen Sie einen anderen Datenordner, und starten Sie "
                  "Kelvaran dann neu.");
}

std::string text_db_damaged(std::uint8_t lang, const fs::path& path) {
  return pick(lang,
              "Le fichier de la base " + path.string() + " est endommagé ; rien n'y a été modifié. Restaurez-le "
                  "depuis une sauvegarde, ou réinitialisez le cache pour repartir d'un cache vierge (le courrier "
                  "resté sur vos serveurs sera téléchargé de nouveau).",
              "The database file " + path.string() + " is damaged; nothing in it was changed. Restore it from a "
                  "backup, or reset the cache to start an empty one (mail kept on your servers will be "
                  "downloaded again).",
              "Die Datenbankdatei " + path.string() + " ist beschädigt; darin wurde nichts verändert. Stellen Sie "
                  "sie aus einer Sicherung wieder her oder setzen Sie den Cache zurück, um neu zu beginnen (auf "
                  "Ihren Servern liegende Nachrichten werden erneut geladen).");
}

std::string text_db_cannot_open(std::uint8_t lang, const fs::path& path) {
  return pick(lang,
              "La base " + path.string() + " ne peut pas être ouverte. Vérifiez que son dossier existe, qu'il vous "
                  "appartient et que le disque qui le porte est monté, puis relancez Kelvaran.",
              "The database " + path.string() + " cannot be opened. Check that its folder exists, belongs to "
                  "you and that the disk holding it is mounted, then restart Kelvaran.",
              "Die Datenbank " + path.string() + " kann nicht geöffnet werden. Prüfen Sie, ob ihr Ordner "
                  "existiert, Ihnen gehört und der Datenträger eingehängt ist, und starten Sie Kelvaran dann neu.");
}

std::string text_disk_full(std::uint8_t lang, const fs::path& path) {
  return pick(lang,
              "Le disque qui porte la base " + path.string() + " est plein. Libérez de la place, puis relancez "
                  "Kelvaran.",
              "The disk holding the database " + path.string() + " is full. Free some space, then restart "
                  "Kelvaran.",
              "Der Datenträger mit der Datenbank " + path.string() + " ist voll. Schaffen Sie Platz und starten "
                  "Sie Kelvaran dann neu.");
}

std::string text_disk_error(std::uint8_t lang, const fs::path& path) {
  return pick(lang,
              "Erreur de lecture ou d'écriture sur la base " + path.string() + ". Vérifiez le disque (câble, "
                  "support amovible retiré, erreurs du système), puis relancez Kelvaran.",
              "Read or write error on the database " + path.string() + ". Check the disk (cable, removable "
                  "medium taken out, system errors), then restart Kelvaran.",
              "Lese- oder Schreibfehler bei der Datenbank " + path.string() + ". Prüfen Sie den Datenträger "
                  "(Kabel, entfernter Wechseldatenträger, Systemfehler) und starten Sie Kelvaran dann neu.");
}

}  // namespace kelv::core::storage
