#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs the Debian packages the project
# needs (only those missing), configures and builds. Then, by the first word:
#   run   makes a sample directory of real archives and runs tarven in it
#   test  runs every test
#   (none) only the set-up
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  g++ cmake make pkg-config python3       # build and test drivers
  libgtest-dev libgmock-dev               # unit tests
  libasound2-dev                          # tones
  unzip lhasa arj                         # the archivers behind pkunzip, arj and lha
  libarchive-dev                          # ZIP and LZH members decoded in the adapters' own process
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev nettle-dev  # what a static libarchive links with
  zip tmux                                # making test archives, end-to-end tests
  parallel                                # the manual's example of many areas at once, run by a test
  man-db groff-base lintian dpkg-dev      # checking the manual pages and the Debian package
  clang-14                                # Debian 12's default clang: the headers compile with it
  clang-16 libclang-rt-16-dev             # fuzzing (libFuzzer); the headers compile with it
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup: run this script as root (or install them) and try again." >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get update -q >/dev/null || ! apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "setup: could not install: ${missing[*]}" >&2
    exit 1
  fi
fi

build=${TEXTRT_BUILD:-build}
# The test command builds with warnings as errors; a set-up for use keeps
# them warnings, so that a newer compiler's new warning stops no one's build.
werror=OFF
[ "${1:-}" != test ] || werror=ON
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEXTRT_WERROR=$werror >/dev/null
cmake --build "$build" -j "$(nproc)"

case "${1:-}" in
  run)
    exec bash tools/run-sample.sh "$build"
    ;;
  test)
    bash tools/test-all.sh "$build"
    ;;
  "") ;;
  *) echo "setup: unknown command $1 (run or test)" >&2; exit 2 ;;
esac
