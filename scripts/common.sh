# shellcheck shell=bash
# Sourced by the scripts that build libraries from Debian's source packages.

# Runs a command with its output kept back unless it fails.
quiet() {
  local log
  log="$(mktemp)"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# The same for a command whose standard output is wanted.
quiet_output() {
  local log
  log="$(mktemp)"
  if ! "$@" 2>"$log"; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

#   debian_source DIR PACKAGE
#
#
# Unpacks into DIR/source the source package of the installed Debian package
# PACKAGE, at the installed version, and prints the unpacked directory. It
# uses a private apt state in DIR/apt with source indices made from the
# machine's own archive entries; the machine's apt configuration is left
# alone. Needs dpkg-dev and xz-utils.
debian_source() {
  local dir=$1 package=$2 source_package version
  source_package="$(dpkg-query -W -f='${source:Package}' "$package")"
  version="$(dpkg-query -W -f='${source:Version}' "$package")"
  rm -rf "$dir/apt" "$dir/source"
  mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/source"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done >"$dir/apt/sources.list.d/archive-src.sources"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$dir/apt/sources.list.d/archive-src.list"
  fi
  local apt_private=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/apt/sources.list.d"
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update >&2 || return 1
  (cd "$dir/source" && apt-get "${apt_private[@]}" source "$source_package=$version" >&2) || return 1
  find "$dir/source" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# The installed version of a Debian package's source, for cache stamps.
debian_source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}
