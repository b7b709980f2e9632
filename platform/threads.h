// Threads of the process as a whole.
#ifndef KARTOWNIK_PLATFORM_THREADS_H_
#define KARTOWNIK_PLATFORM_THREADS_H_

namespace kartownik {

/// Threads started from now on get a stack of 2 MiB (a Windows thread's is
/// smaller still) instead of the system's default, 8 MiB on Linux: the C
/// library keeps the stacks of ended threads for the next ones up to 40 MiB,
/// so that a run's threads, a thread a core, end without each stack being
/// unmapped (a system call and a flush of every core's address cache each).
/// Before any thread is started.
void UseModestThreadStacks();

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_THREADS_H_
