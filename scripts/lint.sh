#!/usr/bin/env bash
# Checks what review would otherwise have to: the layout of every C and C++ file (.clang-format),
# the names in the program's own code (.clang-tidy, readability-identifier-naming only) and
# folders that include each other (scripts/check-includes.py). Runs all three and fails when any
# of them finds something.
#
#   scripts/lint.sh [BUILD_DIR]    BUILD_DIR (build/release by default) gives clang-tidy the
#                                  compile commands; it is configured first, as test.sh does
set -euo pipefail
cd -P "$(dirname "$0")/.."

build="${1:-build/release}"
# The code of the program and its libraries; tests, benchmarks and fuzz targets are not checked.
named_folders="app|sound|platform|valuation|demo"

for tool in clang-format clang-tidy run-clang-tidy python3 cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint: $tool is missing (bash scripts/setup.sh installs it)" >&2
    exit 2
  fi
done

# run-clang-tidy (LLVM 14) has no option that turns warnings into errors, and always asks for
# colour: it runs this wrapper instead, which adds the one and drops the other, so that every
# finding fails its file.
wrapper="$(mktemp)"
trap 'rm -f "$wrapper"' EXIT
cat >"$wrapper" <<'WRAPPER'
#!/usr/bin/env bash
args=()
for arg in "$@"; do
  if [[ "$arg" != --use-color ]]; then args+=("$arg"); fi
done
exec clang-tidy --warnings-as-errors='*' "${args[@]}"
WRAPPER
chmod +x "$wrapper"

names() {
  # Configuring (again) keeps the compile commands in step with the sources; a folder that was
  # configured before keeps its options.
  if [[ -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" >/dev/null || return 1
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
  fi
  # The compile commands hold absolute paths, as the physical current folder gives them.
  local pattern status
  pattern="^$(pwd -P | sed 's/[][\.*^$()+?{}|]/\\&/g')/($named_folders)/"
  set +e
  # Leaves out the command line it prints for every file and the compiler's count of warnings
  # (most of them in headers outside the checked folders, which are not shown).
  run-clang-tidy -clang-tidy-binary "$wrapper" -p "$build" -j "$(nproc)" -quiet \
    -checks='-*,readability-identifier-naming' -header-filter="$pattern" "$pattern" 2>&1 |
    grep -Ev "^$wrapper |^[0-9]+ warnings? generated\.$"
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}

failed=()
step() {
  local name="$1" started=$SECONDS
  shift
  echo "lint: $name"
  if "$@"; then
    echo "lint: $name passed ($((SECONDS - started)) s)"
  else
    echo "lint: $name FAILED ($((SECONDS - started)) s)"
    failed+=("$name")
  fi
}

step "layout (clang-format)" bash scripts/format.sh --check
step "names (clang-tidy)" names
step "include cycles" python3 scripts/check-includes.py

if ((${#failed[@]} > 0)); then
  echo "lint: failed: $(IFS=';'; echo "${failed[*]}" | sed 's/;/, /g')" >&2
  exit 1
fi
echo "lint: all passed"
