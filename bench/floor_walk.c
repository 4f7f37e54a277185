// floor_walk: the least a parallel walk of a directory tree can do, as a floor
// to time dirtally against (bench/cold.sh).
//
//   floor_walk [-j THREADS] [-s] ROOT
//
// Lists every directory once with getdents64, opening each relative to its
// parent's descriptor; types come from d_type, with fstatat only for
// DT_UNKNOWN. Skips nothing but "." and "..", follows no links, and prints
// how many directories (the root included), regular files and other entries
// it saw. With -s it also takes each regular file's size with one statx
// (relative to the directory's descriptor, as a count of bytes needs) and
// prints their sum. Unreadable directories are reported on stderr and make the exit
// status 1; the walk goes on.
//
// THREADS workers share one stack of pending directories under a mutex and a
// condition variable; a worker takes the lock twice per directory (to take
// one, and to push all the subdirectories it found), never per entry. The
// stack keeps the walk depth-first, which bounds the parents held open; when
// descriptors run out anyway a directory is opened by its full path.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

enum { DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY };

// An open directory whose subdirectories are still waiting; the last of them
// to be opened closes it.
struct parent {
  int fd;
  atomic_size_t waiting;
};

struct pending {
  struct parent* parent;  // NULL for the root
  char* path;             // full path, for messages and the EMFILE fallback
  size_t name_offset;     // where the directory's own name starts in path
};

struct walk {
  pthread_mutex_t mutex;
  pthread_cond_t ready;
  struct pending* stack;
  size_t size, capacity;
  size_t busy;  // directories taken but not yet finished
  int done;
  int sizes;  // -s: statx each regular file
  atomic_uint_fast64_t dirs, files, others, errors, bytes;
};

static void* xmalloc(size_t n) {
  void* p = malloc(n);
  if (!p) {
    fputs("floor_walk: out of memory\n", stderr);
    exit(2);
  }
  return p;
}

static void release_parent(struct parent* parent) {
  if (parent && atomic_fetch_sub(&parent->waiting, 1) == 1) {
    close(parent->fd);
    free(parent);
  }
}

static int open_dir(const struct pending* dir) {
  if (!dir->parent) return open(dir->path, DIR_FLAGS);
  int fd = openat(dir->parent->fd, dir->path + dir->name_offset, DIR_FLAGS);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) fd = open(dir->path, DIR_FLAGS);
  return fd;
}

// A growable list of the subdirectory names found in one directory.
struct names {
  char* text;
  size_t used, capacity;
  size_t* offsets;
  size_t count, slots;
};

static void add_name(struct names* names, const char* name) {
  size_t length = strlen(name) + 1;
  if (names->used + length > names->capacity) {
    names->capacity = (names->used + length) * 2;
    names->text = realloc(names->text, names->capacity);
  }
  if (names->count == names->slots) {
    names->slots = names->slots ? names->slots * 2 : 64;
    names->offsets = realloc(names->offsets, names->slots * sizeof *names->offsets);
  }
  if (!names->text || !names->offsets) {
    fputs("floor_walk: out of memory\n", stderr);
    exit(2);
  }
  memcpy(names->text + names->used, name, length);
  names->offsets[names->count++] = names->used;
  names->used += length;
}

// Lists one directory; fills SUBDIRS and returns its descriptor, or -1.
static int list_dir(struct walk* walk, const struct pending* dir, struct names* subdirs, char* buffer,
                    size_t buffer_size) {
  int fd = open_dir(dir);
  if (fd < 0) {
    fprintf(stderr, "floor_walk: %s: %s\n", dir->path, strerror(errno));
    atomic_fetch_add(&walk->errors, 1);
    return -1;
  }
  uint_fast64_t files = 0, others = 0, bytes = 0;
  for (;;) {
    ssize_t got = getdents64(fd, buffer, buffer_size);
    if (got < 0) {
      fprintf(stderr, "floor_walk: %s: %s\n", dir->path, strerror(errno));
      atomic_fetch_add(&walk->errors, 1);
    }
    if (got <= 0) break;
    for (ssize_t offset = 0; offset < got;) {
      const struct dirent64* entry = (const struct dirent64*)(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        add_name(subdirs, name);
      } else if (type == DT_REG) {
        ++files;
        struct statx sx;
        if (walk->sizes && statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_SIZE, &sx) == 0) {
          bytes += sx.stx_size;
        }
      } else {
        ++others;
      }
    }
  }
  atomic_fetch_add(&walk->dirs, 1);
  atomic_fetch_add(&walk->files, files);
  atomic_fetch_add(&walk->others, others);
  atomic_fetch_add(&walk->bytes, bytes);
  return fd;
}

