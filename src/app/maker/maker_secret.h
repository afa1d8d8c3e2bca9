// A password typed on the maker-account page, held in memory that is
// overwritten when it is dropped, and the one way the page takes a
// password out of a text field's global: the text is copied here, the
// global emptied, and the text's buffer overwritten.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>

namespace kelv::app::maker {

class MakerSecret {
 public:
  MakerSecret() = default;
  explicit MakerSecret(std::string text) : text_(std::move(text)) {}
  MakerSecret(const MakerSecret&) = delete;
  MakerSecret& operator=(const MakerSecret&) = delete;
  MakerSecret(MakerSecret&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  MakerSecret& operator=(MakerSecret&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = std::move(other.text_);
      other.wipe();
    }
    return *this;
  }
  ~MakerSecret() { wipe(); }

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  // A copy for a request that takes its own.
  std::string copy() const { return text_; }
  void wipe();

 private:
  std::string text_;
};

// Takes the password out of a global's text property: `read` gives the
// text, `clear` empties the property, and the UTF-16 buffer left with the
// caller is overwritten before it goes.
template <class Read, class Clear>
MakerSecret take_secret(Read read, Clear clear) {
  QString held = read();
  clear();
  QByteArray utf8 = held.toUtf8();
  MakerSecret secret(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // Neither buffer is shared any more: both are written in place.
  utf8.fill('\0');
  held.fill(QChar(u'\0'));
  return secret;
}

// A copy of a password that stays in its field: the UTF-8 buffer made for
// the copy is overwritten before it goes; the field's own text is left.
inline MakerSecret copy_secret(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  MakerSecret secret(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  utf8.fill('\0');
  return secret;
}

}  // namespace kelv::app::maker
