# shellcheck shell=bash disable=SC2154
# Sourced after bench/common.sh by bench/git.sh, detect.sh, revision.sh and
# history.sh: the git repositories they time, made once under the corpus
# directory and reused, and a few measuring helpers.
#
# Repositories (each made under NAME.partial and renamed when complete):
#   linux-repo      the Linux tree (cp -al of the linux corpus), the Debian
#                   section of its top .gitignore removed, every file of it
#                   committed (also the 306 .gitignore files, which its
#                   ".*" ignores), packed
#   linux-repo-2    linux-repo plus a second commit that changes a few
#                   hundred files in a few directories
#   linux-dirty     linux-repo plus untracked files and the ignored output of
#                   an in-tree build
#   linux-history   2,000 first-parent commits: the Linux tree, then 1,999
#                   commits that each change three files; tags v1..v20
#   linux-history-5k  5,000 first-parent commits over ten years of dates
#                   (2015 to 2025, some sharing a stamp, a few going
#                   backwards): the Linux tree, then 4,999 commits that each
#                   change, add or remove a few files in a few directories;
#                   tags every 100 commits; no work tree checked out
#   tree1m-repo     a fresh 1,000,000-file tree (gen_corpus: 50,000
#                   directories, depth up to 12), committed: an index of
#                   1,000,000 entries whose paths average about 100 bytes
#   tree1m10k-repo  the same with 10,000 directories, depth up to 2: shorter
#                   paths
#
# Work trees are hard links to the linux corpus: whatever changes a file here
# writes a new file and renames it over the old one, never into it.

# Git without the user's or the system's configuration, with a fixed author.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid
export GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
export GIT_AUTHOR_DATE="1700000000 +0000" GIT_COMMITTER_DATE="1700000000 +0000"

# Writes FILE without the Debian packaging section that Debian's linux-source
# appends to the top .gitignore ("/*" then "!/debian/", which would make git
# ignore the whole tree): the kernel's own rules stay as upstream has them.
strip_debian_gitignore() {
  local file="$1"
  awk '
    { line[NR] = $0 }
    /^# Debian packaging/ && !cut { cut = NR; if (cut > 1 && line[cut - 1] == "#") cut-- }
    END {
      n = cut ? cut - 1 : NR
      while (cut && n > 0 && line[n] == "") n--
      for (i = 1; i <= n; i++) print line[i]
    }' "$file" >"$file.new"
  mv "$file.new" "$file"
}

# Replaces FILE's content (a new inode: the old one may be shared with the
# linux corpus through a hard link) with its old content plus one line.
append_line() {
  local file="$1" text="$2"
  { cat "$file"; printf '%s\n' "$text"; } >"$file.new"
  chmod --reference="$file" "$file.new"
  mv "$file.new" "$file"
}

git_quiet() { git "$@" >/dev/null; }

# A new repository that never packs itself in the background (an automatic gc
# racing the explicit repack leaves two packs of the same objects).
git_init() {
  git_quiet -C "$1" init -q -b master
  git -C "$1" config gc.auto 0
  git -C "$1" config maintenance.auto false
}

make_repo() {
  local name="$1" root="$corpus_dir/$1"
  if [ ! -d "$root" ]; then
    rm -rf "$root.partial"
    case "$name" in
      linux-repo) make_linux_repo "$root.partial" ;;
      linux-repo-2) make_linux_repo_2 "$root.partial" ;;
      linux-dirty) make_linux_dirty "$root.partial" ;;
      linux-history) make_linux_history "$root.partial" ;;
      linux-history-5k) make_linux_history_5k "$root.partial" ;;
      tree1m-repo) make_tree1m_repo "$root.partial" 50000 12 ;;
      tree1m10k-repo) make_tree1m_repo "$root.partial" 10000 2 ;;
      *) echo "unknown repository: $name" >&2; exit 2 ;;
    esac
    mv "$root.partial" "$root"
  fi
  printf '%s\n' "$root"
}

