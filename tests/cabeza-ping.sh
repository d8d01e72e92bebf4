#!/bin/sh
# What every fake ping of the tests begins with: $host is its last argument,
# and `answer` prints the lines of a reply that the program reads.
for a in "$@"; do host=$a; done
answer() { echo '4 packets transmitted, 4 received, 0% packet loss'
  echo 'rtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms'; }
