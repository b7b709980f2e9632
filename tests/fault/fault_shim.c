/* An LD_PRELOAD library that makes the program's own file writes fail on
 * demand. It watches only files the program creates (open with O_CREAT) or
 * opens for writing (a spare written over), so standard output, standard
 * error and files read are left alone.
 *
 *   KARTOWNIK_FAULT_OP      create | write | close | rename | exchange: the
 *                           operation to fail (exchange: renameat2 with
 *                           RENAME_EXCHANGE, failing with EIO)
 *   KARTOWNIK_FAULT_AT      which call of it fails, counting from 0 (default 0)
 *   KARTOWNIK_FAULT_BYTES   writes to created files stop after this many bytes:
 *                           the write that crosses the limit is cut short, every
 *                           later one fails with ENOSPC, as on a full disk
 *   KARTOWNIK_FAULT_SHORT   every write to a created file writes at most this
 *                           many bytes (short writes that are not errors)
 *   KARTOWNIK_FAULT_NO_EXCHANGE  when set, every exchange is refused with
 *                           EINVAL, as by a file system that has none
 *   KARTOWNIK_FAULT_NO_SYNCFS  when set, every sync of a whole file system
 *                           (syncfs) fails with EIO
 *   KARTOWNIK_FAULT_NO_SPARES  when set, no write lease is granted (EAGAIN),
 *                           as when another process has the file open: no
 *                           spare is written over, every page gets a new file
 *   KARTOWNIK_FAULT_COUNTS  file to which the counts of calls are appended at
 *                           exit: "create=N write=N close=N rename=N
 *                           exchange=N datasync=N bytes=N" (datasync: the
 *                           calls of fdatasync)
 *
 * A failing close really closes the file, as close does on an I/O error.
 * The counts are kept atomically: pages may be written on several threads. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kCreate, kWrite, kClose, kRename, kExchange, kOps };
static const char* const kNames[kOps] = {"create", "write", "close", "rename", "exchange"};

static int g_fail_op = -1;
static long g_fail_at = 0;
static long long g_byte_limit = -1;
static long g_short = 0;
static int g_no_exchange;
static int g_no_spares;
static int g_no_syncfs;
static long g_datasyncs;
static long g_calls[kOps];
static long long g_bytes;
static unsigned char g_created[4096];
static int g_ready;

/* Runs before main, and so before any thread of the program. */
__attribute__((constructor)) static void Setup(void) {
  if (g_ready) return;
  g_ready = 1;
  const char* op = getenv("KARTOWNIK_FAULT_OP");
  for (int i = 0; op && i < kOps; ++i) {
    if (strcmp(op, kNames[i]) == 0) g_fail_op = i;
  }
  const char* at = getenv("KARTOWNIK_FAULT_AT");
  if (at) g_fail_at = atol(at);
  const char* bytes = getenv("KARTOWNIK_FAULT_BYTES");
  if (bytes) g_byte_limit = atoll(bytes);
  const char* s = getenv("KARTOWNIK_FAULT_SHORT");
  if (s) g_short = atol(s);
  g_no_exchange = getenv("KARTOWNIK_FAULT_NO_EXCHANGE") != NULL;
  g_no_spares = getenv("KARTOWNIK_FAULT_NO_SPARES") != NULL;
  g_no_syncfs = getenv("KARTOWNIK_FAULT_NO_SYNCFS") != NULL;
}

/* Counts a call of op; true when this one is to fail. */
static int Fails(int op) {
  Setup();
  return __atomic_fetch_add(&g_calls[op], 1, __ATOMIC_SEQ_CST) == g_fail_at && g_fail_op == op;
}

static int Tracked(int fd) { return fd >= 0 && fd < (int)sizeof g_created && g_created[fd]; }

static void Track(int fd, int flags) {
  if (fd >= 0 && fd < (int)sizeof g_created) {
    g_created[fd] = (flags & O_CREAT) != 0 || (flags & O_ACCMODE) != O_RDONLY;
  }
}

#define REAL(name, type) static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static int OpenCommon(int dirfd, const char* path, int flags, mode_t mode, int at) {
  if ((flags & O_CREAT) && Fails(kCreate)) {
    errno = ENOSPC;
    return -1;
  }
  int fd;
  if (at) {
    REAL(openat, int (*)(int, const char*, int, ...));
    fd = real_openat(dirfd, path, flags, mode);
  } else {
    REAL(open, int (*)(const char*, int, ...));
    fd = real_open(path, flags, mode);
  }
  Track(fd, flags);
  return fd;
}

