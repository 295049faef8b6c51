// The names of outputs under way: ".ansipage-PID-XXXXXX", the writing run's
// process id and six letters or digits. An output that replaces another has
// such a name for a moment, and a run killed in that moment leaves it; the
// process id lets a later run tell a name left so from one in use.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// A name of this process's, different at each call.
std::string TemporaryName();

// The process id in `name` when it is such a name (a process id from 1 to
// the system's largest), else 0.
pid_t TemporaryNameProcess(std::string_view name);
