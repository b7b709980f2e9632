/*
 * Lowers glibc's default stack size for threads created later to 2 MiB; a default already that
 * small, or another C library's, is left as it is.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <cstddef>

namespace kartownik {

void UseModestThreadStacks() {
#if defined(__GLIBC__)
  constexpr std::size_t kStack = std::size_t{2} << 20;
  pthread_attr_t attr;
  if (::pthread_getattr_default_np(&attr) != 0) return;
  std::size_t now = 0;
  if (::pthread_attr_getstacksize(&attr, &now) == 0 && now > kStack &&
      ::pthread_attr_setstacksize(&attr, kStack) == 0) {
    (void)::pthread_setattr_default_np(&attr);
  }
  ::pthread_attr_destroy(&attr);
#endif
}

}  // namespace kartownik
