#!/usr/bin/env bash
# Builds the Debian packages from a copy of the sources, shows lintian's
# whole output (an error fails the check), then installs the two packages
# on this machine and checks them as a user would find them: lv2ls finds
# the plug-in in /usr/lib/lv2, lv2_validate passes on the installed bundle,
# korvane --version names the project's version and the program's files
# are in place. The packages are removed again at the end, whatever
# happened, so the machine is left as it was found. Needs root (or sudo)
# for dpkg; without either, the packages are built and linted only.
#
#   scripts/check-packages.sh          JOBS=n for the build's parallel jobs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
uri=$(sed -n 's/^set(KORVANE_PLUGIN_URI "\([^"]*\)".*/\1/p' CMakeLists.txt)
version=$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(sed -n '1s/^korvane (\([^)]*\)).*/\1/p' debian/changelog)
[ "$version" = "$changelog_version" ] || {
  echo "packages: CMakeLists.txt says version $version, debian/changelog $changelog_version" >&2
  exit 1
}

work=$(mktemp -d)
installed=()
can_install=yes
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  else
    can_install=
  fi
fi
cleanup() {
  if [ ${#installed[@]} -gt 0 ]; then
    "${sudo[@]}" dpkg --purge "${installed[@]}" >/dev/null || echo "packages: could not remove ${installed[*]}" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The sources as the repository has them, without any build folder:
# dpkg-buildpackage writes its results into the folder above the tree.
src="$work/korvane-$version"
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$src"
else
  tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$src" -xf -
fi

echo "packages: building $version in $work"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "packages: dpkg-buildpackage failed" >&2
  exit 1
}
debs=("$work/korvane-lv2_${version}_"*.deb "$work/korvane_${version}_"*.deb)
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "packages: $deb was not built" >&2; exit 1; }
done

# lintian's whole output; errors fail, warnings and notes are shown.
echo "packages: lintian"
lintian --display-info "$work"/korvane_*.changes >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
  echo "packages: lintian found errors" >&2
  exit 1
fi
echo "packages: lintian found no errors"

if [ -z "$can_install" ]; then
  echo "packages: no root and no sudo: the install check is left out"
  exit 0
fi
for p in korvane korvane-lv2; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "packages: $p is installed on this machine already; the install check leaves it alone" >&2
    exit 1
  fi
done

echo "packages: installing ${debs[*]##*/}"
installed=(korvane korvane-lv2)
"${sudo[@]}" dpkg -i "${debs[@]}" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  echo "packages: dpkg -i failed" >&2
  exit 1
}
fail() { echo "packages: $*" >&2; exit 1; }
bundle=/usr/lib/lv2/korvane.lv2
LV2_PATH=/usr/lib/lv2 lv2ls | grep -qxF "$uri" || fail "lv2ls does not find $uri in /usr/lib/lv2"
LV2_PATH=/usr/lib/lv2 lv2info "$uri" | grep -q "file://$bundle/" || fail "lv2info places $uri outside $bundle"
validation=$(cd "$bundle" && lv2_validate manifest.ttl korvane.ttl korvane_ui.ttl 2>&1) ||
  fail "lv2_validate fails on $bundle:"$'\n'"$validation"
grep -q 'Found 0 errors' <<<"$validation" || fail "lv2_validate on $bundle:"$'\n'"$validation"
echo "packages: lv2ls finds $uri in $bundle; lv2_validate passes"
[ "$(/usr/bin/korvane --version)" = "korvane $version" ] || fail "korvane --version says '$(/usr/bin/korvane --version)'"
for f in /usr/share/man/man1/korvane.1.gz /usr/share/applications/korvane.desktop \
  /usr/share/icons/hicolor/scalable/apps/korvane.svg; do
  [ -f "$f" ] || fail "$f is not installed"
done
echo "packages: korvane --version says korvane $version; its manual page, desktop entry and icon are installed"
