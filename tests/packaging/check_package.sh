#!/usr/bin/env bash
# Usage: check_package.sh BUILD_DIR SOURCE_DIR
# Builds the Debian package from the already built tree into a temporary
# folder (nothing is installed on this machine) and checks its files, its
# control fields, the desktop entry, the AppStream metadata, the man pages,
# the bash completion, the versions and the simulator's video, all from the
# extracted package. Ends with status 77 (skipped), naming what is missing,
# when a checking tool is not installed and everything else passed.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

app_id=com.terelle.QzrSettingTool
failures=0
missing=()
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  missing+=("$1 (Debian package $2)")
  return 1
}

for tool in cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev help2man:help2man; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:}); the package cannot be built"
    exit 77
  fi
done

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- The package ------------------------------------------------------------
if ! (cd "$build" && cpack --config CPackConfig.cmake -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one package, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "qzr-setting-tool_${version}_amd64.deb" ] ||
  fail "package file name $(basename "$deb"), expected qzr-setting-tool_${version}_amd64.deb"
echo "package: $(basename "$deb")"

# --- Files ------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in \
  /usr/bin/qzr-setting-tool /usr/bin/qzr /usr/bin/qzr-camsim \
  /usr/share/applications/$app_id.desktop \
  /usr/share/metainfo/$app_id.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
  /usr/share/icons/hicolor/48x48/apps/$app_id.png \
  /usr/share/icons/hicolor/128x128/apps/$app_id.png \
  /usr/share/icons/hicolor/256x256/apps/$app_id.png \
  /usr/share/man/man1/qzr.1.gz /usr/share/man/man1/qzr-setting-tool.1.gz /usr/share/man/man1/qzr-camsim.1.gz \
  /usr/share/bash-completion/completions/qzr \
  /usr/share/doc/qzr-setting-tool/copyright /usr/share/doc/qzr-setting-tool/changelog.gz; do
  grep -qxF "$path" "$work/contents" || fail "$path is not in the package"
done
if grep -vE '^/usr/(bin|share)/' "$work/contents" | grep -v '/$' | grep -q .; then
  fail "files outside /usr/bin and /usr/share: $(grep -vE '^/usr/(bin|share)/' "$work/contents" | grep -v '/$' | tr '\n' ' ')"
fi

# --- Control fields ---------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed by dpkg-shlibdeps (each with a version), and the plugins it
# cannot see.
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libcurl4 \
  libgstreamer1.0-0 libgstrtspserver-1.0-0 libboost-context1.74.0; do
  printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//' | awk -v name="$library" '$1 == name && $2 == "(>="' |
    grep -q . || fail "Depends lacks $library (>= VERSION): $depends"
done
for plugins in gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-x; do
  [[ ", $depends," == *", $plugins,"* ]] || fail "Depends lacks $plugins"
done
[[ "$(dpkg-deb -f "$deb" Recommends)" == *gstreamer1.0-libav* ]] || fail "Recommends lacks gstreamer1.0-libav"
[ "$(dpkg-deb -f "$deb" Section)" = video ] || fail "Section is not video"
[ "$(dpkg-deb -f "$deb" Priority)" = optional ] || fail "Priority is not optional"
[[ "$(dpkg-deb -f "$deb" Maintainer)" =~ ^.+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>'"
description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "Description has no long part: $description"

# --- Nothing from the build or source tree ----------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
for tree in "$build" "$source_dir"; do
  if grep -rlaF "$tree" "$root" >"$work/refs"; then
    fail "files that name $tree: $(tr '\n' ' ' <"$work/refs")"
  fi
done
for program in qzr-setting-tool qzr qzr-camsim; do
  if readelf -d "$root/usr/bin/$program" 2>/dev/null | grep -qE 'RPATH|RUNPATH'; then
    fail "$program carries a library search path: $(readelf -d "$root/usr/bin/$program" | grep -E 'RPATH|RUNPATH')"
  fi
done

# --- Icons: each PNG has the size of its folder -------------------------------
for size in 48 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))
  height=$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$size px icon is ${width}x$height"
done

