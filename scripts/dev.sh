#!/usr/bin/env bash
# Set-up, build and test driver behind `make demo`, `make test` and `make check`.
# Installs what it needs: Debian packages through apt-get, PyPI packages into .venv*.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ov-ccache}
export CCACHE_BASEDIR=$ROOT
export CCACHE_NOHASHDIR=1
# Objects built against a precompiled header are cached only with these: the
# precompiled header hides the macros and time macros it was built with, and
# it is always newer than the compile that reads it.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CMAKE_GENERATOR=Ninja

# Everything the commands below call beyond a bare Debian with git, make and
# python3 comes from these packages or from the venv (cmake, ctest and ninja,
# always called by path); tests/python/test_setup_script.py holds the two lists
# to the commands this script calls.
DEB_PACKAGES=(build-essential pkg-config libzstd-dev libgtest-dev libicu-dev libtsl-ordered-map-dev ccache
  python3-venv python3-dev clang libclang-rt-14-dev)
PY_PACKAGES=("numpy>=1.26" pytest pytest-timeout "scikit-build-core>=0.10" "cmake>=3.22" ninja highspy)
VENV_BIN=$ROOT/.venv/bin
CMAKE=$VENV_BIN/cmake
CTEST=$VENV_BIN/ctest
NINJA=$VENV_BIN/ninja
# One compiler path for every tree and the pip build, so that ccache serves
# the compiles of one to the others.
export CXX=${CXX:-/usr/bin/g++}
# A test that runs this long has hung.
PYTEST_TIMEOUT=${PYTEST_TIMEOUT:-900}

log() { printf '\n==> %s\n' "$*"; }

ensure_debian_packages() {
  local missing=()
  for p in "${DEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing Debian packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

python_for() {  # python_for VERSION -> interpreter path
  local v=$1
  if [ "$v" = default ]; then command -v python3; return; fi
  local p
  for p in "$HOME/.pyenv/versions/$v"*/bin/python3 "/usr/bin/python$v" "/usr/local/bin/python$v"; do
    [ -x "$p" ] && { echo "$p"; return; }
  done
  return 1
}

ensure_venv() {  # ensure_venv DIR PYTHON
  local dir=$1 py=$2
  if [ ! -x "$dir/bin/python" ]; then
    log "creating $dir with $py"
    "$py" -m venv "$dir"
  fi
  if [ ! -f "$dir/.ov-deps" ] || [ "$(cat "$dir/.ov-deps")" != "${PY_PACKAGES[*]}" ]; then
    "$dir/bin/python" -m pip install -q --upgrade pip
    "$dir/bin/python" -m pip install -q "${PY_PACKAGES[@]}"
    echo "${PY_PACKAGES[*]}" > "$dir/.ov-deps"
  fi
}

# install_module VENV BUILDDIR: builds the package and installs it into VENV,
# showing ninja's [n/N] lines; pip's whole output goes to BUILDDIR.log.
install_module() {
  local venv=$1 bdir=$2 out="$ROOT/$2.log"
  log "building and installing _ov into $venv (pip's output: $bdir.log)"
  mkdir -p "$(dirname "$out")"
  if ! PATH="$ROOT/$venv/bin:$PATH" "$venv/bin/python" -m pip install -v --no-build-isolation \
      -Cbuild-dir="$bdir" -Ccmake.define.CMAKE_CXX_COMPILER="$CXX" \
      -Ccmake.define.CMAKE_CXX_COMPILER_LAUNCHER=ccache . 2>&1 |
      tee "$out" | { grep --line-buffered -E '^ *\[[0-9]+/[0-9]+\] ' || true; }; then
    tail -n 40 "$out"
    return 1
  fi
}

configure() {  # configure BUILDDIR PYTHON CMAKE-ARGS...
  local bdir=$1 py=$2
  shift 2
  PATH="$(dirname "$py"):$PATH" "$CMAKE" -S . -B "$bdir" -DCMAKE_MAKE_PROGRAM="$NINJA" \
    -DCMAKE_CXX_COMPILER="$CXX" -DOV_BUILD_TESTS=ON -DOV_BUILD_PYTHON=ON -DOV_PCH=ON -DPython_EXECUTABLE="$py" "$@" >/dev/null
}

run_pytest() {  # run_pytest PYTHON [NAME=VALUE...]: the Python suite with that environment
  local py=$1
  shift
  (cd tests/python && env "$@" "$py" -m pytest -q -p no:cacheprovider --timeout="$PYTEST_TIMEOUT" .)
}

# The interpreter is not built with the sanitizers, so their runtimes are
# preloaded ahead of everything the module pulls in. The interpreter's own
# allocations are never freed at exit, so leak detection is off; object memory
# goes through malloc instead of the interpreter's pools, so that a reference
# dropped once too often shows up as a use after free.
sanitized_python_env() {
  local cxx=${CXX:-g++}
  printf '%s\n' \
    "LD_PRELOAD=$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)" \
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" \
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" \
    "PYTHONMALLOC=malloc"
}

# Any crash, sanitizer report, leak, input slower than 10 s or allocation of
# 2 GiB or more ends a fuzz run as a failure.
FUZZ_LIMITS=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10)

