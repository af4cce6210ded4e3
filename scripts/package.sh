#!/usr/bin/env bash
# Builds the Debian package dist/velmora_<version>_<arch>.deb: a Release build in build-deb/
# with Debian's hardening flags, installed with DESTDIR into build-deb/stage/ (the tree the
# package holds), a generated DEBIAN/control whose library dependencies come from
# dpkg-shlibdeps, and dpkg-deb. Install it with: apt install ./dist/velmora_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-deb
stage=$build/stage
out=$root/dist

bash scripts/install-deps.sh

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
debversion=$version-1
arch=$(dpkg --print-architecture)
maintainer="Velmora developers <velmora@example.org>"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DVELMORA_SANITIZE= \
      -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmora
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --strip >/dev/null
# As dh_strip does: no compiler notes in the binary and the window module.
module=$stage/usr/lib/velmora/velmora-window.so
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/velmora" "$module"
chmod 0644 "$module"

# What Debian asks of every package: its copyright, its changelog and manual page compressed.
doc=$stage/usr/share/doc/velmora
install -d -m 0755 "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
cat > "$build/changelog.Debian" <<CHANGES
velmora ($debversion) unstable; urgency=medium

  * Packaged from the CMake install tree.

 -- $maintainer  Tue, 15 Dec 2026 12:00:00 +0000
CHANGES
gzip -9n -c "$build/changelog.Debian" > "$doc/changelog.Debian.gz"
gzip -9n "$stage/usr/share/man/man1/velmora.1"
chmod 0644 "$doc/changelog.Debian.gz" "$stage/usr/share/man/man1/velmora.1.gz"

# The libraries' packages, as dpkg-shlibdeps reads them from the binary and the module.
shlib=$build/shlibdeps
rm -rf "$shlib" && mkdir -p "$shlib/debian"
printf 'Source: velmora\n\nPackage: velmora\nArchitecture: any\n' > "$shlib/debian/control"
libs=$(cd "$shlib" && dpkg-shlibdeps -O "$stage/usr/bin/velmora" "$module" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

install -d -m 0755 "$stage/DEBIAN"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: velmora
Version: $debversion
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $libs, qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-zenhei, qt6-translations-l10n
Recommends: xdg-utils
Section: net
Priority: optional
Description: search web sites for pages showing e-mail addresses
 Velmora imports a list of web sites from saved HTML pages and searches each
 site's home page and the pages it links to for an e-mail address, ten sites
 at a time. The first page that shows one is saved. The interface is Chinese.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/velmora_${debversion}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