static mode_t ModeArg(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon(AT_FDCWD, path, flags, mode, 0);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon(AT_FDCWD, path, flags, mode, 0);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon(dirfd, path, flags, mode, 1);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon(dirfd, path, flags, mode, 1);
}

ssize_t write(int fd, const void* data, size_t size) {
  REAL(write, ssize_t (*)(int, const void*, size_t));
  if (!Tracked(fd)) return real_write(fd, data, size);
  if (Fails(kWrite)) {
    errno = EIO;
    return -1;
  }
  if (g_short > 0 && size > (size_t)g_short) size = (size_t)g_short;
  if (g_byte_limit >= 0) {
    /* Take the room first, so that threads never write more than the limit. */
    const long long taken = __atomic_fetch_add(&g_bytes, (long long)size, __ATOMIC_SEQ_CST);
    const long long room = g_byte_limit - taken;
    if (room <= 0) {
      __atomic_fetch_sub(&g_bytes, (long long)size, __ATOMIC_SEQ_CST);
      errno = ENOSPC;
      return -1;
    }
    if ((long long)size > room) {
      __atomic_fetch_sub(&g_bytes, (long long)size - room, __ATOMIC_SEQ_CST);
      size = (size_t)room;
    }
    const ssize_t n = real_write(fd, data, size);
    if (n < (ssize_t)size) __atomic_fetch_sub(&g_bytes, (long long)size - (n > 0 ? n : 0), __ATOMIC_SEQ_CST);
    return n;
  }
  const ssize_t n = real_write(fd, data, size);
  if (n > 0) __atomic_fetch_add(&g_bytes, (long long)n, __ATOMIC_SEQ_CST);
  return n;
}

int fcntl(int fd, int cmd, ...) {
  REAL(fcntl, int (*)(int, int, ...));
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);  /* an int or a pointer, as the command takes */
  va_end(ap);
  Setup();
  if (g_no_spares && cmd == F_SETLEASE && (long)arg == F_WRLCK) {
    if (Tracked(fd)) g_created[fd] = 0;  /* the spare is closed unwritten, not a page */
    errno = EAGAIN;
    return -1;
  }
  return real_fcntl(fd, cmd, arg);
}

int close(int fd) {
  REAL(close, int (*)(int));
  if (!Tracked(fd)) return real_close(fd);
  g_created[fd] = 0;
  const int failing = Fails(kClose);
  const int result = real_close(fd);
  if (failing) {
    errno = EIO;
    return -1;
  }
  return result;
}

int rename(const char* from, const char* to) {
  REAL(rename, int (*)(const char*, const char*));
  if (Fails(kRename)) {
    errno = EIO;
    return -1;
  }
  return real_rename(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  REAL(renameat, int (*)(int, const char*, int, const char*));
  if (Fails(kRename)) {
    errno = EIO;
    return -1;
  }
  return real_renameat(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned));
  if (flags & RENAME_EXCHANGE) {
    if (Fails(kExchange)) {
      errno = EIO;
      return -1;
    }
    if (g_no_exchange) {
      errno = EINVAL;
      return -1;
    }
  } else if (Fails(kRename)) {
    errno = EIO;
    return -1;
  }
  return real_renameat2(fromdir, from, todir, to, flags);
}

int syncfs(int fd) {
  REAL(syncfs, int (*)(int));
  Setup();
  if (g_no_syncfs) {
    errno = EIO;
    return -1;
  }
  return real_syncfs(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync, int (*)(int));
  __atomic_fetch_add(&g_datasyncs, 1, __ATOMIC_SEQ_CST);
  return real_fdatasync(fd);
}

__attribute__((destructor)) static void WriteCounts(void) {
  const char* path = getenv("KARTOWNIK_FAULT_COUNTS");
  if (!path) return;
  REAL(open, int (*)(const char*, int, ...));
  REAL(write, ssize_t (*)(int, const void*, size_t));
  REAL(close, int (*)(int));
  const int fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  char line[200];
  const int n = snprintf(line, sizeof line,
                         "create=%ld write=%ld close=%ld rename=%ld exchange=%ld datasync=%ld bytes=%lld\n",
                         g_calls[kCreate], g_calls[kWrite], g_calls[kClose], g_calls[kRename],
                         g_calls[kExchange], g_datasyncs, g_bytes);
  if (n > 0) (void)!real_write(fd, line, (size_t)n);
  real_close(fd);
}
