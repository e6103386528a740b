#!/bin/sh
# Checks AutoDevelopReport's command line without measuring a photo: --help prints the options and
# exits 0; an unknown or malformed argument is refused with a message on stderr and exit code 2.
#
#   AutoDevelopReportArguments.sh PATH-TO-AutoDevelopReport
program="${1:?usage: AutoDevelopReportArguments.sh PATH-TO-AutoDevelopReport}"
helpMark='--half <half>'
runMark='AutoDevelopReport: '
. "$(dirname "$0")/KVBenchArguments.sh"

expect 0 --help
expect 0 -h
expect 0 --only level --help
expect 2 --bogus
expect 2 stray
expect 2 --only
expect 2 --only colour
expect 2 --half both
expect 2 --file /nonexistent/photo.jpg
expect 2 --help --bogus

finish AutoDevelopReport
