// Linked into test builds of the programs in place of the standard operator new: the N-th call
// throws std::bad_alloc, with N taken from DEMO_FAIL_NEW_AT, as if the heap were exhausted then.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Calls still to succeed before the failing one; negative when none is to fail.
long callsBeforeFailure() {
  const char* text = std::getenv("DEMO_FAIL_NEW_AT");  // NOLINT(concurrency-mt-unsafe): one thread
  return text == nullptr ? -1 : std::strtol(text, nullptr, 10) - 1;
}

}  // namespace

// The matching deletes go with it, so that every block is released the way it was taken.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) {
  static long remaining = callsBeforeFailure();
  if (remaining == 0) {
    remaining = -1;
    throw std::bad_alloc();
  }
  if (remaining > 0) {
    --remaining;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