# --- Versions: the package's and each program's ------------------------------
for program in qzr-setting-tool qzr qzr-camsim; do
  line=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version 2>&1) || true
  [[ $line =~ ^$program\ ([^ ]+) ]] && [ "${BASH_REMATCH[1]}" = "$version" ] ||
    fail "$program --version prints '$line', the package is $version"
done

# --- Validators ---------------------------------------------------------------
if have desktop-file-validate desktop-file-utils; then
  desktop-file-validate "$root/usr/share/applications/$app_id.desktop" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
  grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry names another icon"
fi
if have appstreamcli appstream; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.log")"
  grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "metainfo has no release $version"
fi

# --- Man pages render without warnings ----------------------------------------
if have man man-db; then
  for program in qzr-setting-tool qzr qzr-camsim; do
    page=$root/usr/share/man/man1/$program.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
      fail "man -l $program.1 fails: $warnings"
    [ -z "$warnings" ] || fail "man -l $program.1 warns: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b 2>/dev/null | tr -s ' ' || true)
    [[ $text == *NAME*"$program - "* ]] || fail "$program.1 has no NAME line for $program"
    [[ $text == *--version* ]] || fail "$program.1 does not list --version"
  done
fi

# --- Bash completion -----------------------------------------------------------
completion=$root/usr/share/bash-completion/completions/qzr
mkdir -p "$work/files" && touch "$work/files/camera57.txt"
# complete LINE: what the completion offers for the last word of LINE.
complete_line() {
  (cd "$work/files" && bash --norc --noprofile -c '
    source "$1" || exit 1
    complete -p qzr >/dev/null || exit 1
    read -r -a COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2
    COMP_POINT=${#2}
    _qzr qzr "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$1")
}
expect_completion() {
  local got
  got=$(complete_line "$1") || { fail "the completion does not load: $got"; return; }
  [ "$got" = "$2" ] || fail "completing '$1' gives '$got', expected '$2'"
}
expect_completion "qzr s" "save set "
expect_completion "qzr --host 10.0.0.1 u" "upload "
expect_completion "qzr save cam" "camera57.txt "
expect_completion "qzr --port 81 diff " "camera57.txt "
expect_completion "qzr clone camera57.txt --report " "camera57.txt "
expect_completion "qzr upload camera57.txt --y" "--yes "
expect_completion "qzr --vers" "--version "
# Every command that "qzr --help" lists, and no other.
listed=$("$root/usr/bin/qzr" --help | sed -n '/^Commands:/,/^[^ ]/p' | sed -nE 's/^  ([a-z][a-z-]*)( .*)?$/\1/p' | sort | tr '\n' ' ')
offered=$(complete_line "qzr ")
[ -n "$listed" ] && [ "$offered" = "$listed" ] ||
  fail "the completion offers the commands '$offered', 'qzr --help' lists '$listed'"

# --- The simulator's video from the extracted /usr/bin -------------------------
if have ffprobe ffmpeg; then
  "$root/usr/bin/qzr-camsim" --port 0 --rtsp-port 0 >"$work/sim.out" 2>"$work/sim.log" &
  sim_pid=$!
  rtsp_port=""
  for _ in $(seq 1 100); do
    rtsp_port=$(sed -n 's/^rtsp //p' "$work/sim.out")
    [ -n "$rtsp_port" ] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$rtsp_port" ]; then
    fail "the extracted qzr-camsim serves no RTSP: $(cat "$work/sim.log")"
  else
    codec=$(timeout 30 ffprobe -v error -rtsp_transport tcp -select_streams v:0 -show_entries stream=codec_name \
      -of csv=p=0 "rtsp://admin:kqm@127.0.0.1:$rtsp_port/channel1" 2>&1 | head -1) || true
    [ "$codec" = h264 ] || fail "the extracted qzr-camsim's channel 1 gives '$codec', expected h264 video; $(cat "$work/sim.log")"
  fi
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
fi

# --- lintian ------------------------------------------------------------------
if have lintian lintian; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  echo "lintian:"
  sed 's/^/  /' "$work/lintian.log"
  if grep -q '^E:' "$work/lintian.log"; then
    fail "lintian reports errors"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: every check that could run passed; not installed: ${missing[*]}"
  exit 77
fi
echo "all package checks passed"
