# Shared by the command-line checks of the benchmarks and the report (sourced, not run): with
# $program, $helpMark (a line --help must print) and $runMark (a line only a real run prints) set,
# `expect CODE ARGUMENT...` runs the program and checks its exit code and where it wrote; `finish
# NAME` prints the verdict and exits with it. No photograph is read: KV_TEST_IMAGES points nowhere.
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
failed=0

fail() { echo "FAIL: $*"; failed=1; }

expect() {
  code="$1"; shift
  KV_TEST_IMAGES=/nonexistent "$program" "$@" >"$out" 2>"$err"
  got=$?
  [ "$got" -eq "$code" ] || fail "'$*' exited $got, expected $code"
  if grep -q -- "$runMark" "$out"; then fail "'$*' ran the program"; fi
  if [ "$code" -eq 0 ]; then
    grep -q -- "$helpMark" "$out" || fail "'$*' printed no options"
  else
    [ -s "$err" ] || fail "'$*' wrote no message on stderr"
  fi
}

finish() {
  [ "$failed" -eq 0 ] && echo "$1 arguments: all cases pass"
  exit "$failed"
}
