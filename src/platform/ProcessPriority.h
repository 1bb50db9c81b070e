// ProcessPriority.h: the scheduling priority of the whole process, as the nice value of
// setpriority(2) (-20 highest, 0 normal, 19 lowest). Any thread; nothing throws. A normal user may
// raise the nice value but lower it again only down to its RLIMIT_NICE.
#pragma once
#include "platform/Result.h"

namespace Platform {

// The process's nice value; 0 when it cannot be read.
int ProcessPriority();
TResult SetProcessPriority(int Nice);

}  // namespace Platform
