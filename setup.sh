#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs the Debian packages that are
# missing, configures and builds. Then, by the first word:
#   run   makes a sample directory of real archives and runs tarven in it
#         (installs only what building and running need)
#   test  runs every test (installs what the tests need as well)
#   (none) only the set-up for use, as run without the run
set -euo pipefail
cd "$(dirname "$0")"

case "${1:-}" in
  run | test | "") ;;
  *) echo "setup: unknown command $1 (run or test)" >&2; exit 2 ;;
esac

# What building and running need.
run_packages=(
  g++ cmake make pkg-config python3       # the build; python3 makes the sample's LZH archive
  libasound2-dev                          # tones
  unzip lhasa arj                         # the archivers behind pkunzip, arj and lha
  libarchive-dev                          # ZIP and LZH members decoded in the adapters' own process
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev nettle-dev  # what a static libarchive links with
  zip                                     # the sample's ZIP archives
  man-db groff-base                       # reading the manual pages (man -l build/share/man/...)
)
# What the tests need besides.
test_packages=(
  libgtest-dev libgmock-dev               # unit tests
  tmux                                    # end-to-end tests
  parallel                                # the manual's example of many areas at once, run by a test
  lintian dpkg-dev                        # checking the Debian package
  clang-14                                # Debian 12's default clang: the headers compile with it
  clang-16 libclang-rt-16-dev             # fuzzing (libFuzzer); the headers compile with it
)
packages=("${run_packages[@]}")
testing=OFF
if [ "${1:-}" = test ]; then
  packages+=("${test_packages[@]}")
  testing=ON
fi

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
# The tests are configured only for the test command: a set-up for use
# needs no GoogleTest.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEXTRT_WERROR=$werror -DBUILD_TESTING=$testing >/dev/null
cmake --build "$build" -j "$(nproc)"

case "${1:-}" in
  run)
    exec bash tools/run-sample.sh "$build"
    ;;
  test)
    bash tools/test-all.sh "$build"
    ;;
  "") ;;
esac
