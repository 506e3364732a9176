#!/usr/bin/env bash
# Seal and open of a 64 MiB document with vorlix-vault on Linux and vorlix-vault.exe under Wine,
# both formats: the median of RUNS runs each, and the ratio Wine / Linux.
#
# Usage: bench/windows_compare.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR] [RUNS]
set -euo pipefail

linux_build=$(cd "${1:-build}" && pwd)
windows_build=$(cd "${2:-build-windows}" && pwd)
runs=${3:-5}
linux_tool=$linux_build/bin/vorlix-vault
windows_tool=$windows_build/bin/vorlix-vault.exe
for needed in "$linux_tool" "$windows_tool" "$windows_build/wine-run"; do
    [ -e "$needed" ] || { echo "windows_compare: $needed is missing (make build, make windows)" >&2; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX=$windows_build/wine-prefix WINEDEBUG=-all
# One wineserver for all runs, as the tests use it: a program's start then costs a fraction of a
# second rather than the server's start.
wineserver -p60 </dev/null >/dev/null 2>&1
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
head -c $((64 << 20)) /dev/urandom > document.bin
echo "bench pass" > p

# The median of the runs of a command, in seconds.
median() {
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

printf '%-8s %-6s %10s %10s %7s\n' format step linux wine ratio
# What starting the program costs alone, which every step below includes.
start_linux=$(median "$linux_tool" --version)
start_wine=$(median "$windows_build/wine-run" "$windows_tool" --version)
printf '%-8s %-6s %9.3fs %9.3fs %6.2fx\n' - start "$start_linux" "$start_wine" \
    "$(echo "$start_wine / $start_linux" | bc -l)"
for format in classic age; do
    options=(--format "$format")
    [ "$format" = age ] && options+=(--work-factor 10)
    seal_linux=$(median sh -c "'$linux_tool' seal --passphrase-file p ${options[*]} linux.vault < document.bin")
    seal_wine=$(median sh -c "'$windows_build/wine-run' '$windows_tool' seal --passphrase-file p ${options[*]} wine.vault < document.bin")
    open_linux=$(median sh -c "'$linux_tool' open --passphrase-file p linux.vault > opened.bin")
    open_wine=$(median sh -c "'$windows_build/wine-run' '$windows_tool' open --passphrase-file p wine.vault > opened.bin")
    cmp -s opened.bin document.bin || { echo "windows_compare: the document came back changed" >&2; exit 1; }
    for step in seal open; do
        l=$(eval echo "\$${step}_linux"); w=$(eval echo "\$${step}_wine")
        printf '%-8s %-6s %9.3fs %9.3fs %6.2fx\n' "$format" "$step" "$l" "$w" "$(echo "$w / $l" | bc -l)"
    done
done
