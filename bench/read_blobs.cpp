// Reads a list of blobs from a repository on N threads and counts their
// bytes and newlines, so that the ways of reading them can be timed against
// each other and against `git cat-file --batch` (bench/blobs.sh).
//
//   read_blobs MODE THREADS GIT_DIR IDS_FILE
//
// IDS_FILE holds one 40-digit object id a line. MODE:
//   pack               git/pack_reader's parallel read (read_git_blobs)
//   libgit2            one libgit2 object database shared by every thread
//   libgit2-repos      one libgit2 repository (and object database) per thread
//   libgit2-aliases    one object database per thread, each opened through a
//                      different spelling of the objects directory, so that
//                      libgit2 keeps a separate pack (windows, base cache) per
//                      thread
// Prints "blobs B bytes N newlines L seconds S" (S: the reading alone,
// after the ids are read and the repository opened).
#include <git2.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "git/blob_batch.h"
#include "git/object_store.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Totals {
  std::atomic<std::uint64_t> blobs{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> newlines{0};
  std::atomic<bool> failed{false};
};

std::uint64_t count_newlines(std::string_view data) {
  std::uint64_t n = 0;
  for (const char* p = data.data();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(data.data() + data.size() - p))));
       ++p) {
    ++n;
  }
  return n;
}

void add(Totals& totals, std::string_view data) {
  totals.blobs.fetch_add(1, std::memory_order_relaxed);
  totals.bytes.fetch_add(data.size(), std::memory_order_relaxed);
  totals.newlines.fetch_add(count_newlines(data), std::memory_order_relaxed);
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "read_blobs: %s\n", message.c_str());
  std::exit(1);
}

std::string git_error_text() {
  const git_error* error = git_error_last();
  return error && error->message ? error->message : "unknown libgit2 error";
}

git_odb* open_odb(const std::string& objects_dir) {
  git_odb* odb = nullptr;
  if (git_odb_open(&odb, objects_dir.c_str()) < 0) die("git_odb_open: " + git_error_text());
  return odb;
}

void read_with_libgit2(git_odb* odb, const git_oid& oid, Totals& totals) {
  git_odb_object* object = nullptr;
  if (git_odb_read(&object, odb, &oid) < 0) {
    std::fprintf(stderr, "read_blobs: %s\n", git_error_text().c_str());
    totals.failed = true;
    return;
  }
  add(totals, {static_cast<const char*>(git_odb_object_data(object)), git_odb_object_size(object)});
  git_odb_object_free(object);
}

template <class Body>
void in_arena(int threads, const Body& body) {
  tbb::global_control allowed(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  tbb::task_arena arena(threads);
  arena.execute(body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) die("usage: read_blobs MODE THREADS GIT_DIR IDS_FILE");
  const std::string mode = argv[1];
  const int threads = std::stoi(argv[2]);
  const std::string git_dir = argv[3];
  std::vector<dirtally::GitObjectId> ids;
  {
    std::ifstream in(argv[4]);
    for (std::string line; std::getline(in, line);) {
      git_oid oid;
      if (git_oid_fromstrn(&oid, line.data(), line.size()) < 0) die("not an object id: " + line);
      dirtally::GitObjectId id;
      std::memcpy(id.bytes.data(), oid.id, id.bytes.size());
      ids.push_back(id);
    }
  }
  Totals totals;
  double seconds = 0;
  const auto oid_of = [&](std::size_t i) {
    git_oid oid;
    std::memcpy(oid.id, ids[i].bytes.data(), sizeof oid.id);
    return oid;
  };
  if (mode == "pack") {
    auto store = dirtally::open_git_object_store(git_dir + "/objects");
    if (!store) die(store.error());
    const auto start = Clock::now();
    in_arena(threads, [&] {
      dirtally::read_git_blobs(*store, ids, SIZE_MAX,
                               [&](std::size_t, std::expected<dirtally::GitBlobContent, std::string>&& blob) {
                                 if (!blob) {
                                   std::fprintf(stderr, "read_blobs: %s\n", blob.error().c_str());
                                   totals.failed = true;
                                   return;
                                 }
                                 add(totals, blob->data);
                               });
    });
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } else if (mode.starts_with("libgit2")) {
    git_libgit2_init();
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 0);
    const std::string objects = git_dir + "/objects";
    if (mode == "libgit2") {
      git_odb* odb = open_odb(objects);
      const auto start = Clock::now();
      in_arena(threads, [&] {
        tbb::parallel_for(std::size_t{0}, ids.size(),
                          [&](std::size_t i) { read_with_libgit2(odb, oid_of(i), totals); });
      });
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      git_odb_free(odb);
    } else if (mode == "libgit2-repos" || mode == "libgit2-aliases") {
      // Opened up front, one per arena slot, so that opening is not timed.
      const bool aliases = mode == "libgit2-aliases";
      std::vector<git_odb*> odbs;
      std::vector<git_repository*> repos;
      for (int t = 0; t < threads; ++t) {
        if (aliases) {
          std::string path = objects;
          for (int k = 0; k < t; ++k) path += "/.";
          odbs.push_back(open_odb(path));
        } else {
          git_repository* repo = nullptr;
          if (git_repository_open_bare(&repo, git_dir.c_str()) < 0) die("open: " + git_error_text());
          git_odb* odb = nullptr;
          if (git_repository_odb(&odb, repo) < 0) die("odb: " + git_error_text());
          repos.push_back(repo);
          odbs.push_back(odb);
        }
      }
      const auto start = Clock::now();
      in_arena(threads, [&] {
        tbb::parallel_for(std::size_t{0}, ids.size(), [&](std::size_t i) {
          const int slot = tbb::this_task_arena::current_thread_index();
          read_with_libgit2(odbs[static_cast<std::size_t>(slot)], oid_of(i), totals);
        });
      });
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      for (git_odb* odb : odbs) git_odb_free(odb);
      for (git_repository* repo : repos) git_repository_free(repo);
    } else {
      die("unknown mode: " + mode);
    }
  } else {
    die("unknown mode: " + mode);
  }
  std::printf("blobs %llu bytes %llu newlines %llu seconds %.4f\n",
              static_cast<unsigned long long>(totals.blobs.load()),
              static_cast<unsigned long long>(totals.bytes.load()),
              static_cast<unsigned long long>(totals.newlines.load()), seconds);
  return totals.failed ? 1 : 0;
}
