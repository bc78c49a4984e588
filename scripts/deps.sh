#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise
# prints the command that would install the missing ones and fails.
set -e
PACKAGES="cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libsndfile1-dev libsoxr-dev libcli11-dev libclang-rt-14-dev \
python3-dev pybind11-dev python3-pybind11 python3-numpy python3-soundfile python3-distributed python3-pytest"
missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = "0" ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $missing
else
  echo "missing build dependencies; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