# The Python-level harness needs the module built by clang (the C++ harnesses
# link the core only): built with the sanitizers in build/fuzz-python, run by
# atheris from a venv of its own, with clang's sanitizer runtime preloaded as
# for the sanitized Python tests. That runtime answers the coverage hooks in
# place of libFuzzer, so the run gets no coverage feedback: it keeps its
# seeds (valid blobs and texts of every decoder) and mutates those.
FUZZ_VENV=build/fuzz/.venv
build_python_fuzzer() {
  if [ ! -x "$FUZZ_VENV/bin/python" ]; then
    log "creating $FUZZ_VENV"
    "$(python_for default)" -m venv "$FUZZ_VENV"
  fi
  local deps="atheris numpy>=1.26"
  if [ "$(cat "$FUZZ_VENV/.ov-deps" 2>/dev/null)" != "$deps" ]; then
    "$FUZZ_VENV/bin/python" -m pip install -q --upgrade pip
    # shellcheck disable=SC2086
    "$FUZZ_VENV/bin/python" -m pip install -q $deps
    echo "$deps" >"$FUZZ_VENV/.ov-deps"
  fi
  "$CMAKE" -S . -B build/fuzz-python -DCMAKE_MAKE_PROGRAM="$NINJA" -DCMAKE_CXX_COMPILER=/usr/bin/clang++ \
    -DOV_BUILD_PYTHON=ON -DOV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPython_EXECUTABLE="$ROOT/$FUZZ_VENV/bin/python" >/dev/null
  "$CMAKE" --build build/fuzz-python -j "$JOBS" --target _ov
}

# run_fuzzer NAME CORPUS-DIR SECONDS FINDINGS-PREFIX: one harness, C++ or Python.
run_fuzzer() {
  local h=$1 dir=$2 seconds=$3 prefix=$4
  local args=("${FUZZ_LIMITS[@]}" -max_total_time="$seconds" -artifact_prefix="$prefix" "$dir" "tests/fuzz/corpus/$h")
  if [ "$h" = fuzz_python ]; then
    env LD_PRELOAD="$(/usr/bin/clang++ -print-file-name=libclang_rt.asan-x86_64.so)" \
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      PYTHONMALLOC=malloc PYTHONPATH="$ROOT/build/fuzz-python" \
      "$FUZZ_VENV/bin/python" tests/fuzz/fuzz_python.py -keep_seed=1 "${args[@]}"
  else
    "build/fuzz/$h" "${args[@]}"
  fi
}

