/* A floor for line counting: the least a program must do to count the lines
 * of a given list of files. No walk, no selection, no report: each of N
 * threads takes paths from the list, and per file makes one open, as many
 * reads into a large buffer as it takes until one comes back short, and one
 * close; three system calls for a file smaller than the buffer. The lines of
 * a file are its line feeds plus one when it is not empty and its last byte
 * is not a line feed, as dirtally counts them.
 *
 * Usage: floor_read [-j THREADS] [-b BUFFER_BYTES] [LIST]
 *   LIST  file of paths (default: standard input), separated by NUL bytes
 *         when it holds any, by line feeds otherwise
 * Prints the total number of lines; with -v also files, bytes and failures
 * on standard error. Exits 1 when a file could not be read. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

/* Paths handed to a thread at a time: few enough to keep two threads busy to
 * the end, many enough that the shared counter is rarely touched. */
#define BATCH 32

struct list {
  char **paths;
  size_t count;
};

struct shared {
  const struct list *list;
  atomic_size_t next;
  size_t buffer_size;
};

struct totals {
  uint64_t lines, bytes, files, failed;
};

struct worker {
  pthread_t thread;
  struct shared *shared;
  struct totals totals;
};

static uint64_t count_scalar(const char *data, size_t size) {
  uint64_t count = 0;
  for (size_t i = 0; i < size; ++i) count += data[i] == '\n';
  return count;
}

#if defined(__x86_64__)
/* SSE2: byte compares subtracted into 8-bit lanes, summed with psadbw at most
 * every 255 steps so that no lane wraps. */
static uint64_t count_newlines(const char *data, size_t size) {
  const __m128i lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  __m128i total = zero;
  size_t i = 0;
  while (size - i >= 64) {
    size_t steps = (size - i) / 64;
    if (steps > 255) steps = 255;
    __m128i a = zero, b = zero, c = zero, d = zero;
    for (size_t s = 0; s < steps; ++s, i += 64) {
      a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(data + i)), lf));
      b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(data + i + 16)), lf));
      c = _mm_sub_epi8(c, _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(data + i + 32)), lf));
      d = _mm_sub_epi8(d, _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(data + i + 48)), lf));
    }
    total = _mm_add_epi64(total, _mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
    total = _mm_add_epi64(total, _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero)));
  }
  uint64_t sum = (uint64_t)_mm_cvtsi128_si64(total) + (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total));
  return sum + count_scalar(data + i, size - i);
}
#else
static uint64_t count_newlines(const char *data, size_t size) { return count_scalar(data, size); }
#endif

static void count_file(const char *path, char *buffer, size_t buffer_size, struct totals *totals) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    fprintf(stderr, "floor_read: %s: %s\n", path, strerror(errno));
    ++totals->failed;
    return;
  }
  uint64_t lines = 0;
  char last = '\n';
  for (;;) {
    ssize_t got = read(fd, buffer, buffer_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "floor_read: %s: %s\n", path, strerror(errno));
      ++totals->failed;
      close(fd);
      return;
    }
    if (got > 0) {
      lines += count_newlines(buffer, (size_t)got);
      last = buffer[got - 1];
      totals->bytes += (uint64_t)got;
    }
    if ((size_t)got < buffer_size) break; /* a short read is the end of a regular file */
  }
  close(fd);
  totals->lines += lines + (last != '\n');
  ++totals->files;
}

static void *work(void *arg) {
  struct worker *self = arg;
  struct shared *shared = self->shared;
  char *buffer = malloc(shared->buffer_size);
  if (!buffer) {
    perror("floor_read");
    exit(2);
  }
  for (;;) {
    size_t first = atomic_fetch_add_explicit(&shared->next, BATCH, memory_order_relaxed);
    if (first >= shared->list->count) break;
    size_t end = first + BATCH < shared->list->count ? first + BATCH : shared->list->count;
    for (size_t i = first; i < end; ++i) count_file(shared->list->paths[i], buffer, shared->buffer_size, &self->totals);
  }
  free(buffer);
  return NULL;
}

