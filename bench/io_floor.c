/* kartownik-io-floor: the bare input and output of a build, as a yardstick.
 *
 * Reads a list file as kartownik-cli build does (the template line, its name
 * line, option lines, then one data file a line; a list of lists names list
 * files), reads the template once, and for every data file reads it whole and
 * writes beside it, under the page's name, a "page" of the same size as the
 * real one: the template's bytes followed by the data file's bytes. Nothing is
 * parsed, merged or replaced, so whatever a build costs beyond this is the
 * cost of its own work. In a list of lists the first list's template serves
 * every page.
 *
 *   kartownik-io-floor [--jobs N] [--in-a-row N] [--rename | --exchange | --kept]
 *                      [--sync] LIST.tls
 *
 * --jobs N shares the pages among N threads. --rename writes each page to a
 * temporary file and renames it over the page, as a safe replacement does.
 * --exchange writes it over a spare file kept beside the page (cut to its
 * length) and swaps the two (renameat2 with RENAME_EXCHANGE), so that the old
 * page becomes the next run's spare: a safe replacement that creates and
 * frees no file, with none of a build's checks (a new page is renamed into
 * place; the spares stay).
 * --kept writes each page to a new temporary file, swaps it with the page
 * (RENAME_EXCHANGE) and removes the old page from under the temporary name: a
 * safe replacement that keeps the old page until the new one is in place, so
 * that it could be put back, and frees it after.
 * --in-a-row N gives each thread N pages in a row of the list (default 1), as
 * a build's threads take runs of jobs, so that they work in folders apart.
 * --sync forces each page to the device (fsync) before it is closed and
 * renamed: the floor of a build that keeps every page whole across a power
 * cut.
 * --sync-once (with --rename) is the same promise with the fewest syncs:
 * every temporary file written, one sync of the file system of the current
 * folder (syncfs), the renames, then one sync of each folder.
 * --stat only looks at every data file and its page (a stat of each) and
 * writes nothing: the floor of a changed-only build that finds every page up
 * to date.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

struct Buffer {
  char* data;
  size_t size;
  size_t capacity;
};

struct Job {
  char** entries;
  size_t count;
  const struct Buffer* template_body;
  int rename_pages;
  int exchange_pages;
  int kept_pages;
  size_t in_a_row;
  int sync_pages;
  int phase;  /* --sync-once: 1 writes the temporary files, 2 renames them */
  int stat_only;
  atomic_size_t next;
  atomic_int failures;
};

static void Reserve(struct Buffer* b, size_t size) {
  if (size <= b->capacity) return;
  size_t capacity = b->capacity ? b->capacity : 65536;
  while (capacity < size) capacity *= 2;
  char* data = realloc(b->data, capacity);
  if (data == NULL) {
    fprintf(stderr, "kartownik-io-floor: out of memory\n");
    exit(1);
  }
  b->data = data;
  b->capacity = capacity;
}

