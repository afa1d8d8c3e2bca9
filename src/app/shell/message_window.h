// A window that shows one message opened from a file, built on an engine of
// its own so that it has its own globals (language, theme).
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <expected>
#include <memory>
#include <string>

#include "app/ui/callback.h"

class QQmlEngine;

namespace kelv::app::ui {
class GlobalsRecord;
}

namespace kelv::app::shell {

class MessageWindow : public QObject {
  Q_OBJECT

 public:
  static std::expected<std::shared_ptr<MessageWindow>, std::string> create();
  ~MessageWindow() override;

  QQuickWindow* window() const { return window_; }
  ui::GlobalsRecord& globals() const { return *globals_; }

  // The message's headers and text as the window shows them, and its
  // palette.
  void set_subject(const QString& v) { set("subject", v); }
  void set_from(const QString& v) { set("from_text", v); }
  void set_to(const QString& v) { set("to_text", v); }
  void set_cc(const QString& v) { set("cc_text", v); }
  void set_date(const QString& v) { set("date_text", v); }
  void set_body(const QString& v) { set("body", v); }
  void set_dark(bool v);
  void set_language(int lang);

  std::expected<void, std::string> show();
  std::expected<void, std::string> hide();
  bool is_visible() const;

  ui::Callback<void()> close_requested;

  Q_INVOKABLE void close_clicked() { close_requested.run(); }

 private:
  MessageWindow() = default;
  void set(const char* name, const QVariant& v);

  std::unique_ptr<QQmlEngine> engine_;
  ui::GlobalsRecord* globals_ = nullptr;
  QPointer<QQuickWindow> window_;
};

}  // namespace kelv::app::shell
