# shellcheck shell=bash disable=SC2154
# Sourced by bench/run.sh and bench/cold.sh: the tools they need, the Release
# build of dirtally, and the corpora.
#
# The sourcing script sets:
#   top          the source tree
#   install      1 to install what is missing with apt-get, 0 to fail instead
#   corpus_dir   where the corpora live (before make_corpus)

log() { printf '==> %s\n' "$*" >&2; }

# --- Tools -------------------------------------------------------------------

apt_install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -z "${apt_updated:-}" ]; then
    $sudo apt-get update -qq >&2
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@" >/dev/null
}

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf '%s\n' "$p"
  done
}

# Installs the packages of the list that are missing, or fails when it may not.
ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$install" -eq 1 ]; then
      log "installing: ${missing[*]}"
      apt_install "${missing[@]}"
    else
      echo "missing packages: ${missing[*]}" >&2
      exit 1
    fi
  fi
}

# --- Build ---------------------------------------------------------------------

#   build_dirtally BUILD_DIR TARGET...
#
# Builds the targets in Release in BUILD_DIR and sets dirtally and gen to the
# program and the corpus generator there.
build_dirtally() {
  local build_dir=$1
  shift
  # The program as test.sh and run.sh build it: oneTBB linked in statically
  # where it can be built from Debian's source.
  local static_deps=""
  if [ "$install" -eq 1 ]; then
    static_deps="$("$top/scripts/static-deps.sh")" || static_deps=""
  elif [ -f "$top/build-deps/onetbb/install/version" ]; then
    static_deps="$top/build-deps"
  fi
  log "building dirtally (Release${static_deps:+, static oneTBB}) in $build_dir"
  (cd "$top" && DIRTALLY_STATIC_DEPS="$static_deps" cmake --preset bench -B "$build_dir" >/dev/null)
  cmake --build "$build_dir" -j"$(nproc)" --target "$@" >/dev/null
  # shellcheck disable=SC2034 # read by the sourcing script
  dirtally="$build_dir/dirtally"
  gen="$build_dir/bench/gen_corpus"
}

#   settled DIR NAME PATH
#
# Copies the binary PATH to DIR/NAME and prints the copy's path. A binary the
# linker has just written starts about 0.15 ms slower here than a copy of it
# (the page cache holds it differently), which is a tenth of a run in a small
# tree: every binary a comparison times is a copy made the same way.
settled() {
  cp "$3" "$1/$2"
  printf '%s\n' "$1/$2"
}

# --- Corpora -------------------------------------------------------------------

# Makes the corpus NAME unless it exists; prints its root, or nothing when it
# cannot be had (only the Linux tree and its copies can be missing: they need a
# Debian package).
make_corpus() {
  local name="$1" root="$corpus_dir/$1"
  if [ ! -d "$root" ]; then
    case "$name" in
      tree1m)
        log "generating $name: 1,000,000 files in 50,000 directories, depth up to 12"
        "$gen" tree "$root" 1000000 50000 12 ;;
      flat200k)
        log "generating $name: one directory of 200,000 files"
        "$gen" flat "$root" 200000 ;;
      chain1000)
        log "generating $name: 1,000 nested directories"
        "$gen" chain "$root" 1000 ;;
      small200)
        log "generating $name: 200 files in 20 directories"
        "$gen" tree "$root" 200 20 4 ;;
      linux)
        local tarball=/usr/src/linux-source-6.1.tar.xz
        if [ ! -f "$tarball" ] && [ "$install" -eq 1 ]; then
          log "installing linux-source-6.1"
          apt_install linux-source-6.1 || true
        fi
        if [ ! -f "$tarball" ]; then
          log "skipping linux: $tarball is not available"
          return 0
        fi
        log "unpacking $tarball"
        rm -rf "$root.partial"
        mkdir -p "$root.partial"
        tar -xJf "$tarball" -C "$root.partial" --strip-components=1
        mv "$root.partial" "$root" ;;
      linux13)
        # A real tree of a million files: thirteen copies of the Linux tree,
        # hard-linked, so they cost directories but no file data.
        local linux
        linux=$(make_corpus linux)
        [ -n "$linux" ] || { log "skipping linux13: it needs the linux corpus"; return 0; }
        log "linking 13 copies of $linux into $name"
        rm -rf "$root.partial"
        mkdir -p "$root.partial"
        local i
        for i in 01 02 03 04 05 06 07 08 09 10 11 12 13; do cp -al "$linux" "$root.partial/copy$i"; done
        mv "$root.partial" "$root" ;;
      *)
        echo "unknown corpus: $name" >&2
        exit 2 ;;
    esac
  fi
  printf '%s\n' "$root"
}
