#!/usr/bin/env bash
# Formats the lines a change touched, in the style .clang-format states.
#   scripts/format.sh           the lines changed since the last commit (staged or not)
#   scripts/format.sh REV       the lines changed since REV (e.g. main, for a whole branch)
#   scripts/format.sh --check   report what would change, change nothing (exit 1 if anything)
#   scripts/format.sh --check-all   check every source file of the tree (exit 1 if any differs)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${1:-}" = "--check-all" ]; then
  formatter="$(command -v clang-format || ls /usr/bin/clang-format-* 2>/dev/null | sort -V | tail -1 || true)"
  if [ -z "$formatter" ]; then
    echo "format: clang-format not found (Debian package clang-format)" >&2
    exit 2
  fi
  git ls-files -z -- 'src/*.cpp' 'src/*.h' 'app/*.cpp' 'app/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' \
    'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' |
    xargs -0 "$formatter" --dry-run --Werror
  echo "format: every file is formatted"
  exit 0
fi
tool="$(command -v git-clang-format || ls /usr/bin/git-clang-format-* 2>/dev/null | sort -V | tail -1 || true)"
if [ -z "$tool" ]; then
  echo "format: git-clang-format not found (Debian package clang-format)" >&2
  exit 2
fi
check="--force"
if [ "${1:-}" = "--check" ]; then check="--diff"; shift; fi
rev="${1:-HEAD}"
out="$("$tool" $check --extensions cpp,h "$rev" -- src app tools tests bench fuzz || true)"
echo "$out"
if [ "$check" = "--diff" ] && ! grep -qE "^(no modified files to format|clang-format did not modify any files)" <<<"$out"; then
  exit 1
fi
