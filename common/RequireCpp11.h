#ifndef COMMON_REQUIRECPP11_H_
#define COMMON_REQUIRECPP11_H_

// Below C++11 the compile stops here, with one message that names the fix, before the first of
// the many errors the later code would give. GCC and clang go on after #error, so the message is
// the name of a header that does not exist: a missing header stops every compiler at once. The
// name avoids the characters Windows forbids in a file name.
//
// MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given; _MSVC_LANG holds the
// standard it really compiles.
#if (defined(_MSVC_LANG) && _MSVC_LANG < 201103L) || (!defined(_MSVC_LANG) && __cplusplus < 201103L)
#include "Needs C++11 or later - compile with -std=c++11, or choose C++11 in the IDE's compiler settings"
#endif

#endif  // COMMON_REQUIRECPP11_H_
