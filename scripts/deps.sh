#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise
# prints the command that would install the missing ones and fails.
set -e
PACKAGES="cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libsndfile1-dev libsoxr-dev libcli11-dev libclang-rt-14-dev clang-format \
python3-dev pybind11-dev python3-pybind11 python3-numpy python3-soundfile python3-distributed python3-pytest \
python3-setuptools python3-wheel python3-venv python3-pip python3-build"
# The GStreamer plug-in and its tests; without their recommendations, which
# would bring display and other plug-in sets the project does not use.
GST_PACKAGES="libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base \
gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-plugins-base-apps"
# Installed for this machine's architecture (or for all): a copy for another
# architecture alone, as a cross build installs, does not count.
native=$(dpkg --print-architecture)
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$p" 2>/dev/null |
      grep -q -x -E "($native|all) ii ?" || printf ' %s' "$p"
  done
}
missing=$(missing_of $PACKAGES)
missing_gst=$(missing_of $GST_PACKAGES)
[ -z "$missing$missing_gst" ] && exit 0
if [ "$(id -u)" = "0" ]; then
  echo "installing:$missing$missing_gst"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ -z "$missing" ] || apt-get install -y -qq $missing
  [ -z "$missing_gst" ] || apt-get install -y -qq --no-install-recommends $missing_gst
else
  echo "missing build dependencies; install them with:" >&2
  [ -z "$missing" ] || echo "  sudo apt-get install -y$missing" >&2
  [ -z "$missing_gst" ] || echo "  sudo apt-get install -y --no-install-recommends$missing_gst" >&2
  exit 1
fi
