// The program's side of the console: its arguments, its standard output and
// whether stderr is a terminal, the same on both targets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hr {

// The program's arguments after its name, as UTF-8. Linux: argv as given
// (the bytes the shell passed). Windows: the command line as the system holds
// it, in UTF-16, so text beyond the ANSI code page arrives intact (argv there
// went through the ANSI code page, which turns such characters into "?").
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Puts stdout into binary mode: what the program writes arrives byte for byte
// (on Windows a text-mode stream turns each "\n" into "\r\n", and CSV's own
// "\r\n" into "\r\r\n"). Nothing on Linux. Call before the first write.
void UseBinaryStdout();

// Where stdout is a pipe, asks for a buffer of a megabyte in it: a large
// output then goes through in a few large writes, each waking the reader once,
// instead of a pipe's default 64 kB at a time. Does nothing elsewhere (a file,
// a terminal, Windows) or where the system refuses; never fails.
void WidenStdoutPipe();

// Writes bytes to stdout whole, what stdio holds for it flushed first. On
// Linux one large write is one system call (stdio splits it at its buffer
// into two or three, each waking a pipe's reader); on Windows it goes through
// stdio. Raises hr::Exception "cannot write the output: <the system's
// reason>" when the system refuses.
void WriteStdout(std::string_view bytes);

// Whether stderr goes to a terminal (a console on Windows), where a progress
// bar may be drawn.
bool StderrIsTerminal();

}  // namespace hr
