#ifndef COMMON_TEXTBUFFER_H_
#define COMMON_TEXTBUFFER_H_

#include "RequireCpp11.h"
// Only after the check: below C++11, <array> alone would give errors of its own.
#include <array>
#include <cassert>
#include <cstddef>

namespace demo {

// A fixed-capacity text held by value inside a record. Capacity counts the terminator, so a
// TextBuffer<30> holds at most 29 characters. Whatever assign() writes is terminated; a caller
// that writes through data() itself can overwrite the terminator, as with any char array.
template <std::size_t Capacity>
class TextBuffer {
  static_assert(Capacity > 0, "a text buffer needs room for its terminator");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  // Copies the NUL-terminated `text`, which must not be null; a text too long for the buffer is
  // cut to fit and still terminated, so nothing is ever written past the buffer.
  void assign(const char* text) noexcept {
    assert(text != nullptr);
    std::size_t length = 0;
    // Reading stops at the terminator or at the buffer's limit, whichever comes first. A C string
    // is the interface, so indexing the caller's pointer is unavoidable; the loop's bound
    // keeps every index inside both.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-bounds-constant-array-index)
    while (length + 1 < Capacity && text[length] != '\0') {
      chars_[length] = text[length];
      ++length;
    }
    chars_[length] = '\0';
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-bounds-constant-array-index)
  }

  // The buffer's own address: the text seen through it follows every later assign().
  char* data() noexcept { return chars_.data(); }
  const char* data() const noexcept { return chars_.data(); }

 private:
  std::array<char, Capacity> chars_{};
};

}  // namespace demo

#endif  // COMMON_TEXTBUFFER_H_
