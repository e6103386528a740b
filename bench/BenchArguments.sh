#!/bin/sh
# Checks a benchmark's command line without running a stage: --help prints the options and exits
# 0; an unknown or malformed argument is refused with a message on stderr and exit code 2. Every
# benchmark takes --help and --quick (--no-quick for a program without it, such as the report);
# the further arguments are malformed uses of its own options, one case each (split at blanks).
#
#   BenchArguments.sh PATH-TO-BENCHMARK [--no-quick] [BAD-ARGUMENTS]...
bench="${1:?usage: BenchArguments.sh PATH-TO-BENCHMARK [--no-quick] [BAD-ARGUMENTS]...}"
shift
quick=--quick
if [ "${1:-}" = "--no-quick" ]; then quick=""; shift; fi
name="$(basename "$bench")"
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
failed=0

fail() { echo "FAIL: $name $*"; failed=1; }

# expect CODE ARGUMENT...: runs the benchmark and checks its exit code and where it wrote. A run
# begins with the line "NAME: ...", which neither the options nor an error may print.
expect() {
  code="$1"; shift
  "$bench" "$@" >"$out" 2>"$err"
  got=$?
  [ "$got" -eq "$code" ] || fail "'$*' exited $got, expected $code"
  if grep -q "^$name:" "$out"; then fail "'$*' ran the benchmark"; fi
  if [ "$code" -eq 0 ]; then
    grep -q -- '-h, --help' "$out" && { [ -z "$quick" ] || grep -q -- '--quick' "$out"; } || fail "'$*' printed no options"
    [ -s "$err" ] && fail "'$*' wrote on stderr"
  else
    [ -s "$err" ] || fail "'$*' wrote no message on stderr"
  fi
}

expect 0 --help
expect 0 -h
# shellcheck disable=SC2086 # $quick is one option or none
expect 0 $quick --help
expect 2 --bogus
# shellcheck disable=SC2086
expect 2 $quick stray
expect 2 --help --bogus
for bad in "$@"; do
  # shellcheck disable=SC2086 # each case is split into its arguments
  expect 2 $bad
done

[ "$failed" -eq 0 ] && echo "$name arguments: all cases pass"
exit "$failed"