// Pushes the subdirectories of DIR, which FD holds open, or closes FD when
// there are none.
static void push_subdirs(struct walk* walk, const struct pending* dir, int fd, const struct names* subdirs) {
  if (subdirs->count == 0) {
    close(fd);
    return;
  }
  struct parent* parent = xmalloc(sizeof *parent);
  parent->fd = fd;
  atomic_init(&parent->waiting, subdirs->count);
  size_t prefix = strlen(dir->path);
  int slash = prefix > 0 && dir->path[prefix - 1] != '/';
  pthread_mutex_lock(&walk->mutex);
  if (walk->size + subdirs->count > walk->capacity) {
    walk->capacity = (walk->size + subdirs->count) * 2;
    walk->stack = realloc(walk->stack, walk->capacity * sizeof *walk->stack);
    if (!walk->stack) {
      fputs("floor_walk: out of memory\n", stderr);
      exit(2);
    }
  }
  // Pushed in reverse so that they are taken in listing order.
  for (size_t i = subdirs->count; i-- > 0;) {
    const char* name = subdirs->text + subdirs->offsets[i];
    size_t length = strlen(name);
    char* path = xmalloc(prefix + (size_t)slash + length + 1);
    memcpy(path, dir->path, prefix);
    if (slash) path[prefix] = '/';
    memcpy(path + prefix + (size_t)slash, name, length + 1);
    walk->stack[walk->size++] = (struct pending){parent, path, prefix + (size_t)slash};
  }
  if (subdirs->count == 1) {
    pthread_cond_signal(&walk->ready);
  } else {
    pthread_cond_broadcast(&walk->ready);
  }
  pthread_mutex_unlock(&walk->mutex);
}

static void* worker(void* arg) {
  struct walk* walk = arg;
  enum { BUFFER_SIZE = 1 << 16 };
  char* buffer = xmalloc(BUFFER_SIZE);
  struct names subdirs = {0};
  pthread_mutex_lock(&walk->mutex);
  for (;;) {
    while (walk->size == 0 && !walk->done) pthread_cond_wait(&walk->ready, &walk->mutex);
    if (walk->size == 0) break;
    struct pending dir = walk->stack[--walk->size];
    ++walk->busy;
    pthread_mutex_unlock(&walk->mutex);

    subdirs.used = subdirs.count = 0;
    int fd = list_dir(walk, &dir, &subdirs, buffer, BUFFER_SIZE);
    release_parent(dir.parent);
    if (fd >= 0) push_subdirs(walk, &dir, fd, &subdirs);
    free(dir.path);

    pthread_mutex_lock(&walk->mutex);
    if (--walk->busy == 0 && walk->size == 0) {
      walk->done = 1;
      pthread_cond_broadcast(&walk->ready);
    }
  }
  pthread_mutex_unlock(&walk->mutex);
  free(subdirs.text);
  free(subdirs.offsets);
  free(buffer);
  return NULL;
}

static void usage(void) { fputs("usage: floor_walk [-j THREADS] [-s] ROOT\n", stderr); }

int main(int argc, char** argv) {
  long threads = 2;
  int sizes = 0;
  int opt;
  while ((opt = getopt(argc, argv, "j:sh")) != -1) {
    if (opt == 's') {
      sizes = 1;
    } else if (opt == 'j') {
      char* end;
      threads = strtol(optarg, &end, 10);
      if (*end || threads < 1 || threads > 1024) {
        usage();
        return 2;
      }
    } else {
      usage();
      return opt == 'h' ? 0 : 2;
    }
  }
  if (optind + 1 != argc) {
    usage();
    return 2;
  }

  // Pending directories hold their parents open; allow as many as the system does.
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }

  struct walk walk = {.mutex = PTHREAD_MUTEX_INITIALIZER, .ready = PTHREAD_COND_INITIALIZER};
  walk.sizes = sizes;
  walk.capacity = 1024;
  walk.stack = xmalloc(walk.capacity * sizeof *walk.stack);
  char* root = xmalloc(strlen(argv[optind]) + 1);
  strcpy(root, argv[optind]);
  walk.stack[walk.size++] = (struct pending){NULL, root, 0};

  pthread_t* ids = xmalloc((size_t)threads * sizeof *ids);
  for (long i = 0; i < threads; ++i) {
    if (pthread_create(&ids[i], NULL, worker, &walk) != 0) {
      fputs("floor_walk: cannot start a thread\n", stderr);
      return 2;
    }
  }
  for (long i = 0; i < threads; ++i) pthread_join(ids[i], NULL);

  printf("directories: %ju\nfiles: %ju\nother: %ju\n", (uintmax_t)walk.dirs, (uintmax_t)walk.files,
         (uintmax_t)walk.others);
  if (sizes) printf("bytes: %ju\n", (uintmax_t)walk.bytes);
  free(ids);
  free(walk.stack);
  return walk.errors ? 1 : 0;
}
