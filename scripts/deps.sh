#!/bin/sh
# Installs the Debian packages a build needs when run as root; otherwise
# prints the command that would install the missing ones and fails.
# Usage: deps.sh [windows|arm64]: without an argument the Linux build's
# packages, with one those of that cross build (its compilers, emulator and
# the target's libraries from Debian's multiarch archive).
set -e
foreign=""
case "${1:-}" in
  "")
    PACKAGES="cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libsndfile1-dev libsoxr-dev libcli11-dev libclang-rt-14-dev clang-format \
python3-dev pybind11-dev python3-pybind11 python3-numpy python3-soundfile python3-distributed python3-pytest \
python3-setuptools python3-wheel python3-venv python3-pip python3-build"
    # The GStreamer plug-in and its tests; without their recommendations, which
    # would bring display and other plug-in sets the project does not use.
    BARE_PACKAGES="libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base \
gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-plugins-base-apps"
    ;;
  windows)
    # mingw-w64 with POSIX threads (std::thread in its C++ runtime), and Wine
    # for both: 32-bit programs need Wine's i386 half.
    foreign=i386
    PACKAGES=""
    BARE_PACKAGES="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386"
    ;;
  arm64)
    foreign=arm64
    PACKAGES=""
    BARE_PACKAGES="g++-aarch64-linux-gnu qemu-user-static libc6:arm64 libstdc++6:arm64 \
libgtest-dev:arm64 libsndfile1-dev:arm64 libsoxr-dev:arm64 libcli11-dev"
    ;;
  *)
    echo "usage: $0 [windows|arm64]" >&2
    exit 2
    ;;
esac
# A name counts as installed for the machine's own architecture (or for the
# one it names after a colon): with foreign architectures added, a name can
# have several installed instances.
native=$(dpkg --print-architecture)
missing_of() {
  for p in "$@"; do
    case "$p" in
      *:*) name="${p%%:*}" arch="${p#*:}" ;;
      *) name="$p" arch="$native|all" ;;
    esac
    dpkg-query -W -f='${db:Status-Abbrev}${Architecture}\n' "$name" 2>/dev/null |
      grep -qE "^ii ($arch)\$" || printf ' %s' "$p"
  done
}
missing=$(missing_of $PACKAGES)
missing_bare=$(missing_of $BARE_PACKAGES)
[ -z "$missing$missing_bare" ] && exit 0
add_architecture=""
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  add_architecture="dpkg --add-architecture $foreign"
fi
if [ "$(id -u)" = "0" ]; then
  echo "installing:$missing$missing_bare"
  export DEBIAN_FRONTEND=noninteractive
  [ -z "$add_architecture" ] || $add_architecture
  apt-get update -qq
  [ -z "$missing" ] || apt-get install -y -qq $missing
  [ -z "$missing_bare" ] || apt-get install -y -qq --no-install-recommends $missing_bare
else
  echo "missing build dependencies; install them with:" >&2
  [ -z "$add_architecture" ] || echo "  sudo $add_architecture && sudo apt-get update" >&2
  [ -z "$missing" ] || echo "  sudo apt-get install -y$missing" >&2
  [ -z "$missing_bare" ] || echo "  sudo apt-get install -y --no-install-recommends$missing_bare" >&2
  exit 1
fi
