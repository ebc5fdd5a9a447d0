#!/bin/sh
# The same conversion as `varnok -f FILE` for valid input, as a user might
# write it with awk and sort: readings keyed by time, stably sorted per
# sensor, one CSV file per sensor in the working directory.
set -eu
file=$1
LC_ALL=C awk '{
  for (i = 1; i <= 4; i++) if (index($0, "T" i "MBH")) {
    split($5, d, "."); split($6, t, /[:.]/)
    printf "%d;%04d%02d%02d%02d%02d%02d;%012d;%s %s;%s\n", i, d[3], d[2], d[1], t[1], t[2], t[3], NR, $5, $6, $2 + 0
  }
}' "$file" | LC_ALL=C sort -t ';' -k1,1n -k2,2 -k3,3 | LC_ALL=C awk -F ';' '
  $1 != sensor { if (out) close(out); sensor = $1; out = "awk_T" sensor "ZRK.csv"; printf "timestamp;T%dZRK", sensor > out }
  { printf "\n%s;%s", $4, $5 > out }'
