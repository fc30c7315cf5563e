#ifndef TESTS_HANDLEDONLYBYADDRESS_H_
#define TESTS_HANDLEDONLYBYADDRESS_H_

#include <type_traits>

namespace demo_test {

// A record announces its birth and its death; a copy or a move would make a record that was
// never announced, so none may compile. Each trait has its own assertion, so that a failure
// names the one that a record gained.
template <typename Record>
struct HandledOnlyByAddress {
  static_assert(!std::is_copy_constructible_v<Record>, "the record can be copied");
  static_assert(!std::is_copy_assignable_v<Record>, "the record can be copy-assigned");
  static_assert(!std::is_move_constructible_v<Record>, "the record can be moved");
  static_assert(!std::is_move_assignable_v<Record>, "the record can be move-assigned");
  static constexpr bool value = true;
};

}  // namespace demo_test

#endif  // TESTS_HANDLEDONLYBYADDRESS_H_
