# Shared by scripts/run and scripts/test: installs the Debian packages that are
# missing. Source it; set KIVO_TEST_PACKAGES=1 to add what the tests need.
set -euo pipefail

KIVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

KIVO_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libimgui-dev libglfw3-dev libgl-dev libfreetype-dev
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxi-dev libxfixes-dev libxcursor-dev libxkbcommon-x11-dev libxdamage-dev
  libcairo2-dev libfribidi-dev
  libpng-dev libdeflate-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev libgif-dev
  libx264-dev libavcodec-dev libavutil-dev
  libtesseract-dev tesseract-ocr-eng libcurl4-openssl-dev
  libspdlog-dev libfmt-dev libssl-dev
  libgtk-3-dev libayatana-appindicator3-dev
  fonts-noto-core python3 python3-fonttools python3-brotli
  libgtest-dev libgmock-dev libbenchmark-dev
)
KIVO_TEST_ONLY_PACKAGES=(
  xvfb xauth libgl1-mesa-dri libglx-mesa0 dbus dbus-x11 xclip x11-xserver-utils
  ffmpeg python3-pil chromium
  poppler-utils tesseract-ocr
  openssl
  openbox xdotool x11-utils trayer
  gdb
  desktop-file-utils shared-mime-info
  xkb-data x11-xkb-utils
)

kivo_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

kivo_install_packages() {
  local wanted=("${KIVO_BUILD_PACKAGES[@]}")
  if [ "${KIVO_TEST_PACKAGES:-0}" = 1 ]; then wanted+=("${KIVO_TEST_ONLY_PACKAGES[@]}"); fi
  local missing=()
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  # npm fetches the built-in fonts; take Debian's only where no npm is on PATH,
  # since Debian's npm conflicts with a Node.js installed another way.
  if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    kivo_sudo apt-get update -qq
    kivo_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# kivo_build <build dir> [cmake options...]; KIVO_BUILD_TARGET (targets separated
# by spaces) limits what is built.
kivo_build() {
  local dir="$1"; shift
  local targets=()
  read -r -a targets <<<"${KIVO_BUILD_TARGET:-}"
  cmake -S "$KIVO_ROOT" -B "$KIVO_ROOT/$dir" -G Ninja "$@"
  cmake --build "$KIVO_ROOT/$dir" ${targets[@]+--target "${targets[@]}"}
}
