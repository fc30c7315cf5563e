// Compiled into each copy of a program in another C++ standard, beside the program's own sources
// and with the same flags: the string says which language the compiler was in, for the test to
// read from the executable. Nothing refers to it, so the program runs and writes as without it.
// Only a macro can spell out another macro's value.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define DEMO_TEXT_OF(value) #value
#define DEMO_TEXT(value) DEMO_TEXT_OF(value)
// NOLINTEND(cppcoreguidelines-macro-usage)
#ifdef __STRICT_ANSI__
extern const char kDemoDialect[] = "demo-dialect: iso " DEMO_TEXT(__cplusplus);
#else
extern const char kDemoDialect[] = "demo-dialect: gnu " DEMO_TEXT(__cplusplus);
#endif
