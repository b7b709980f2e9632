#include "platform/threads.h"

namespace kartownik {

// A thread's stack is reserved at 1 MiB by default, and freed when it ends.
void UseModestThreadStacks() {}

}  // namespace kartownik
