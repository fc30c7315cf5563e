#ifndef COMMON_REQUIRECPP11_H_
#define COMMON_REQUIRECPP11_H_

// Below C++11 the compile stops here, with one message that names the fix, before the first of
// the many errors the later code would give. GCC and clang go on after #error, so the message is
// the name of a header that does not exist: a missing header stops every compiler at once. The
// name avoids the characters Windows forbids in a file name.
//
// MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given; _MSVC_LANG holds the
// standard it really compiles. MSVC before 2015 Update 3 has no _MSVC_LANG and no standard
// switch; of those, 2015 (version 19) is the first with the C++11 the programs use.
#if defined(_MSVC_LANG)
#define DEMO_BELOW_CPP11 (_MSVC_LANG < 201103L)
#elif defined(_MSC_VER)
#define DEMO_BELOW_CPP11 (_MSC_VER < 1900)
#else
#define DEMO_BELOW_CPP11 (__cplusplus < 201103L)
#endif
#if DEMO_BELOW_CPP11
#include "Needs C++11 or later - compile with -std=c++11, or choose C++11 in the compiler settings of the IDE"
#endif
#undef DEMO_BELOW_CPP11

#endif  // COMMON_REQUIRECPP11_H_
