#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vesk and builds it out of tree.
#
#   ./setup.sh run            install what is missing, build, start Vesk
#   ./setup.sh test           install what is missing, build, run every test
#   ./setup.sh bench          install what is missing, build, run the benchmarks
#   ./setup.sh fuzz [SECONDS] build the plist reader's fuzzer with clang and run it
#   ./setup.sh build          install what is missing and build only
#   ./setup.sh package        install what is missing, build, make the Debian package
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${VESK_BUILD_DIR:-$top/build}

# Debian packages by use; each command installs only the groups it needs.
build_pkgs=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
    libqt6sql6-sqlite libexpat1-dev libxcb1-dev libxcb-keysyms1-dev x11proto-dev libxkbcommon-dev
    fonts-dejavu-core libwayland-dev plasma-wayland-protocols)
# What the shipped scripts talk to the desktop with (on Wayland too: Qt's Wayland
# platform, the virtual keyboard, the clipboard, the compositor's answers in JSON).
runtime_pkgs=(x11-utils xdotool xclip libnotify-bin libglib2.0-bin playerctl xdg-user-dirs
    xdg-utils qt6-wayland wtype wl-clipboard jq libqt6sql6-sqlite)
test_pkgs=(libgtest-dev libgmock-dev python3 xvfb xauth x11-xkb-utils x11-xserver-utils trayer openbox dbus dbus-x11
    imagemagick libbenchmark-dev desktop-file-utils poppler-utils xterm dunst sox tesseract-ocr
    fonts-wqy-microhei sway waybar xwayland grim foot syncthing at-spi2-core python3-pyatspi kwin-wayland)
# The real applications the captures and openings are tested against.
app_pkgs=(chromium firefox-esr epiphany-browser mpv mpv-mpris pcmanfm thunar thunderbird)
# The menu benchmarks open real windows under Xvfb; tray-start.py needs a tray too. The
# page-capture benchmark drives real browsers with the capture scripts' tools and
# counts their processes with strace.
bench_pkgs=(libbenchmark-dev libplist-dev python3 xvfb xauth openbox trayer xdotool x11-utils imagemagick
    xclip chromium firefox-esr strace)
fuzz_pkgs=(clang libclang-rt-14-dev)
# Making the Debian package (dpkg-shlibdeps) and checking it and what it installs.
package_pkgs=(dpkg-dev lintian appstream desktop-file-utils man-db)
# The package tests run the zsh and fish completions.
package_test_pkgs=(zsh fish)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "setup.sh: installing packages needs root or sudo: $*" >&2
        exit 1
    fi
}

install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "setup.sh: installing ${missing[*]}" >&2
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

configure_and_build() {
    cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE="${VESK_BUILD_TYPE:-RelWithDebInfo}" "$@"
    cmake --build "$build_dir" --parallel "$(nproc)"
}

cmd=${1:-}
case "$cmd" in
build)
    install_missing "${build_pkgs[@]}" "${runtime_pkgs[@]}"
    configure_and_build
    ;;
run)
    install_missing "${build_pkgs[@]}" "${runtime_pkgs[@]}"
    configure_and_build
    exec "$build_dir/bin/vesk"
    ;;
test)
    install_missing "${build_pkgs[@]}" "${runtime_pkgs[@]}" "${test_pkgs[@]}" "${app_pkgs[@]}" \
        "${fuzz_pkgs[@]}" "${package_pkgs[@]}" "${package_test_pkgs[@]}"
    configure_and_build -DVESK_REQUIRE_TESTS=ON -DVESK_DESKTOP_TESTS=ON
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
    ;;
package)
    install_missing "${build_pkgs[@]}" "${package_pkgs[@]}"
    configure_and_build
    (cd "$build_dir" && cpack -G DEB)
    deb=$(ls -t "$build_dir"/vesk_*.deb | head -n 1)
    lintian --allow-root "$deb"
    echo "setup.sh: made $deb; install it with: sudo apt install $deb" >&2
    ;;
bench)
    install_missing "${build_pkgs[@]}" "${bench_pkgs[@]}"
    VESK_BUILD_TYPE=Release configure_and_build
    "$top/bench/run-all.sh" "$build_dir"
    ;;
fuzz)
    install_missing "${build_pkgs[@]}" "${fuzz_pkgs[@]}"
    fuzz_dir=${VESK_FUZZ_BUILD_DIR:-$top/build-fuzz}
    cmake -S "$top" -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON
    cmake --build "$fuzz_dir" --parallel "$(nproc)" --target plist_reader_fuzzer
    "$top/tests/fuzz/run-fuzzer.sh" "$fuzz_dir" "${2:-60}"
    ;;
*)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
