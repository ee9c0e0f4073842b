#!/usr/bin/env bash
# clang-format's check (.clang-format) over every C++ file of the tree,
# clang-tidy (.clang-tidy) over the C++ files changed against a base, and
# the shell scripts of scripts/, bench/ and .ci/ through shellcheck; exits
# nonzero on any finding. Every C++ file of the tree is also checked for
# includes that get past the include roots (cmake/src_library.cmake).
#   base: VELMOR_LINT_BASE if set, else the last commit whose lint passed
#         here (refs/velmor/lint-passed, written on a clean pass without
#         VELMOR_LINT_BASE) when it is an ancestor of HEAD, else the merge
#         base with origin/main when it lies behind HEAD, else the last
#         commit. Uncommitted and new files count as changed.
#   VELMOR_LINT_ALL=1 runs clang-tidy over every C++ file of the tree instead.
# clang-tidy takes the compile commands of a configured build
# (VELMOR_BUILD_DIR, default build/), with a command for each header
# (scripts/header_commands.py); a header that a checked source file includes
# is checked there and only compiled on its own, unless such a file includes
# it before anything else, which compiles it on its own already.
set -euo pipefail
#   scripts/lint.sh quick runs only the checks that need no build (format,
#   includes, shellcheck), scripts/lint.sh tidy only clang-tidy; with no
#   argument it runs all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
part=${1:-all}
case $part in
  all | quick | tidy) ;;
  *)
    echo "usage: scripts/lint.sh [quick|tidy]" >&2
    exit 2
    ;;
esac
cxx=('*.cpp' '*.h')
status=0

quick_checks() {
  # An include that is relative ("./x.h", "../app/x.h"), climbs with ".."
  # ("shell/../app/x.h") or is absolute reaches any folder whatever the
  # libraries declare; every include names its file from an include root.
  local hits file line text tree scripts
  if hits=$(git grep --untracked -nE '^\s*#\s*include\s*["<](/|([^">]*/)?\.\.?/)' -- '*.cpp' '*.h' '*.c' '*.cpp.in'); then
    while IFS=: read -r file line text; do
      echo "lint: $file:$line: a relative, '..' or absolute include; name the file from its include root: $text" >&2
    done <<<"$hits"
    status=1
  fi
  # A folder's private headers are reached through its private root alone.
  if hits=$(git grep --untracked -nE '^\s*#\s*include\s*["<]([^">]*/)?private/' -- '*.cpp' '*.h' '*.c' '*.cpp.in'); then
    while IFS=: read -r file line text; do
      echo "lint: $file:$line: an include through a private/ folder; only its library includes it, by its name: $text" >&2
    done <<<"$hits"
    status=1
  fi

  mapfile -t tree < <(git ls-files --cached --others --exclude-standard -- "${cxx[@]}")
  echo "lint: format check of ${#tree[@]} C++ files"
  clang-format --dry-run --Werror "${tree[@]}" || status=1

  # -x follows the files a script sources.
  mapfile -t scripts < <(git ls-files --cached --others --exclude-standard -- scripts bench .ci |
    while read -r f; do
      case ${f##*/} in
        *.sh) echo "$f" ;;
        *.*) ;;
        *) if head -n1 "$f" | grep -q '^#!.*\(ba\)\?sh'; then echo "$f"; fi ;;
      esac
    done)
  echo "lint: shellcheck over ${#scripts[@]} shell scripts"
  shellcheck -x "${scripts[@]}" || status=1
}

# The last commit whose lint passed here; a push of several commits is
# checked from there on, not only its last commit.
passed_ref=refs/velmor/lint-passed
base=
tidy_check() {
  local build=${VELMOR_BUILD_DIR:-$root/build} files head passed commands
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: $build/compile_commands.json is missing: configure the build first" >&2
    exit 2
  fi
  if [ "${VELMOR_LINT_ALL:-0}" = 1 ]; then
    mapfile -t files < <(git ls-files -- "${cxx[@]}")
  else
    base=${VELMOR_LINT_BASE:-}
    if [ -z "$base" ]; then
      head=$(git rev-parse HEAD)
      if passed=$(git rev-parse -q --verify "$passed_ref") && git merge-base --is-ancestor "$passed" HEAD; then
        base=$passed
      elif git rev-parse -q --verify origin/main >/dev/null && base=$(git merge-base HEAD origin/main) &&
        [ "$base" != "$head" ]; then
        :
      elif git rev-parse -q --verify HEAD~1 >/dev/null; then
        base=HEAD~1
      elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
        # A shallow clone hides what the last commit changed: nothing to compare.
        echo "lint: shallow clone, no base to compare with: clang-tidy skipped (set VELMOR_LINT_BASE or VELMOR_LINT_ALL=1)"
        base=none
      else
        base=$(git hash-object -t tree /dev/null)  # the first commit: all of it is new
      fi
    fi
    files=()
    [ "$base" = none ] || mapfile -t files < <({ git diff --name-only --diff-filter=d "$base" -- "${cxx[@]}"
      git ls-files --others --exclude-standard -- "${cxx[@]}"; } | sort -u)
  fi

  [ ${#files[@]} -gt 0 ] || { echo "lint: clang-tidy over 0 C++ files"; return; }
  # Each header is checked with the command of a file that includes it. A
  # header that a checked source file includes has its findings reported
  # there, so on its own it is only compiled (scripts/header_commands.py).
  commands=$(mktemp -d)
  # shellcheck disable=SC2064  # the folder is known now; the trap runs at exit
  trap "rm -rf '$commands'" EXIT
  python3 scripts/header_commands.py "$build/compile_commands.json" "$commands/compile_commands.json" "${files[@]}"
  echo "lint: clang-tidy over ${#files[@]} C++ files (headers through the source files that include them," \
    "$(tr -cd '\0' <"$commands/syntax.files" | wc -c) of them also compiled alone)"
  if ! xargs -0 -r -P"$(nproc)" -n 1 clang-tidy -p "$commands" --quiet --warnings-as-errors='*' \
    <"$commands/tidy.files" 2>&1 |
    { grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' || true; }; then
    status=1
  fi
  if ! xargs -0 -r -P"$(nproc)" -n 1 python3 scripts/header_commands.py --syntax-check \
    "$commands/compile_commands.json" <"$commands/syntax.files"; then
    status=1
  fi
}

[ "$part" = tidy ] || quick_checks
[ "$part" = quick ] || tidy_check

# Only a run of every check counts as a pass.
if [ "$part" = all ] && [ $status = 0 ] && [ -z "${VELMOR_LINT_BASE:-}" ] && [ "$base" != none ] &&
  [ -z "$(git status --porcelain -- "${cxx[@]}")" ]; then
  git update-ref "$passed_ref" HEAD
fi
exit $status
