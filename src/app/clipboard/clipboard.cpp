#include "app/clipboard/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <expected>
#include <string>

#include "shim/log.h"

namespace kelv::app::clipboard {
namespace {

// The thread's clipboard connection, opened on first use and kept. Qt's
// clipboard belongs to the application's thread, so any other thread (or a
// process without a graphical application) cannot open one.
thread_local QClipboard* t_connection = nullptr;

std::expected<QClipboard*, std::string> open_connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return std::unexpected("aucune application graphique");
  if (QThread::currentThread() != app->thread()) return std::unexpected("appel hors du fil de l'interface");
  QClipboard* c = QGuiApplication::clipboard();
  if (!c) return std::unexpected("presse-papiers indisponible");
  return c;
}

}  // namespace

std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

void copy_to_clipboard(std::string_view text) {
  auto logger = log::get("kelvaran_mailview");
  if (!t_connection) {
    auto c = open_connection();
    if (!c) {
      logger->warn("presse-papiers : {}", c.error());
      return;
    }
    t_connection = *c;
  }
  t_connection->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QClipboard::Clipboard);
  logger->info("copié : {} caractère(s)", scalar_count(text));
}

}  // namespace kelv::app::clipboard
