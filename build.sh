#!/bin/sh
# Builds TALVEN and runs it, its tests, its benchmarks or its fuzzers, or
# packages it.
#   ./build.sh run     build and start the calculator
#   ./build.sh test    build and run every test
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh fuzz [seconds]
#                      build the fuzzers with clang and run each that long (60)
#   ./build.sh package build the Debian package (.deb) and print its path
#   ./build.sh cross   build the calculator without the terminal, and its
#                      tests, for arm64 and armhf and run them under qemu-user-static
# Missing Debian packages are installed with apt-get when run as root;
# otherwise the script stops and names them.
set -eu
cd "$(dirname "$0")"

what=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

need() {
  missing=""
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $pkg"
    fi
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "build.sh: installing$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
  else
    echo "build.sh: missing Debian packages:$missing (install them with: sudo apt-get install$missing)" >&2
    exit 1
  fi
}

# The foreign architectures whose packages need() may have to install.
need_architectures() {
  missing=""
  for arch in "$@"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || missing="$missing $arch"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    for arch in $missing; do
      echo "build.sh: adding the Debian architecture $arch" >&2
      dpkg --add-architecture "$arch"
    done
  else
    echo "build.sh: missing Debian architectures:$missing (add each with: sudo dpkg --add-architecture ARCH)" >&2
    exit 1
  fi
}

base="cmake make g++ pkg-config libncurses-dev libmpfr-dev"
# The end-to-end tests run under terminal types from all three terminfo
# packages; the locales' sources build the locales the paste tests read.
testing="libgtest-dev libvterm-dev ncurses-base ncurses-term kitty-terminfo locales"

configure() {  # build-dir, extra cmake options
  dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$what" in
  run)
    # shellcheck disable=SC2086
    need $base
    configure build -DTALVEN_TESTS=OFF
    exec ./build/talven
    ;;
  test)
    # shellcheck disable=SC2086
    need $base $testing
    configure build-test -DTALVEN_TESTS=ON
    ctest --test-dir build-test --output-on-failure -j "$jobs"
    ;;
  bench)
    # A Release build. The micro-benchmarks time the pure pieces; the terminal
    # benchmark runs the real program in a pseudo-terminal against two floors
    # (a raw echo and a bare ncurses program) and prints a table and a JSON line.
    # Debian's tapecalc is the full-screen peer whose start-up TALVEN's is set beside.
    # shellcheck disable=SC2086
    need $base libbenchmark-dev libgtest-dev libvterm-dev ncurses-base tapecalc
    configure build-bench -DCMAKE_BUILD_TYPE=Release -DTALVEN_TESTS=OFF -DTALVEN_BENCH=ON \
      -DTALVEN_SANITIZE=OFF
    ./build-bench/bench/micro_bench
    ./build-bench/bench/paste_bench
    ./build-bench/bench/terminal_bench
    ./build-bench/bench/plain_bench
    ;;
  package)
    # The Debian package, built by dpkg-buildpackage from debian/ (debhelper)
    # in a copy of the sources in build-package/talven, so that its build
    # tree and its results (the .deb, its -dbgsym companion, .buildinfo and
    # .changes, which dpkg-buildpackage puts beside the sources) stay in
    # build-package. Only the .deb's path goes to standard output. Every date
    # in the package is that of debian/changelog's newest entry (or
    # SOURCE_DATE_EPOCH's where that is set), so that two builds of the same
    # sources are the same bytes.
    # shellcheck disable=SC2086
    need $base debhelper dpkg-dev file
    umask 022
    rm -rf build-package
    mkdir -p build-package/talven
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z --cached --others --exclude-standard | tar --null -cf - -T -
    else
      tar --exclude='./build*' --exclude=./.cache -cf - .
    fi | tar -xf - -C build-package/talven
    (cd build-package/talven && dpkg-buildpackage -us -uc -b -j"$jobs") >&2
    deb=$PWD/build-package/talven_$(dpkg-parsechangelog -S Version)_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || { echo "build.sh: dpkg-buildpackage made no $deb" >&2; exit 1; }
    echo "$deb"
    ;;
  cross)
    # The arithmetic must give the same bits wherever long double is something
    # else than on x86-64: binary128 on arm64, plain double on armhf. All that
    # needs no terminal (the number pieces, the key decoder, the calculator on
    # the in-memory console) is built with Debian's cross compilers, and its
    # tests run under qemu-user-static, including the shared file of cases
    # whose expected bits were made on x86-64.
    need_architectures arm64 armhf
    need cmake make pkg-config qemu-user-static g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
      libmpfr-dev:arm64 libmpfr-dev:armhf libgtest-dev:arm64 libgtest-dev:armhf
    for target in arm64:aarch64:aarch64-linux-gnu armhf:arm:arm-linux-gnueabihf; do
      arch=${target%%:*}
      rest=${target#*:}
      cpu=${rest%%:*}
      triplet=${rest#*:}
      echo "build.sh: tests without a terminal for $arch" >&2
      # pkg-config and find_package look only at the target's libraries.
      PKG_CONFIG_LIBDIR=/usr/lib/$triplet/pkgconfig:/usr/share/pkgconfig \
        configure "build-cross-$arch" -DTALVEN_WITHOUT_TERMINAL=ON -DCMAKE_SYSTEM_NAME=Linux \
        -DCMAKE_SYSTEM_PROCESSOR="$cpu" -DCMAKE_CXX_COMPILER="$triplet-g++" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-$cpu-static;-L;/usr/$triplet"
      ctest --test-dir "build-cross-$arch" --output-on-failure -j "$jobs"
    done
    ;;
  fuzz)
    # libFuzzer with ASan and UBSan. Each fuzzer works on a copy of its seed
    # corpus in the build directory, so what it adds never lands in fuzz/corpus;
    # a crash is saved in build-fuzz/artifacts and fails the run.
    seconds=${2:-60}
    # A whole number of seconds above 0: libFuzzer takes 0 for no limit at all.
    case $seconds in
      '' | *[!0-9]*) seconds=0 ;;
    esac
    if [ "$seconds" -eq 0 ]; then
      echo "usage: ./build.sh fuzz [seconds], seconds a whole number above 0" >&2
      exit 2
    fi
    # shellcheck disable=SC2086
    need $base clang libclang-rt-14-dev
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTALVEN_FUZZ=ON -DTALVEN_TESTS=OFF \
      >/dev/null
    cmake --build build-fuzz -j "$jobs" --target calculator_fuzz numbers_fuzz tape_fuzz
    mkdir -p build-fuzz/artifacts
    status=0
    for target in calculator numbers tape; do
      mkdir -p "build-fuzz/corpus/$target"
      cp fuzz/corpus/$target/* "build-fuzz/corpus/$target/"
      echo "build.sh: fuzzing $target for $seconds s" >&2
      "./build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -dict="fuzz/$target.dict" -artifact_prefix="build-fuzz/artifacts/$target-" \
        -print_final_stats=1 "build-fuzz/corpus/$target" || status=1
    done
    exit $status
    ;;
  *)
    echo "usage: ./build.sh run|test|bench|fuzz [seconds]|package|cross" >&2
    exit 2
    ;;
esac