# run_fuzzers CORPUS-ROOT SECONDS: builds the harnesses of tests/fuzz (clang:
# the C++ ones over the core, the Python one over the module) and runs each
# for SECONDS over its committed seeds, new inputs going to
# CORPUS-ROOT/<harness>, FUZZ_JOBS (4) at a time. Prints one line per harness
# with libFuzzer's final stats; findings land in build/fuzz/findings.
run_fuzzers() {
  local corpus=$1 seconds=$2 bdir=build/fuzz h
  "$CMAKE" -S . -B "$bdir" -DCMAKE_MAKE_PROGRAM="$NINJA" -DCMAKE_CXX_COMPILER=/usr/bin/clang++ \
    -DOV_BUILD_FUZZ=ON -DOV_BUILD_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  "$CMAKE" --build "$bdir" -j "$JOBS"
  build_python_fuzzer
  local names=()
  for h in tests/fuzz/*.cpp tests/fuzz/*.py; do names+=("$(basename "${h%.*}")"); done
  mkdir -p "$bdir/logs" "$bdir/findings"
  local running=0
  for h in "${names[@]}"; do
    mkdir -p "$corpus/$h"
    ( run_fuzzer "$h" "$corpus/$h" "$seconds" "$bdir/findings/$h-" >"$bdir/logs/$h.log" 2>&1
      echo $? >"$bdir/logs/$h.rc" ) &
    if ((++running >= ${FUZZ_JOBS:-4})); then
      wait -n
      ((running--))
    fi
  done
  wait
  local failed=0
  for h in "${names[@]}"; do
    if [ "$(cat "$bdir/logs/$h.rc")" = 0 ]; then
      printf '%-15s %s\n' "$h" "$(grep -aE '^#[0-9]+[[:space:]]+DONE' "$bdir/logs/$h.log" | tail -n 1)"
    else
      printf '%-15s FAILED, log in %s:\n' "$h" "$bdir/logs/$h.log"
      grep -aE 'ERROR|SUMMARY|property violated|runtime error|Test unit written|Error|Traceback' "$bdir/logs/$h.log" | head -n 8
      failed=1
    fi
  done
  return $failed
}

cmd_demo() {
  ensure_debian_packages
  ensure_venv .venv "$(python_for default)"
  install_module .venv build/wheel-default
  log "running examples/demo.py"
  .venv/bin/python examples/demo.py
}

cmd_test() {
  ensure_debian_packages
  ensure_venv .venv "$(python_for default)"
  local start=$SECONDS

  log "C++ core and tests"
  # The -O3 trees build without the precompiled header: their compile lines
  # are then those of the wheels pip builds below, which take their objects
  # from the cache instead of compiling the module again.
  configure build/test "$ROOT/.venv/bin/python" -DCMAKE_BUILD_TYPE=Release -DOV_PCH=OFF
  "$CMAKE" --build build/test -j "$JOBS"
  "$CTEST" --test-dir build/test -j "$JOBS" --output-on-failure

  log "C++ core and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  configure build/asan "$ROOT/.venv/bin/python" -DOV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  "$CMAKE" --build build/asan -j "$JOBS" --target ov_tests _ov _ov_testing _ov_peer
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$CTEST" --test-dir build/asan -j "$JOBS" --output-on-failure

  log "fuzzing the decoders (${FUZZ_TEST_SECONDS:-30} s per harness)"
  rm -rf build/fuzz/test-corpus
  run_fuzzers build/fuzz/test-corpus "${FUZZ_TEST_SECONDS:-30}"

  log "Python tests on the sanitized module"
  local sanitized_env
  mapfile -t sanitized_env < <(sanitized_python_env)
  run_pytest "$ROOT/.venv/bin/python" OV_BUILD_DIR="$ROOT/build/asan" "${sanitized_env[@]}"

  local versions=(default ${OV_EXTRA_PYTHONS-3.12 3.13})
  for v in "${versions[@]}"; do
    local py venv
    if ! py=$(python_for "$v"); then
      log "Python $v not found, skipped"
      continue
    fi
    venv=.venv; [ "$v" = default ] || venv=".venv-$v"
    ensure_venv "$venv" "$py"
    install_module "$venv" "build/wheel-$v"
    log "Python tests on $("$venv/bin/python" --version)"
    local testing_dir="$ROOT/build/test"
    if [ "$v" != default ]; then
      # The test-only extension, built against this interpreter.
      testing_dir="$ROOT/build/test-$v"
      configure "$testing_dir" "$ROOT/$venv/bin/python" -DCMAKE_BUILD_TYPE=Release -DOV_PCH=OFF
      "$CMAKE" --build "$testing_dir" -j "$JOBS" --target _ov_testing _ov_peer
    fi
    run_pytest "$ROOT/$venv/bin/python" OV_TESTING_DIR="$testing_dir"
  done
  log "all tests passed in $((SECONDS - start)) s"
}

# The inner loop: one incremental Release tree, its C++ tests and the Python
# tests against the module built there.
cmd_check() {
  ensure_debian_packages
  ensure_venv .venv "$(python_for default)"
  local start=$SECONDS bdir=build/check
  # -O1: a quick compile for the edit loop; make test and the benchmarks build
  # at -O3. GCC's may-be-uninitialized analysis at -O1 sees through too little
  # of std::variant and shared_ptr and warns where -O3 does not.
  local flags="-O1 -Wno-maybe-uninitialized"
  { grep -qx "CMAKE_CXX_FLAGS_RELEASE:STRING=$flags" "$bdir/CMakeCache.txt" &&
    grep -qx "OV_PCH:BOOL=ON" "$bdir/CMakeCache.txt"; } 2>/dev/null ||
    configure "$bdir" "$ROOT/.venv/bin/python" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="$flags"
  "$CMAKE" --build "$bdir" -j "$JOBS"
  "$CTEST" --test-dir "$bdir" -j "$JOBS" --output-on-failure
  run_pytest "$ROOT/.venv/bin/python" OV_BUILD_DIR="$ROOT/$bdir"
  log "checked in $((SECONDS - start)) s"
}

# The benchmarks, on the Release module of build/test (the tree of `make test`;
# built here when missing or stale), from an interpreter of the same version.
# bench/run.py builds what a benchmark needs beyond the module (the test-only
# extensions, the C++ benchmarks) with JOBS jobs.
cmd_bench() {
  ensure_debian_packages
  ensure_venv .venv "$(python_for default)"
  configure build/test "$ROOT/.venv/bin/python" -DCMAKE_BUILD_TYPE=Release -DOV_PCH=OFF
  log "building the Release module in build/test"
  "$CMAKE" --build build/test -j "$JOBS" --target _ov
  JOBS=$JOBS "$(python_for default)" bench/run.py --module-path build/test "$@"
}

# Long fuzzing: FUZZ_SECONDS (600) per harness; the corpus grows in
# build/fuzz/corpus from one run to the next.
cmd_fuzz() {
  ensure_debian_packages
  ensure_venv .venv "$(python_for default)"
  log "fuzzing the decoders (${FUZZ_SECONDS:-600} s per harness)"
  run_fuzzers build/fuzz/corpus "${FUZZ_SECONDS:-600}"
}

case "${1:-}" in
  demo) cmd_demo ;;
  test) cmd_test ;;
  check) cmd_check ;;
  fuzz) cmd_fuzz ;;
  bench) shift; cmd_bench "$@" ;;
  *) echo "usage: $0 demo|test|check|fuzz|bench [bench/run.py options]" >&2; exit 2 ;;
esac
