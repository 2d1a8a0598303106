#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Safe to run again: it only touches apt when something is missing.
#   bash scripts/setup-deps.sh           what the build and the tests need (CI)
#   bash scripts/setup-deps.sh --peers   also the programs and libraries the
#                                        benchmarks compare with (never needed
#                                        by the build or the tests; off for CI)
set -euo pipefail

PEERS=0
for arg in "$@"; do
  case "$arg" in
  --peers) PEERS=1 ;;
  *)
    echo "setup-deps: unknown option $arg (known: --peers)" >&2
    exit 2
    ;;
  esac
done

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
  libboost-dev
  libjpeg62-turbo-dev libtiff-dev liblcms2-dev libexempi-dev
  libminizip-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool fonts-dejavu-core
  openssl
  qtkeychain-qt5-dev
  clang-14 libclang-rt-14-dev clang-format-14
)

# The benchmarks' peers: vipsthumbnail and vips (preview, window start,
# strip thumbnail, remote ingest), libvips and OpenCV (effect and engine
# rows), G'MIC (blur rows), curl (upload), unzip and bsdtar (installer
# payload). A benchmark whose peer is missing says "peer not built".
PEER_PACKAGES=(
  libvips-tools libvips-dev
  libopencv-dev
  libgmic-dev
  curl unzip libarchive-tools
)
if [ "$PEERS" -eq 1 ]; then
  PACKAGES+=("${PEER_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
