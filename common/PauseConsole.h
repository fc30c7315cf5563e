#ifndef COMMON_PAUSECONSOLE_H_
#define COMMON_PAUSECONSOLE_H_

#include "RequireCpp11.h"

// Holds the console until a key is pressed, through the command interpreter's PAUSE command.
// Everything already written to standard output is flushed first, so it stands before whatever
// the command shows. Any failure of the interpreter or the command is ignored.
void pauseConsole();

#endif  // COMMON_PAUSECONSOLE_H_
