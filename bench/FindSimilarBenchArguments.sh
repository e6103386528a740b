#!/bin/sh
# Checks FindSimilarBench's command line without running a stage: --help prints the options and
# exits 0; an unknown or malformed argument is refused with a message on stderr and exit code 2.
#
#   FindSimilarBenchArguments.sh PATH-TO-FindSimilarBench
bench="${1:?usage: FindSimilarBenchArguments.sh PATH-TO-FindSimilarBench}"
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
failed=0

fail() { echo "FAIL: $*"; failed=1; }

# expect CODE ARGUMENT...: runs the benchmark and checks its exit code and where it wrote.
expect() {
  code="$1"; shift
  "$bench" "$@" >"$out" 2>"$err"
  got=$?
  [ "$got" -eq "$code" ] || fail "'$*' exited $got, expected $code"
  if grep -q 'Cold analysis' "$out"; then fail "'$*' ran the benchmark"; fi
  if [ "$code" -eq 0 ]; then
    grep -q -- '--seed <n>' "$out" || fail "'$*' printed no options"
  else
    [ -s "$err" ] || fail "'$*' wrote no message on stderr"
  fi
}

expect 0 --help
expect 0 -h
expect 0 --quick --help
expect 2 --bogus
expect 2 --quick stray
expect 2 --seed
expect 2 --seed twelve
expect 2 --seed -1
expect 2 --help --bogus

[ "$failed" -eq 0 ] && echo "FindSimilarBench arguments: all cases pass"
exit "$failed"
