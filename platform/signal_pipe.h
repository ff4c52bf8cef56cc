// Termination signals (SIGTERM, SIGINT, SIGHUP: log-out, Ctrl+C, a closed
// terminal) turned into bytes on a pipe, so that the event loop can end the
// program in order: the handler only writes the signal's number to the pipe
// (a self-pipe), the program reads it where it reads its other events.
// A second signal while the first is still being handled ends the process
// at once, by that signal.
#pragma once

#include <initializer_list>

namespace velmarind {

class SignalPipe {
 public:
  // Installs the handler for each signal; returns the pipe's read end
  // (non-blocking, close-on-exec), or -1 when no pipe could be made (the
  // signals then keep their default action). One pipe per process: a second
  // call returns the same read end.
  static int Install(std::initializer_list<int> numbers);
  // The next signal number waiting on the pipe, or 0 when none waits.
  static int Next();
};

}  // namespace velmarind