static char *read_all(FILE *in, size_t *size) {
  size_t capacity = 1 << 20, used = 0;
  char *data = malloc(capacity + 1);
  for (size_t got; data && (got = fread(data + used, 1, capacity - used, in)) > 0;) {
    used += got;
    if (used == capacity) {
      capacity *= 2;
      char *grown = realloc(data, capacity + 1);
      if (!grown) free(data);
      data = grown;
    }
  }
  if (!data || ferror(in)) {
    perror("floor_read: reading the list");
    exit(2);
  }
  data[used] = '\0';
  *size = used;
  return data;
}

/* Splits data in place at NUL bytes if there are any, else at line feeds. */
static struct list split_list(char *data, size_t size) {
  const char separator = memchr(data, '\0', size) ? '\0' : '\n';
  struct list list = {NULL, 0};
  size_t capacity = 0;
  for (size_t start = 0; start < size;) {
    char *end = memchr(data + start, separator, size - start);
    size_t length = end ? (size_t)(end - (data + start)) : size - start;
    data[start + length] = '\0';
    if (length > 0) {
      if (list.count == capacity) {
        capacity = capacity ? capacity * 2 : 4096;
        list.paths = realloc(list.paths, capacity * sizeof *list.paths);
        if (!list.paths) {
          perror("floor_read");
          exit(2);
        }
      }
      list.paths[list.count++] = data + start;
    }
    start += length + 1;
  }
  return list;
}

static long parse_positive(const char *text, const char *what) {
  char *end = NULL;
  long value = strtol(text, &end, 10);
  if (!*text || *end || value <= 0) {
    fprintf(stderr, "floor_read: invalid %s: %s\n", what, text);
    exit(2);
  }
  return value;
}

int main(int argc, char **argv) {
  long threads = sysconf(_SC_NPROCESSORS_ONLN);
  long buffer_size = 1 << 20;
  int verbose = 0;
  for (int opt; (opt = getopt(argc, argv, "j:b:v")) != -1;) {
    switch (opt) {
      case 'j':
        threads = parse_positive(optarg, "thread count");
        break;
      case 'b':
        buffer_size = parse_positive(optarg, "buffer size");
        break;
      case 'v':
        verbose = 1;
        break;
      default:
        fprintf(stderr, "usage: floor_read [-j THREADS] [-b BUFFER_BYTES] [-v] [LIST]\n");
        return 2;
    }
  }
  FILE *in = stdin;
  if (optind < argc && !(in = fopen(argv[optind], "rb"))) {
    fprintf(stderr, "floor_read: %s: %s\n", argv[optind], strerror(errno));
    return 2;
  }
  size_t size = 0;
  char *data = read_all(in, &size);
  struct list list = split_list(data, size);

  struct shared shared = {&list, 0, (size_t)buffer_size};
  struct worker *workers = calloc((size_t)threads, sizeof *workers);
  if (!workers) return 2;
  for (long t = 0; t < threads; ++t) {
    workers[t].shared = &shared;
    if (pthread_create(&workers[t].thread, NULL, work, &workers[t]) != 0) {
      perror("floor_read: pthread_create");
      return 2;
    }
  }
  struct totals sum = {0, 0, 0, 0};
  for (long t = 0; t < threads; ++t) {
    pthread_join(workers[t].thread, NULL);
    sum.lines += workers[t].totals.lines;
    sum.bytes += workers[t].totals.bytes;
    sum.files += workers[t].totals.files;
    sum.failed += workers[t].totals.failed;
  }
  printf("%llu\n", (unsigned long long)sum.lines);
  if (verbose)
    fprintf(stderr, "files %llu, bytes %llu, failed %llu, threads %ld, buffer %ld\n", (unsigned long long)sum.files,
            (unsigned long long)sum.bytes, (unsigned long long)sum.failed, threads, buffer_size);
  free(workers);
  free(list.paths);
  free(data);
  return sum.failed ? 1 : 0;
}
