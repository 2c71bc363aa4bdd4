#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks it as
# a user would meet it: the files it installs, the fields dpkg reads, the
# desktop entry and AppStream metainfo as the desktop's validators see them,
# and the program unpacked into a root of its own (<build>/package/root, made
# afresh each run), started against the demo sites, showing the Player window
# (screenshot in <build>/artifacts).
# Usage: deb_package.bash BUILD_DIR SOURCE_DIR
# Not a ctest entry: packaging runs the install of the whole tree, which
# belongs after the build, not beside the tests.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
ID=io.github.xinglan.Xinglan
CAPTION="星澜云点播1.5正式版"

fail() { echo "FAIL: $*" >&2; exit 1; }

# --- the package, unpacked beside it
rm -rf "$BUILD/package"
mkdir -p "$BUILD/package"
(cd "$BUILD" && cpack -G DEB -B "$BUILD/package" >"$BUILD/package/cpack.log" 2>&1) ||
  { cat "$BUILD/package/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$BUILD"/package/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  fail "expected one .deb in $BUILD/package, found: ${debs[*]}"
fi
deb=${debs[0]}
echo "package: $deb ($(stat -c %s "$deb") bytes)"

# Exactly these files, so nothing of the demo sites, tests or benchmarks
# slips in and nothing the desktop needs is missing.
expected=$(sort <<EOF
./usr/bin/xinglan
./usr/share/applications/$ID.desktop
./usr/share/icons/hicolor/256x256/apps/$ID.png
./usr/share/icons/hicolor/scalable/apps/$ID.svg
./usr/share/metainfo/$ID.metainfo.xml
EOF
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [[ $actual != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the package's files differ from the expected (< expected, > packaged)"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == xinglan ]] || fail "package name $(field Package)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[[ $(field Version) == "$version" ]] || fail "package version $(field Version), project $version"
# Dependencies computed from the binary name the shared libraries it links.
depends=$(field Depends)
for lib in libc6 libqt6webenginewidgets6 libqt6widgets6 libcurl libpcre2-8 libicu libtorrent-rasterbar libsodium; do
  grep -Eq "(^|[,|] *)$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The sites the build was configured with: named in the description and
# compiled into the packaged program.
sites=$(sed -n 's/^XINGLAN_SITES:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
profile=$sites
[[ $sites == demo ]] || profile=$(basename "$sites" .cmake)
field Description | grep -qF "Site profile: $profile" || fail "description does not name the site profile $profile"

root=$BUILD/package/root
dpkg-deb -x "$deb" "$root"
header=$BUILD/generated/xinglan/site_profile.h
for name in XINGLAN_NOTICE_PAGE XINGLAN_CATALOGUE_BASE XINGLAN_UPDATE_PUBLIC_KEY; do
  value=$(sed -n "s/^#define $name \"\(.*\)\"\$/\1/p" "$header")
  if [[ -z $value ]]; then
    [[ $name == XINGLAN_UPDATE_PUBLIC_KEY ]] && continue
    fail "$name not found in $header"
  fi
  grep -aqF "$value" "$root/usr/bin/xinglan" || fail "the packaged program lacks the configured $name ($value)"
done

# --- desktop entry, icon and metainfo
desktop=$root/usr/share/applications/$ID.desktop
metainfo=$root/usr/share/metainfo/$ID.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Name) == "星澜云点播" ]] || fail "desktop entry name $(entry Name)"
# The desktop hands the program the links it is opened with.
[[ $(entry Exec) == "xinglan %U" && -x $root/usr/bin/xinglan ]] || fail "desktop entry starts $(entry Exec)"
[[ $(entry Icon) == "$ID" ]] || fail "desktop entry icon $(entry Icon) is not the installed $ID"
[[ -n $(entry Comment) && -n $(entry 'Comment\[zh_CN\]') ]] || fail "desktop entry lacks an English or a Chinese comment"
[[ $(entry Categories) == "AudioVideo;Video;Player;Network;" ]] || fail "desktop entry categories $(entry Categories)"
# The tree as a whole: the entry the metainfo launches is there.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the unpacked tree"
file "$root/usr/share/icons/hicolor/256x256/apps/$ID.png" | grep -q "PNG image data, 256 x 256" ||
  fail "the bitmap icon is not a 256 px PNG"
# The screenshot the metainfo shows is the one kept in the repository, at
# the size the metainfo states.
image=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo")
shot_url=$(sed 's|.*>\(.*\)</image>|\1|' <<<"$image")
shot_path=${shot_url#*/main/}
[[ -n $shot_url && $shot_path != "$shot_url" && -f $SOURCE/$shot_path ]] ||
  fail "metainfo screenshot $shot_url is not a file of the repository"
size=$(sed -n 's|.*width="\([0-9]*\)" height="\([0-9]*\)".*|\1 x \2|p' <<<"$image")
file "$SOURCE/$shot_path" | grep -qF "PNG image data, $size," ||
  fail "metainfo gives the screenshot as ${size:-no size}: $(file -b "$SOURCE/$shot_path")"

# --- the unpacked program, on a display of its own
source "$SOURCE/tests/e2e/support/e2e_lib.bash"
e2e_setup "$BUILD" "$SOURCE"

e2e_start_app "$root/usr/bin/xinglan"
window=$(e2e_find_window "$CAPTION" 60) || fail "no Player window"
[[ $(readlink "/proc/$E2E_APP_PID/exe") == "$root/usr/bin/xinglan" ]] ||
  fail "the running program is $(readlink "/proc/$E2E_APP_PID/exe"), not the unpacked one"
# Desktops match the window to its menu entry (and icon) by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$window" WM_CLASS | grep -qF "\"$wm_class\"" ||
  fail "window class $(xprop -id "$window" WM_CLASS) does not match the entry's StartupWMClass $wm_class"

# Wait for the first core's dark player area in the browser above the
# skin's light control row, then keep that picture.
mkdir -p "$BUILD/artifacts"
shot=$BUILD/artifacts/deb_package_player_window.png
luma() { convert "$shot" -colorspace Gray -format "%[fx:int(255*p{$1,$2})]" info:; }
shown=0
for ((i = 0; i < 120; i++)); do
  if import -window "$window" "$shot" 2>/dev/null &&
     (($(luma 300 250) <= 80 && $(luma 500 420) <= 80 && $(luma 470 520) > 180)); then
    shown=1
    break
  fi
  sleep 0.5
done
((shown)) || fail "the Player window never showed the core page above its control row (last picture: $shot)"
# Start-up crops the page to its player area once its fixed wait ends; a page
# that loaded later stays whole, which is also correct, so this is no check:
# it only lets the kept picture show the usual cropped look.
for ((i = 0; i < 20; i++)); do
  (($(luma 40 60) <= 80)) && break
  sleep 0.5
  import -window "$window" "$shot" 2>/dev/null || true
done
echo "screenshot: $shot"

e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC after closing the Player window"
echo "PASS"