/* Reads a whole file into b; -1 when it cannot be opened or read. */
static int ReadWhole(const char* path, struct Buffer* b) {
  b->size = 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  Reserve(b, (size_t)st.st_size + 1);
  for (;;) {
    if (b->size == b->capacity) Reserve(b, b->capacity * 2);
    ssize_t n = read(fd, b->data + b->size, b->capacity - b->size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    b->size += (size_t)n;
  }
  close(fd);
  return 0;
}

static int WriteAll(int fd, const struct iovec* parts, int count) {
  struct iovec iov[2];
  memcpy(iov, parts, sizeof(struct iovec) * (size_t)count);
  int i = 0;
  while (i < count) {
    ssize_t n = writev(fd, iov + i, count - i);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    size_t done = (size_t)n;
    while (i < count && done >= iov[i].iov_len) done -= iov[i++].iov_len;
    if (i < count) {
      iov[i].iov_base = (char*)iov[i].iov_base + done;
      iov[i].iov_len -= done;
    }
  }
  return 0;
}

/* The page's name: the entry without its last three bytes, then "html". */
static void OutputName(const char* entry, char* out, size_t size) {
  size_t n = strlen(entry);
  n = n > 3 ? n - 3 : 0;
  snprintf(out, size, "%.*shtml", (int)n, entry);
}

static void* Work(void* arg) {
  struct Job* job = arg;
  struct Buffer data = {0};
  char name[4096];
  char temp[4200];
  size_t i = 0;
  size_t row_end = 0;
  for (;;) {
    if (i + 1 < row_end) {
      ++i;
    } else {
      i = atomic_fetch_add(&job->next, job->in_a_row);
      row_end = i + job->in_a_row;
    }
    if (i >= job->count) break;
    OutputName(job->entries[i], name, sizeof name);
    if (job->stat_only) {
      struct stat data_st, page_st;
      if (stat(job->entries[i], &data_st) != 0 || stat(name, &page_st) != 0) {
        atomic_fetch_add(&job->failures, 1);
      }
      continue;
    }
    if (job->phase == 2) {
      snprintf(temp, sizeof temp, "%s.%ld.tmp", name, (long)i);
      if (rename(temp, name) != 0) atomic_fetch_add(&job->failures, 1);
      continue;
    }
    if (ReadWhole(job->entries[i], &data) != 0) {
      atomic_fetch_add(&job->failures, 1);
      continue;
    }
    const char* target = name;
    if (job->rename_pages || job->kept_pages) {
      snprintf(temp, sizeof temp, "%s.%ld.tmp", name, (long)i);
      target = temp;
    } else if (job->exchange_pages) {
      snprintf(temp, sizeof temp, "%s.spare", name);
      target = temp;
    }
    int fd = open(target, O_WRONLY | O_CREAT | (job->exchange_pages ? 0 : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0) {
      atomic_fetch_add(&job->failures, 1);
      continue;
    }
    struct iovec parts[2] = {{job->template_body->data, job->template_body->size},
                             {data.data, data.size}};
    int failed = WriteAll(fd, parts, 2);
    if (!failed && job->exchange_pages &&
        ftruncate(fd, (off_t)(job->template_body->size + data.size)) != 0) {
      failed = -1;
    }
    if (!failed && job->sync_pages && fsync(fd) != 0) failed = -1;
    if (close(fd) != 0) failed = -1;
    if (!failed && job->rename_pages && job->phase == 0 && rename(temp, name) != 0) failed = -1;
    if (!failed && job->exchange_pages &&
        renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_EXCHANGE) != 0 &&
        (errno != ENOENT || rename(temp, name) != 0)) {
      failed = -1;
    }
    if (!failed && job->kept_pages) {
      /* A missing page is renamed into place: there is nothing to keep. */
      if (renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_EXCHANGE) == 0) {
        if (unlink(temp) != 0) failed = -1;
      } else if (errno != ENOENT || rename(temp, name) != 0) {
        failed = -1;
      }
    }
    if (failed) atomic_fetch_add(&job->failures, 1);
  }
  free(data.data);
  return NULL;
}

struct Lines {
  char** items;
  size_t count;
  size_t capacity;
};

static void AddLine(struct Lines* lines, const char* text, size_t length) {
  if (lines->count == lines->capacity) {
    lines->capacity = lines->capacity ? lines->capacity * 2 : 1024;
    lines->items = realloc(lines->items, lines->capacity * sizeof(char*));
    if (lines->items == NULL) {
      fprintf(stderr, "kartownik-io-floor: out of memory\n");
      exit(1);
    }
  }
  char* copy = malloc(length + 1);
  if (copy == NULL) exit(1);
  memcpy(copy, text, length);
  copy[length] = '\0';
  lines->items[lines->count++] = copy;
}

/* Splits a file into lines, dropping the CR of each CR LF. */
static int ReadLines(const char* path, struct Lines* lines) {
  struct Buffer b = {0};
  if (ReadWhole(path, &b) != 0) return -1;
  size_t start = 0;
  for (size_t i = 0; i <= b.size; ++i) {
    if (i == b.size || b.data[i] == '\n') {
      size_t end = i;
      if (end > start && b.data[end - 1] == '\r') --end;
      if (i < b.size || end > start) AddLine(lines, b.data + start, end - start);
      start = i + 1;
    }
  }
  free(b.data);
  return 0;
}

/* Reads a list file: its template path into template_path (when it has one)
 * and its data files, or with a list-of-lists mark the data files of the
 * list files it names, into entries. */
static int ReadList(const char* path, struct Lines* entries, char** template_path) {
  struct Lines lines = {0};
  if (ReadLines(path, &lines) != 0) {
    fprintf(stderr, "kartownik-io-floor: cannot read %s\n", path);
    return -1;
  }
  size_t i = 0;
  int of_lists = 0;
  while (i < lines.count) {
    const char* line = lines.items[i];
    if (line[0] == '-') {
      if (*template_path == NULL) *template_path = strdup(line + 1);
      i += 2;
    } else if (line[0] == '$') {
      ++i;
    } else if (line[0] == '+') {
      of_lists = 1;
      ++i;
      break;
    } else {
      break;
    }
  }
  int result = 0;
  for (; i < lines.count; ++i) {
    if (of_lists) {
      if (ReadList(lines.items[i], entries, template_path) != 0) result = -1;
    } else {
      AddLine(entries, lines.items[i], strlen(lines.items[i]));
    }
  }
  for (size_t k = 0; k < lines.count; ++k) free(lines.items[k]);
  free(lines.items);
  return result;
}