# A copy of linux-repo: the work tree hard-linked, .git copied (git appends
# to some of its files in place).
copy_linux_repo() {
  local dest="$1" base
  base=$(make_repo linux-repo)
  log "copying $base to $dest"
  mkdir -p "$dest"
  local entry
  for entry in "$base"/* "$base"/.[!.]*; do
    [ "$(basename "$entry")" = .git ] && continue
    cp -al "$entry" "$dest/"
  done
  cp -a "$base/.git" "$dest/.git"
}

make_linux_repo() {
  local dest="$1" linux
  linux=$(make_corpus linux)
  [ -n "$linux" ] || { echo "the linux corpus is needed" >&2; exit 1; }
  log "linux-repo: linking $linux, committing it (a minute or two)"
  cp -al "$linux" "$dest"
  strip_debian_gitignore "$dest/.gitignore"
  git_init "$dest"
  # Every file of the tarball, as the kernel's repository tracks them: the
  # tarball's top .gitignore ignores ".*" without upstream's exceptions for
  # .gitignore and the other dot-files, and upstream tracks a few files its
  # rules ignore.
  git -C "$dest" add -A --force
  git_quiet -C "$dest" commit -q -m "Linux 6.1 (Debian linux-source-6.1)"
  # As a clone would have it: one pack with deltas.
  git -C "$dest" repack -adq
  git -C "$dest" prune
}

# A second commit: every file in a few directories (a few hundred files)
# gets one more line, a few files are added and a few removed.
make_linux_repo_2() {
  local dest="$1"
  copy_linux_repo "$dest"
  log "linux-repo-2: a second commit in a few directories"
  local dir f
  for dir in fs/ext4 net/ipv4 drivers/gpu/drm/i915/display kernel/sched; do
    while IFS= read -r -d '' f; do
      append_line "$f" "/* bench: changed */"
    done < <(find "$dest/$dir" -maxdepth 1 -type f -print0)
  done
  for f in 1 2 3 4 5; do printf 'int bench_added_%s;\n' "$f" >"$dest/fs/ext4/bench_added_$f.c"; done
  rm -f "$dest/net/ipv4/tcp_vegas.c" "$dest/net/ipv4/tcp_veno.c"
  git -C "$dest" add -A
  git_quiet -C "$dest" commit -q -m "bench: change a few directories"
}

