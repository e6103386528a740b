#!/bin/sh
# Checks FindSimilarBench's command line without running a stage: --help prints the options and
# exits 0; an unknown or malformed argument is refused with a message on stderr and exit code 2.
#
#   FindSimilarBenchArguments.sh PATH-TO-FindSimilarBench
program="${1:?usage: FindSimilarBenchArguments.sh PATH-TO-FindSimilarBench}"
helpMark='--seed <n>'
runMark='Cold analysis'
. "$(dirname "$0")/KVBenchArguments.sh"

expect 0 --help
expect 0 -h
expect 0 --quick --help
expect 2 --bogus
expect 2 --quick stray
expect 2 --seed
expect 2 --seed twelve
expect 2 --seed -1
expect 2 --help --bogus

finish FindSimilarBench