static void Usage(void) {
  fprintf(stderr,
          "usage: kartownik-io-floor [--jobs N] [--in-a-row N] [--rename | --exchange | --kept] [--sync | --sync-once]"
          " [--stat] LIST.tls\n");
  exit(64);
}

static void RunJob(struct Job* job, long jobs) {
  if (jobs == 1) {
    Work(job);
    return;
  }
  pthread_t* threads = calloc((size_t)jobs, sizeof(pthread_t));
  if (threads == NULL) exit(1);
  for (long t = 0; t < jobs; ++t) pthread_create(&threads[t], NULL, Work, job);
  for (long t = 0; t < jobs; ++t) pthread_join(threads[t], NULL);
  free(threads);
}

int main(int argc, char** argv) {
  long jobs = 1;
  int rename_pages = 0;
  int exchange_pages = 0;
  int kept_pages = 0;
  long in_a_row = 1;
  int sync_pages = 0;
  int sync_once = 0;
  int stat_only = 0;
  const char* list = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = strtol(argv[++i], NULL, 10);
      if (jobs < 1) Usage();
    } else if (strcmp(argv[i], "--rename") == 0) {
      rename_pages = 1;
    } else if (strcmp(argv[i], "--exchange") == 0) {
      exchange_pages = 1;
    } else if (strcmp(argv[i], "--kept") == 0) {
      kept_pages = 1;
    } else if (strcmp(argv[i], "--in-a-row") == 0 && i + 1 < argc) {
      in_a_row = strtol(argv[++i], NULL, 10);
      if (in_a_row < 1) Usage();
    } else if (strcmp(argv[i], "--sync") == 0) {
      sync_pages = 1;
    } else if (strcmp(argv[i], "--sync-once") == 0) {
      sync_once = 1;
    } else if (strcmp(argv[i], "--stat") == 0) {
      stat_only = 1;
    } else if (argv[i][0] == '-' || list != NULL) {
      Usage();
    } else {
      list = argv[i];
    }
  }
  if (list == NULL || rename_pages + exchange_pages + kept_pages > 1 || (sync_once && (!rename_pages || sync_pages || in_a_row > 1))) {
    Usage();
  }

  struct Lines entries = {0};
  char* template_path = NULL;
  if (ReadList(list, &entries, &template_path) != 0) return 2;
  struct Buffer template_text = {0};
  if (template_path == NULL || ReadWhole(template_path, &template_text) != 0) {
    fprintf(stderr, "kartownik-io-floor: cannot read the template of %s\n", list);
    return 2;
  }

  struct Job job = {entries.items, entries.count, &template_text, rename_pages, exchange_pages,
                    kept_pages, (size_t)in_a_row, sync_pages, sync_once ? 1 : 0, stat_only, 0, 0};
  RunJob(&job, jobs);
  if (sync_once) {
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || syncfs(dir) != 0) atomic_fetch_add(&job.failures, 1);
    if (dir >= 0) close(dir);
    job.phase = 2;
    atomic_store(&job.next, 0);
    RunJob(&job, jobs);
    /* One sync of each folder, in the order met (a folder's pages are
       listed together: a folder seen before is passed over). */
    char** folders = calloc(entries.count + 1, sizeof(char*));
    size_t nfolders = 0;
    for (size_t i = 0; folders != NULL && i < entries.count; ++i) {
      const char* slash = strrchr(entries.items[i], '/');
      size_t len = slash == NULL ? 0 : (size_t)(slash - entries.items[i]) + 1;
      int seen = 0;
      for (size_t f = nfolders; f > 0 && f + 8 > nfolders; --f) {
        if (strlen(folders[f - 1]) == len && strncmp(folders[f - 1], entries.items[i], len) == 0) seen = 1;
      }
      if (seen) continue;
      folders[nfolders] = strndup(entries.items[i], len);
      int fd = open(len == 0 ? "." : folders[nfolders], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || fsync(fd) != 0) atomic_fetch_add(&job.failures, 1);
      if (fd >= 0) close(fd);
      ++nfolders;
    }
    for (size_t f = 0; f < nfolders; ++f) free(folders[f]);
    free(folders);
  }
  int failures = atomic_load(&job.failures);
  if (failures > 0) {
    fprintf(stderr, "kartownik-io-floor: %d pages failed\n", failures);
    return 1;
  }
  return 0;
}