# Untracked files, and the ignored output of an in-tree kernel build: files
# next to the sources, generated directories, and the documentation's output,
# each ignored by the kernel's own rules (the top .gitignore and those below).
make_linux_dirty() {
  local dest="$1" i d c n=0
  copy_linux_repo "$dest"
  log "linux-dirty: untracked files and ignored build output"
  # 500 object files next to the first 500 C files of drivers/ ("*.o") and
  # their dependency files (".*").
  while IFS= read -r c; do
    : >"$dest/${c%.c}.o"
    : >"$dest/$(dirname "$c")/.$(basename "${c%.c}").o.cmd"
    n=$((n + 1))
    [ "$n" -ge 500 ] && break
  done < <(cd "$dest" && find drivers -name '*.c' | LC_ALL=C sort)
  # built-in.a ("*.a") and modules.order in every directory of four subtrees.
  while IFS= read -r d; do
    : >"$dest/$d/built-in.a"
    : >"$dest/$d/modules.order"
  done < <(cd "$dest" && find arch/x86 kernel mm fs/ext4 -type d)
  # Generated headers ("/include/generated/", "/arch/*/include/generated/")
  # and the configuration's stamp files ("/include/config/").
  mkdir -p "$dest/include/generated/uapi/linux" "$dest/include/config" \
    "$dest/arch/x86/include/generated/asm" "$dest/arch/x86/include/generated/uapi/asm"
  for i in $(seq 1 200); do printf '#define BENCH_%s 1\n' "$i" >"$dest/include/generated/gen_$i.h"; done
  for i in $(seq 1 50); do : >"$dest/include/generated/uapi/linux/gen_$i.h"; done
  for i in $(seq 1 1000); do : >"$dest/include/config/CONFIG_BENCH_$i"; done
  for i in $(seq 1 100); do : >"$dest/arch/x86/include/generated/asm/gen_$i.h"; done
  for i in $(seq 1 50); do : >"$dest/arch/x86/include/generated/uapi/asm/gen_$i.h"; done
  # The documentation's HTML ("output" in Documentation/.gitignore).
  for d in admin-guide core-api driver-api filesystems networking; do
    mkdir -p "$dest/Documentation/output/$d"
    for i in $(seq 1 200); do : >"$dest/Documentation/output/$d/page_$i.html"; done
  done
  # Host programs, ignored by the .gitignore files of their directories.
  for c in scripts/kallsyms scripts/sorttable scripts/recordmcount scripts/kconfig/conf scripts/basic/fixdep \
    scripts/mod/modpost; do
    : >"$dest/$c"
  done
  : >"$dest/vmlinux"; : >"$dest/System.map"; : >"$dest/.config"
  # Untracked, not ignored: work in progress.
  mkdir -p "$dest/drivers/bench_new"
  for i in $(seq 1 100); do printf 'int bench_%s;\n' "$i" >"$dest/drivers/bench_new/new_$i.c"; done
  for i in $(seq 1 20); do printf 'notes %s\n' "$i" >"$dest/Documentation/bench_note_$i.rst"; done
}

