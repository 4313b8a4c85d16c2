#!/usr/bin/env bash
# Builds the browser build's libraries (SDL2 with SDL2_ttf, SDL2_mixer and
# SDL2_image, FreeType, Bullet, SQLite, libpng with zlib, nlohmann-json,
# date) for WebAssembly
# from Debian's own source packages, into a prefix that later runs reuse:
#   scripts/web-deps.sh [PREFIX]        (default build/web-deps/prefix)
# emscripten's ports would download their sources from elsewhere; these come
# from the Debian archive only. The deb-src entry lives in a private apt
# configuration under the work folder for the duration of the download and is
# removed with it, so the machine's apt setup is never touched.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
root=$PWD
prefix=$(realpath -m "${1:-build/web-deps/prefix}")
work=$(realpath -m "$(dirname "$prefix")/work")
jobs=${VELNOR_JOBS:-$(nproc)}
packages=(libsdl2 libsdl2-ttf libsdl2-mixer libsdl2-image freetype bullet sqlite3 zlib libpng1.6 nlohmann-json3
  howardhinnant-date)

# The prefix is reused while this recipe is unchanged.
recipe=$(sha256sum "$self" | cut -c1-16)
if [ -f "$prefix/.recipe" ] && [ "$(cat "$prefix/.recipe")" = "$recipe" ]; then
  echo "web-deps: $prefix is up to date"
  exit 0
fi
start=$SECONDS
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work/src" "$work/build" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" \
  "$work/apt/parts"

# ---- sources from the Debian archive ---------------------------------------
# The mirror the machine already uses, so nothing else is contacted.
mirror=$(grep -hoE '^(URIs:|deb) +https?://[^ ]+' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
  grep -v security | head -1 | awk '{print $2}' || true)
mirror=${mirror:-http://deb.debian.org/debian}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] $mirror bookworm main" > "$work/apt/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=$work/apt/parts"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "Dir::Etc::Preferences=/dev/null"
  -o "APT::Sandbox::User=$(id -un)" -qq)
apt-get "${apt_opts[@]}" update
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "${packages[@]}")
rm -rf "$work/apt"  # the deb-src entry goes with it
for dsc in "$work"/src/*.dsc; do
  name=$(basename "$dsc"); name=${name%%_*}
  # apt checked every file against the signed archive index.
  dpkg-source --no-check -x "$dsc" "$work/src/$name" >/dev/null
done
echo "web-deps: sources of ${packages[*]} unpacked in $((SECONDS - start)) s"

# ---- the toolchain ------------------------------------------------------------
# Debian's acorn lives where a Node from elsewhere does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export EMCC_SKIP_SANITY_CHECK=1
src=$work/src
cm=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -Wno-dev)

# configure, build and install one CMake project: NAME SOURCE-DIR ARGS...
build() {
  local name=$1 dir=$2 t=$SECONDS
  shift 2
  emcmake cmake "${cm[@]}" -S "$dir" -B "$work/build/$name" "$@" >"$work/build/$name.log" 2>&1 ||
    { tail -40 "$work/build/$name.log"; echo "web-deps: $name did not configure"; return 1; }
  cmake --build "$work/build/$name" -j "$jobs" --target install >>"$work/build/$name.log" 2>&1 ||
    { tail -40 "$work/build/$name.log"; echo "web-deps: $name did not build"; return 1; }
  echo "web-deps: $name built in $((SECONDS - t)) s"
}

sdl2() {
  # SDL's configure runs some 300 checks one after another: it goes first,
  # next to the others.
  build sdl2 "$src/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

others() {
  # zlib by hand: Debian's copy leaves out the Windows files its CMake file
  # names. Then libpng on it, for the screenshot writer.
  local t=$SECONDS objs=$work/build/zlib
  mkdir -p "$objs" "$prefix/include" "$prefix/lib"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$src/zlib/$f.c" -o "$objs/$f.o"
  done
  emar rcs "$prefix/lib/libz.a" "$objs"/*.o
  cp "$src/zlib/zlib.h" "$src/zlib/zconf.h" "$prefix/include/"
  echo "web-deps: zlib built in $((SECONDS - t)) s"
  build libpng "$src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
  # On that zlib: without it FreeType builds in a copy of its own, whose
  # symbols clash with it.
  build freetype "$src/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  # Single precision, like Debian's own libbullet the desktop build links.
  build bullet "$src/bullet" -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
    -DBUILD_CLSOCKET=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON
  build nlohmann-json "$src/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON
  # Parsing and formatting in the C locale only, as Debian's own package is
  # built, so that the desktop and the browser read stored times alike.
  build date "$src/howardhinnant-date" -DBUILD_TZ_LIB=OFF -DENABLE_DATE_TESTING=OFF -DCOMPILE_WITH_C_LOCALE=ON
  # SQLite: the amalgamation is made from the full source tree on the host
  # (tclsh), then compiled for the browser: one thread, no extensions.
  local t=$SECONDS host=$work/build/sqlite-host
  mkdir -p "$host"
  (cd "$host" && "$src/sqlite3/configure" --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c >/dev/null 2>&1) ||
    { echo "web-deps: the SQLite amalgamation was not made"; return 1; }
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 -c "$host/sqlite3.c" \
    -o "$host/sqlite3.o"
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$host/sqlite3.h" "$host/sqlite3ext.h" "$prefix/include/"
  emar rcs "$prefix/lib/libsqlite3.a" "$host/sqlite3.o"
  echo "web-deps: sqlite built in $((SECONDS - t)) s"
}

sdl2 &
sdl2_job=$!
others
wait "$sdl2_job"

# Debian strips the bundled copies of the codecs' libraries (external/); what
# the game needs is built in: PNG through stb_image, WAV and OGG (stb_vorbis).
build sdl2-ttf "$src/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
build sdl2-mixer "$src/libsdl2-mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_FLAC_LIBFLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI_FLUIDSYNTH=OFF -DSDL2MIXER_MIDI_NATIVE=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_CMD=OFF
build sdl2-image "$src/libsdl2-image" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF

# The versions built, for the record.
for p in "${packages[@]}"; do
  ls "$src"/"${p}"_*.dsc | sed 's|.*/||; s|\.dsc$||'
done > "$prefix/versions.txt"
rm -rf "$work"
echo "$recipe" > "$prefix/.recipe"
echo "web-deps: $prefix ready in $((SECONDS - start)) s ($(du -sh "$prefix" | cut -f1))"
