// Clearing a buffer of ours that held a password, a token or a key before it
// goes back to the allocator.
#pragma once

#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelv::shim {

// Clears the buffer over its whole capacity, in a way the compiler keeps,
// then empties it. The whole capacity, not only the size: a value that was
// longer before, or a short text moved away (which leaves all its
// characters but the first in place), is in the capacity too.
inline void wipe(std::string& s) {
  // A text moved from is cleared on purpose: what the move left is there.
  ::explicit_bzero(s.data(), s.capacity());  // NOLINT(clang-analyzer-cplusplus.Move)
  s.clear();
}

inline void wipe(std::vector<std::uint8_t>& b) {
  if (b.capacity() > 0) ::explicit_bzero(b.data(), b.capacity());
  b.clear();
}

// A password or a token carried from the keyring to a sign-in: every copy
// is cleared when it goes, and so is what a move leaves behind.
class SecretText : public std::string {
 public:
  SecretText() = default;
  // Not explicit: a text becomes a secret where it is handed over.
  SecretText(std::string text) : std::string(std::move(text)) {
    wipe(text);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
  }
  SecretText(const char* text) : std::string(text) {}
  SecretText(const SecretText&) = default;
  SecretText(SecretText&& other) noexcept : std::string(std::move(other)) {
    wipe(other);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
  }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      wipe(*this);
      std::string::operator=(other);
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe(*this);
      std::string::operator=(std::move(other));
      wipe(other);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
    }
    return *this;
  }
  ~SecretText() { wipe(*this); }
};

}  // namespace kelv::shim
