# Sourced by the fuzz scripts: keeps what a bounded libFuzzer run found.
#
#   keep_fuzz_findings ARTIFACTS_DIR KEEP_DIR STATUS SECONDS
#
# Copies every crashing input into KEEP_DIR (a folder of the source tree that the test run
# replays) and exits 1 when the run found something; otherwise says so and returns.
keep_fuzz_findings() {
  local artifacts=$1 keep=$2 status=$3 seconds=$4 found=0 f
  for f in "$artifacts"/*; do
    [ -e "$f" ] || continue
    mkdir -p "$keep"
    cp "$f" "$keep/$(basename "$f")"
    echo "fuzz: kept $(basename "$f") in $keep/"
    found=1
  done
  if [ "$found" = 1 ] || [ "$status" != 0 ]; then
    echo "fuzz: the fuzzer stopped on a finding (exit $status)"
    exit 1
  fi
  echo "fuzz: nothing found in $seconds s"
}
