# Sourced by the fuzz scripts: the sources of the project's libraries as the build lists them
# (wg_write_sources in cmake/testing.cmake), so that a fuzz target is built from what the
# library holds now.
#
#   fuzz_configure ROOT TREE          configures a native tree at TREE (no build)
#   fuzz_library_sources FOLDER...    prints the sources of wayglean_FOLDER, one a line
#   fuzz_generated                    prints the folder of the build's generated headers
fuzz_configure() {
  fuzz_root=$1
  fuzz_tree=$2
  cmake -S "$fuzz_root" -B "$fuzz_tree" -DWG_WINDOWS=OFF -DCMAKE_BUILD_TYPE=Release \
    >"$fuzz_tree.log" 2>&1 ||
    { cat "$fuzz_tree.log" >&2; echo "fuzz: cmake could not configure $fuzz_tree" >&2; exit 1; }
}

fuzz_library_sources() {
  local folder list line
  for folder in "$@"; do
    list="$fuzz_tree/source-lists/wayglean_$folder.txt"
    [ -f "$list" ] || { echo "fuzz: the build lists no sources of $folder ($list)" >&2; exit 1; }
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      case "$line" in
        /*) echo "$line" ;;
        *) echo "$fuzz_root/$folder/$line" ;;
      esac
    done <"$list"
  done
}

fuzz_generated() {
  echo "$fuzz_tree/generated"
}