# Commit 1 is the Linux tree; commits 2..2000 each append a line to three
# files picked with a fixed seed, and every 100th commit is tagged. git
# fast-import writes the 1,999 commits in seconds; the whole is then packed as
# a clone would have it, and the work tree brought to the last commit (new
# files renamed over the old ones).
# The long history of issue-sized questions ("how did C and Rust grow in
# drivers/ over ten years"): the commits come from git fast-import, on top of
# the Linux tree committed again with a date in 2015.
make_linux_history_5k() {
  local dest="$1" base root_commit
  base=$(make_repo linux-repo)
  log "linux-history-5k: 4,999 commits over ten years on top of the Linux tree (fast-import)"
  mkdir -p "$dest"
  git_init "$dest"
  git -C "$dest" fetch -q "$base" master:refs/base
  root_commit=$(GIT_COMMITTER_DATE="1420070400 +0000" GIT_AUTHOR_DATE="1420070400 +0000" \
    git -C "$dest" commit-tree -m "Linux 6.1 (Debian linux-source-6.1)" "refs/base^{tree}")
  git -C "$dest" update-ref refs/heads/master "$root_commit"
  git -C "$dest" update-ref -d refs/base
  git -C "$dest" ls-tree -r master | python3 -c '
import random, subprocess, sys
repo = sys.argv[1]
mode, blob = {}, {}
for line in sys.stdin:
    info, path = line.rstrip("\n").split("\t", 1)
    m, kind, sha = info.split()
    if kind == "blob" and m in ("100644", "100755"):
        mode[path], blob[path] = m, sha
by_dir = {}
for path in mode:
    by_dir.setdefault(path.rsplit("/", 1)[0] if "/" in path else "", []).append(path)
dirs = sorted(d for d, files in by_dir.items() if any(f.endswith((".c", ".h", ".rs", ".py", ".rst", ".S")) for f in files))
rng = random.Random(20270101)
cat = subprocess.Popen(["git", "-C", repo, "cat-file", "--batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
def read_blob(sha):
    cat.stdin.write(sha.encode() + b"\n"); cat.stdin.flush()
    size = int(cat.stdout.readline().split()[2])
    body = cat.stdout.read(size); cat.stdout.read(1)
    return body
current = {}
out = sys.stdout.buffer
time = 1420070400
# What the zero and backward gaps take back, made up by the others.
mean_gap = (1735689600 - time + 10_000_000) // 4750
for n in range(2, 5001):
    roll = rng.random()
    if roll < 0.03:
        gap = 0                                   # the same stamp as the one before
    elif roll < 0.05:
        gap = -rng.randrange(3600, 2 * 86400)     # a date that goes backwards
    else:
        gap = int(rng.expovariate(1 / mean_gap))
    time += gap
    msg = f"change {n}\n".encode()
    out.write(b"commit refs/heads/master\n")
    out.write(f"committer bench <bench@example.invalid> {time} +0000\n".encode())
    out.write(b"data %d\n%s" % (len(msg), msg))
    if n == 2:
        out.write(b"from refs/heads/master^0\n")
    for d in rng.sample(dirs, rng.randint(1, 4)):
        files = by_dir[d]
        for _ in range(rng.randint(1, 3)):
            what = rng.random()
            if what < 0.12:                       # a new file
                ext = rng.choice((".c", ".h", ".rs", ".py", ".rst"))
                path = f"{d}/bench_{n}_{rng.randrange(1000)}{ext}" if d else f"bench_{n}{ext}"
                if path in mode:
                    continue
                mode[path] = "100644"
                current[path] = f"/* added in change {n} */\n".encode()
                files.append(path)
            elif what < 0.18 and len(files) > 1:  # a file removed
                path = files.pop(rng.randrange(len(files)))
                del mode[path]
                current.pop(path, None)
                out.write(f"D {path}\n".encode())
                continue
            else:                                 # a line more
                path = rng.choice(files)
                if path not in current:
                    current[path] = read_blob(blob[path])
                current[path] += f"/* change {n} */\n".encode()
            out.write(f"M {mode[path]} inline {path}\n".encode())
            out.write(b"data %d\n%s\n" % (len(current[path]), current[path]))
' "$dest" | git -C "$dest" fast-import --quiet
  local i=0 c
  while read -r c; do
    i=$((i + 1))
    if [ $((i % 100)) -eq 0 ]; then git -C "$dest" tag "v$((i / 100))" "$c"; fi
  done < <(git -C "$dest" rev-list --reverse HEAD)
  git -C "$dest" repack -adq
  git -C "$dest" prune
}

make_linux_history() {
  local dest="$1" base
  base=$(make_repo linux-repo)
  log "linux-history: 1,999 commits on top of the Linux tree (fast-import)"
  mkdir -p "$dest"
  local entry
  for entry in "$base"/* "$base"/.[!.]*; do
    [ "$(basename "$entry")" = .git ] && continue
    cp -al "$entry" "$dest/"
  done
  git_init "$dest"
  git -C "$dest" fetch -q --update-head-ok "$base" master:master
  git -C "$base" ls-files -s | python3 -c '
import os, random, sys
root = sys.argv[1]
suffixes = (".c", ".h", ".rst", ".S", ".py", "Makefile", "Kconfig")
mode = {}
for line in sys.stdin:
    info, path = line.rstrip("\n").split("\t", 1)
    if path.endswith(suffixes) and info.startswith(("100644", "100755")):
        mode[path] = info[:6]
files = sorted(mode)
rng = random.Random(20261216)
current = {}
out = sys.stdout.buffer
for n in range(2, 2001):
    msg = f"change {n}\n".encode()
    out.write(b"commit refs/heads/master\n")
    out.write(f"committer bench <bench@example.invalid> {1700000000 + n * 60} +0000\n".encode())
    out.write(b"data %d\n%s" % (len(msg), msg))
    if n == 2:
        out.write(b"from refs/heads/master^0\n")
    for path in rng.sample(files, 3):
        if path not in current:
            with open(os.path.join(root, path), "rb") as f:
                current[path] = f.read()
        current[path] += f"/* change {n} */\n".encode()
        out.write(f"M {mode[path]} inline {path}\n".encode())
        out.write(b"data %d\n%s\n" % (len(current[path]), current[path]))
for path, body in current.items():
    new = os.path.join(root, path + ".new")
    with open(new, "wb") as f:
        f.write(body)
    os.chmod(new, os.stat(os.path.join(root, path)).st_mode)
    os.rename(new, os.path.join(root, path))
' "$dest" | git -C "$dest" fast-import --quiet
  # A tag every 100 commits, as releases tag a real history: with tagged
  # commits git's packer writes the trees together, as in a clone, rather
  # than among the blobs.
  local i=0 c
  while read -r c; do
    i=$((i + 1))
    if [ $((i % 100)) -eq 0 ]; then git -C "$dest" tag "v$((i / 100))" "$c"; fi
  done < <(git -C "$dest" rev-list --reverse HEAD)
  git -C "$dest" repack -adq
  git -C "$dest" prune
  # An index for HEAD, with the work tree's stat data.
  git -C "$dest" read-tree HEAD
  git -C "$dest" update-index -q --refresh >/dev/null || true
}

make_tree1m_repo() {  # destination, directories, depth
  local dest="$1"
  log "$(basename "${dest%.partial}"): 1,000,000 files in $2 directories, depth up to $3, committed (minutes)"
  "$gen" tree "$dest" 1000000 "$2" "$3"
  git_init "$dest"
  git -C "$dest" add -A
  git_quiet -C "$dest" commit -q -m "a million files"
}

# --- Measuring -------------------------------------------------------------------

peak_rss() {  # KiB; the command's output is discarded
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# The median, min and max of several peak-RSS samples: peak_rss_runs N CMD...
peak_rss_runs() {
  local n="$1" i
  shift
  for i in $(seq 1 "$n"); do peak_rss "$@"; done | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d %d\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# The largest anonymous and file-backed resident sizes (KiB) seen while the
# command runs, sampled from /proc every 5 ms: how much of a peak is the
# program's own memory and how much mapped files (git's packs).
rss_split() {
  python3 -c '
import subprocess, sys, time
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
anon = mapped = 0
while p.poll() is None:
    try:
        with open(f"/proc/{p.pid}/status") as f:
            for line in f:
                if line.startswith("RssAnon:"): anon = max(anon, int(line.split()[1]))
                elif line.startswith("RssFile:"): mapped = max(mapped, int(line.split()[1]))
    except (FileNotFoundError, ProcessLookupError):
        break
    time.sleep(0.005)
print(anon, mapped)' "$@"
}

machine_line() {
  printf 'Machine: %s cores, %s, %s GiB; %s\n' "$(nproc)" \
    "$(lscpu | awk -F': *' '/^Model name/ {print $2; exit}')" \
    "$(awk '/MemTotal/ {printf "%d", $2 / 1048576 + 0.5}' /proc/meminfo)" \
    "$(. /etc/os-release && echo "$PRETTY_NAME")"
}

# Which source the binary was built from, read without touching the index.
source_line() {
  local changed
  changed=$(GIT_OPTIONAL_LOCKS=0 git -C "$top" status --porcelain -- src CMakeLists.txt 2>/dev/null | wc -l)
  printf 'built from commit %s' "$(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  [ "$changed" -eq 0 ] || printf ' with %s uncommitted changes under src/ (the working tree as it was)' "$changed"
}

load_line() { printf 'load average %s: %s\n' "$1" "$(cut -d' ' -f1-3 /proc/loadavg)"; }

# Times the commands in the arrays names[] and commands[] in ROUNDS hyperfine
# invocations of RUNS runs each (-N unless a command needs a shell: then set
# hf_shell=1), each round starting one command later than the last, so that
# a change of load falls on every command in turn; extra hyperfine options in
# the array hf_extra (e.g. --prepare). Writes PREFIX-roundK.json and the
# pooled PREFIX.json, whose results also carry each round's median.
#   timed_rounds PREFIX ROUNDS RUNS WARMUP
timed_rounds() {
  local prefix="$1" rounds="$2" runs="$3" warmup="$4" round k at args exports=()
  local mode=(-N)
  [ "${hf_shell:-0}" -eq 1 ] && mode=()
  for ((round = 0; round < rounds; round++)); do
    args=()
    for ((k = 0; k < ${#names[@]}; k++)); do
      at=$(((k + round) % ${#names[@]}))
      args+=(-n "${names[$at]}" "${commands[$at]}")
    done
    log "$(basename "$prefix"): round $((round + 1)) of $rounds"
    exports+=("$prefix-round$((round + 1)).json")
    hyperfine "${mode[@]}" --warmup "$warmup" --runs "$runs" --output null --style basic \
      "${hf_extra[@]}" --export-json "${exports[-1]}" "${args[@]}" >&2
  done
  jq -s --argjson order "$(printf '%s\n' "${names[@]}" | jq -R . | jq -s .)" '
    def median: sort | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    {results: ([.[].results[]] | group_by(.command) | sort_by(.[0].command as $c | $order | index($c)) | map({
      command: .[0].command,
      round_medians: map(.median),
      times: (map(.times) | add | sort),
      user: (map(.user) | add / length),
      system: (map(.system) | add / length)})
    | map(. + {median: (.times | median), min: .times[0], max: .times[-1],
               mean: (.times | add / length),
               stddev: ((.times | add / length) as $m | .times | map((. - $m) * (. - $m)) | add / (length - 1 | if . < 1 then 1 else . end) | sqrt)}))}' \
    "${exports[@]}" >"$prefix.json"
}

# The table of one pooled export: name, median, min, max, mean ± sd, user+sys,
# and the ratio of each median to the median of BASE.
#   hf_table EXPORT BASE
hf_table() {
  printf '| command | median ms | min ms | max ms | mean ± sd ms | user+sys ms | median / %s |\n' "$2"
  printf '|---|---:|---:|---:|---:|---:|---:|\n'
  jq -r --arg base "$2" '
    (.results | map({(.command): .median}) | add) as $m
    | def r(d): . * d | round / d;
      .results[]
    | "| \(.command) | \(.median * 1000 | r(10)) | \(.min * 1000 | r(10)) | \(.max * 1000 | r(10))"
      + " | \(.mean * 1000 | r(10)) ± \(.stddev * 1000 | r(10)) | \((.user + .system) * 1000 | r(10))"
      + " | \(.median / $m[$base] | r(1000)) |"' "$1"
}

# The ratio of the pooled medians of A and B: hf_ratio EXPORT A B
hf_ratio() {
  jq -r --arg a "$2" --arg b "$3" '
    (.results | map({(.command): .median}) | add) as $m | $m[$a] / $m[$b] | . * 1000 | round / 1000' "$1"
}

# The spread of that ratio over the rounds: "lowest..highest" of the ratios
# of the two commands' medians within each round.
hf_ratio_spread() {
  jq -r --arg a "$2" --arg b "$3" '
    (.results | map({(.command): .round_medians}) | add) as $r
    | [range(0; $r[$a] | length) | $r[$a][.] / $r[$b][.]]
    | "\(min | . * 100 | round / 100)..\(max | . * 100 | round / 100)"' "$1"
}

# The CPU time (user + system) ratio of A to B: hf_cpu_ratio EXPORT A B
hf_cpu_ratio() {
  jq -r --arg a "$2" --arg b "$3" '
    (.results | map({(.command): (.user + .system)}) | add) as $c | $c[$a] / $c[$b] | . * 1000 | round / 1000' "$1"
}

# "yes" or "**no**": met VALUE OP LIMIT, OP one of le, ge
met() {
  if awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN { exit !((op == "le" && v <= l) || (op == "ge" && v >= l)) }'; then
    echo yes
  else
    echo '**no**'
  fi
}
