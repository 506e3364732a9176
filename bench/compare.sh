#!/usr/bin/env bash
# Side-by-side timings, all in one run on the same data, medians of RUNS runs (at least 5; the
# tool against openssl in three rounds of them that take turns):
#   - vorlix-vault seal (of a new vault, and over an existing one, the everyday case) and open
#     against openssl enc -aes-256-cbc -base64 -A (encrypt and -d, with -K and -iv, so no key
#     derivation runs) on one 64 MiB random document; seal also against the serial limit of CBC
#     encryption, which cannot run in parallel: openssl enc -aes-256-cbc -nopad of the same bytes
#     to /dev/null, no Base64 and no file written;
#   - the peak memory (maximum resident set) of vorlix-vault open, check, seal and rekey on that
#     document, on a 2 GiB sparse file taken as the vault, and on a 2 GiB sparse file taken as the
#     document (sealed, then opened, checked and rekeyed): the same small bound whatever the size;
#   - TransformText in both directions against OpenSSL's bare AES-256-CBC, 64 MiB and 1 MiB;
#   - the editor's Load of a 32 MiB text document against QPlainTextEdit::setPlainText of the same
#     text, time and peak memory;
#   - in that document, Find Next for a match 1 KiB on (goal 5 ms), and Find Next for a text it
#     lacks against QTextDocument::find of that text; the Save command against
#     QPlainTextEdit::toPlainText plus vorlix-vault seal of the document's bytes;
#   - the editor's start-up to the passphrase prompt on screen, beside a bare Qt program that shows
#     a window and then a prompt on it (the platform's share);
#   - the editor's Save of a 1 MiB strong vault against the same Save of a classic vault;
#   - the built editor on a strong vault, its window closed while the key derivation for its next
#     file runs: from the close to the end of the process.
#   - strong vaults (age format): passphrase guesses per second against a classic and a strong
#     vault; open and seal of a 64 MiB strong vault against the system's age on a pseudo-terminal;
#     their peak memory.
# Files live on a memory file system where there is one (/dev/shm), so the figures time the work
# and not the disk. Usage: bench/compare.sh BUILD_DIR (a Release build with the benchmarks).
set -euo pipefail

build_dir=${1:?usage: bench/compare.sh BUILD_DIR}
bin=$(cd "$build_dir/bin" && pwd)
runs=${RUNS:-7}
if [ "$runs" -lt 5 ]; then
    runs=5
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch_root/vorlix-bench.XXXXXX")
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

for tool in hyperfine openssl awk /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done

median() {  # the median of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'
}
rows=()
row() {  # what, ours, reference, ratio, goal
    rows+=("$(printf '%-58s %10s %10s %7s   %s' "$@")")
}

echo "== data"
document=$work/document
head -c $((64 << 20)) /dev/urandom >"$document"
printf 'bench passphrase\n' >"$work/passphrase"
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)
openssl_enc=(openssl enc -aes-256-cbc -base64 -A -K "$key" -iv "$iv")
"${openssl_enc[@]}" <"$document" >"$work/openssl.b64"
"$bin/vorlix-vault" seal --passphrase-file "$work/passphrase" "$work/opened.bin" <"$document"

cp "$work/opened.bin" "$work/resealed.bin"

csv_median() {  # file, command name: the median in seconds
    awk -F, -v name="$2" '$1 == name { printf "%.3f", $4 }' "$1"
}
# A shared machine has slow spells lasting seconds, and hyperfine times all runs of one command
# before the next command's: a spell then weighs on one side of a ratio only. These commands are
# timed in rounds that take turns, and a figure is the median of a command's medians over the
# rounds.
rounds=3
in_rounds() {  # result name, then hyperfine's arguments
    local name=$1 round
    shift
    for ((round = 1; round <= rounds; ++round)); do
        hyperfine --runs "$runs" --warmup 1 --export-csv "$work/$name.$round.csv" "$@"
    done
}
rounds_median() {  # result name, command name: the median over the rounds in seconds
    local round
    for ((round = 1; round <= rounds; ++round)); do
        awk -F, -v name="$2" '$1 == name { print $4 }' "$work/$1.$round.csv"
    done | median | awk '{ printf "%.3f", $1 }'
}

echo "== vorlix-vault against openssl enc, 64 MiB, $rounds rounds of $runs runs each"
# seal writes a new vault each run; reseal replaces an existing vault of the same size each run,
# checking its passphrase and its layout first. Beside each, the serial limit of CBC encryption
# (every block waits for the one before it): the bare cipher on the same bytes.
openssl_cbc="openssl enc -aes-256-cbc -nopad -K $key -iv $iv < $document > /dev/null"
in_rounds seal --prepare "rm -f $work/sealed.bin" \
    -n seal "$bin/vorlix-vault seal --passphrase-file $work/passphrase $work/sealed.bin < $document" \
    -n openssl-enc "${openssl_enc[*]} < $document > $work/enc.out" -n openssl-cbc "$openssl_cbc"
in_rounds reseal \
    -n reseal "$bin/vorlix-vault seal --passphrase-file $work/passphrase $work/resealed.bin < $document" \
    -n openssl-enc "${openssl_enc[*]} < $document > $work/enc.out" -n openssl-cbc "$openssl_cbc"
in_rounds open \
    -n open "$bin/vorlix-vault open --passphrase-file $work/passphrase $work/opened.bin > $work/open.out" \
    -n openssl-dec "${openssl_enc[*]} -d < $work/openssl.b64 > $work/dec.out"
cmp -s "$document" "$work/open.out" || { echo "compare.sh: open gave other bytes" >&2; exit 1; }
cmp -s "$document" "$work/dec.out" || { echo "compare.sh: openssl -d gave other bytes" >&2; exit 1; }
for sealing in seal reseal; do
    ours=$(rounds_median "$sealing" "$sealing")
    cbc=$(rounds_median "$sealing" openssl-cbc)
    theirs=$(rounds_median "$sealing" openssl-enc)
    row "vorlix-vault $sealing 64 MiB (s)" "$ours" "$cbc" "$(ratio "$ours" "$cbc")" "<= 1.3 x openssl-cbc"
    row "  against openssl enc -base64 (s)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "reported"
done
ours=$(rounds_median open open)
theirs=$(rounds_median open openssl-dec)
row "vorlix-vault open 64 MiB (s)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "<= 0.45 x openssl-dec"

echo "== vorlix-vault peak memory, 64 MiB and 2 GiB"
sparse=$work/sparse
truncate -s 2G "$sparse"
cp "$work/opened.bin" "$work/rekeyed.bin"
cp "$sparse" "$work/sparse-vault.bin"
peak_kib() {  # label, shell command: runs it once, shows its exit status, gives its peak in KiB
    local status=0
    /usr/bin/time -f '%M' -o "$work/peak" sh -c "exec $2" >/dev/null 2>"$work/peak.err" || status=$?
    echo "$1: exit status $status, $(tail -1 "$work/peak") KiB $(head -c 200 "$work/peak.err")" >&2
    tail -1 "$work/peak"
}
vault_tool="$bin/vorlix-vault"
pass="--passphrase-file $work/passphrase"
rekey_pass="$pass --new-passphrase-file $work/passphrase"
memory_row() {  # command, size label, shell command
    local kib
    kib=$(peak_kib "$1 $2" "$3")
    row "vorlix-vault $1 $2, peak memory (KiB)" "$kib" "32768" "$(ratio "$kib" 32768)" "< 32 MiB"
}
memory_row open "64 MiB" "$vault_tool open $pass $work/opened.bin"
memory_row check "64 MiB" "$vault_tool check $pass $work/opened.bin"
memory_row seal "64 MiB" "$vault_tool seal $pass $work/resealed.bin < $document"
memory_row rekey "64 MiB" "$vault_tool rekey $rekey_pass $work/rekeyed.bin"
# A sparse file as the vault: no vault at all (it begins with a NUL byte), found as fast.
memory_row open "2 GiB sparse vault" "$vault_tool open $pass $work/sparse-vault.bin"
memory_row check "2 GiB sparse vault" "$vault_tool check $pass $work/sparse-vault.bin"
memory_row seal "2 GiB sparse vault" "$vault_tool seal $pass $work/sparse-vault.bin < $document"
memory_row rekey "2 GiB sparse vault" "$vault_tool rekey $rekey_pass $work/sparse-vault.bin"
# A sparse file as the document: a real vault of 2.7 GiB, read and written a piece at a time.
memory_row seal "2 GiB sparse document" "$vault_tool seal $pass $work/large.bin < $sparse"
memory_row open "2 GiB sparse document" "$vault_tool open $pass $work/large.bin"
memory_row check "2 GiB sparse document" "$vault_tool check $pass $work/large.bin"
memory_row rekey "2 GiB sparse document" "$vault_tool rekey $rekey_pass $work/large.bin"
rm -f "$work/large.bin" "$sparse" "$work/sparse-vault.bin"

echo "== TransformText against bare AES-256-CBC (medians of $runs repetitions)"
bench_csv() {  # program, filter: "name,bytes_per_second" of each median row
    "$bin/$1" --benchmark_filter="$2" --benchmark_repetitions="$runs" --benchmark_min_time=0.2 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); print $1 "," $6 }'
}
throughputs=$( (bench_csv bench_crypto 'OpenSslAes256Cbc/.*'; bench_csv bench_vault 'TransformText/.*/(1048576|67108864)') )
echo "$throughputs"
rate() {  # name: GB/s of its median
    echo "$throughputs" | awk -F, -v name="$1" '$1 == name "_median" { printf "%.3f", $2 / 1e9 }'
}
for size in 67108864 1048576; do
    label=$((size >> 20))
    ours=$(rate "BM_TransformText/encrypt/$size/real_time")
    theirs=$(rate "BM_OpenSslAes256Cbc/encrypt/$size/real_time")
    row "TransformText encrypt $label MiB (GB/s)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" ">= 0.8 x bare AES encrypt"
    ours=$(rate "BM_TransformText/decrypt/$size/real_time")
    theirs=$(rate "BM_OpenSslAes256Cbc/decrypt/$size/real_time")
    row "TransformText decrypt $label MiB (GB/s)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" ">= 2 GB/s"
done

if [ -x "$bin/bench_editor" ]; then
    echo "== the editor's Load of 32 MiB against setPlainText, $runs runs each"
    "$bin/bench_editor" make "$work/editor"
    for ((i = 0; i < runs; ++i)); do
        "$bin/bench_editor" baseline "$work/editor" 2>/dev/null >>"$work/baseline.txt"
        "$bin/bench_editor" load "$work/editor" 2>/dev/null >>"$work/load.txt"
    done
    cat "$work/baseline.txt" "$work/load.txt"
    field() {  # file, field name: the median of that field
        sed -n "s/.*\\b$2=\\([0-9.]*\\).*/\\1/p" "$1" | median
    }
    ours=$(field "$work/load.txt" milliseconds)
    theirs=$(field "$work/baseline.txt" milliseconds)
    row "Load 32 MiB (ms)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "<= 1.25 x setPlainText"
    row "  of which placing the text (ms)" "$(field "$work/load.txt" placing_milliseconds)" "" "" ""
    ours=$(field "$work/load.txt" peak_kib)
    theirs=$(field "$work/baseline.txt" peak_kib)
    row "Load 32 MiB, peak memory (KiB)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "<= 1.3 x setPlainText"
    row "  peak before placing the text (KiB)" "$(field "$work/load.txt" vault_peak_kib)" "" "" ""

    echo "== Find Next and Save in the same document"
    # Each mode repeats its measurements inside one run and prints their medians.
    "$bin/bench_editor" find "$work/editor" 2>/dev/null | tee "$work/find.txt"
    "$bin/bench_editor" save "$work/editor" 2>/dev/null | tee "$work/save.txt"
    "$bin/bench_editor" recovery "$work/editor" 2>/dev/null | tee "$work/recovery.txt"
    "$bin/bench_editor" lock "$work/editor" 2>/dev/null | tee "$work/lock.txt"
    hyperfine --runs "$runs" --warmup 1 --export-csv "$work/seal32.csv" --prepare "rm -f $work/seal32.bin" \
        -n seal-32 "$bin/vorlix-vault seal --passphrase-file $work/passphrase $work/seal32.bin < $work/editor/document.txt"
    ours=$(field "$work/find.txt" near_milliseconds)
    row "Find Next, match 1 KiB on, 32 MiB (ms)" "$ours" "5" "$(ratio "$ours" 5)" "<= 5 ms"
    ours=$(field "$work/find.txt" none_milliseconds)
    theirs=$(field "$work/find.txt" textdocument_find_milliseconds)
    row "Find Next, no match, 32 MiB (ms)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "<= 1.0 x QTextDocument::find"
    seal=$(awk -F, '$1 == "seal-32" { printf "%.1f", $4 * 1000 }' "$work/seal32.csv")
    plain=$(field "$work/save.txt" to_plain_text_milliseconds)
    ours=$(field "$work/save.txt" save_milliseconds)
    theirs=$(awk -v a="$plain" -v b="$seal" 'BEGIN { printf "%.1f", a + b }')
    row "Save 32 MiB (ms)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "toPlainText + vorlix-vault seal"
    row "  of which the text as bytes (ms)" "$(field "$work/save.txt" document_bytes_milliseconds)" "$plain" "" "toPlainText"
    row "  vorlix-vault seal 32 MiB (ms)" "" "$seal" "" ""
    # The recovery copy is written on the editor's thread when typing pauses; the pause that
    # follows grows with its cost, so it never takes more than a tenth of the typing time.
    save=$(field "$work/save.txt" save_milliseconds)
    ours=$(field "$work/recovery.txt" recovery_32mib_milliseconds)
    row "Recovery copy 32 MiB (ms)" "$ours" "$save" "$(ratio "$ours" "$save")" "reported; reference: Save"
    row "  typing pause before the next copy (ms)" "$(field "$work/recovery.txt" pause_32mib_milliseconds)" "" "" ">= 10 x the copy"
    load=$(field "$work/load.txt" milliseconds)
    ours=$(field "$work/lock.txt" lock_milliseconds)
    row "Lock 32 MiB, edited, to the prompt (ms)" "$ours" "$load" "$(ratio "$ours" "$load")" "reported; reference: Load"
    ours=$(field "$work/lock.txt" unlock_milliseconds)
    row "Unlock 32 MiB, OK to the text back (ms)" "$ours" "$load" "$(ratio "$ours" "$load")" "reported; reference: Load"
    row "Recovery copy 1 MiB (ms)" "$(field "$work/recovery.txt" recovery_1mib_milliseconds)" "" "" "reported"
    row "  typing pause before the next copy (ms)" "$(field "$work/recovery.txt" pause_1mib_milliseconds)" "" "" ">= 10 x the copy"

    echo "== start-up to the passphrase prompt on screen, $runs runs"
    startup_env=(env QT_QPA_PLATFORM=offscreen)
    platform=offscreen
    if command -v Xvfb >/dev/null; then
        display=:$((90 + RANDOM % 100))
        # -noreset, as on a desktop, where the X server is never reset when a program starts
        # because other clients stay connected. Without it Xvfb resets whenever its last client
        # leaves and compiles its keymap again (xkbcomp) for the next one: about 70 ms of server
        # work in every start-up measured, which no desktop session pays.
        Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb_pid=$!
        sleep 1
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            startup_env=(env DISPLAY="$display" QT_QPA_PLATFORM=xcb)
            platform="X server (Xvfb)"
        fi
    fi
    hyperfine --runs "$runs" --warmup 1 --export-csv "$work/startup.csv" \
        -n startup "${startup_env[*]} $bin/bench_editor startup $work/editor" \
        -n bare-startup "${startup_env[*]} $bin/bench_editor bare-startup $work/editor"
    ours=$(awk -F, '$1 == "startup" { printf "%.0f", $4 * 1000 }' "$work/startup.csv")
    bare=$(awk -F, '$1 == "bare-startup" { printf "%.0f", $4 * 1000 }' "$work/startup.csv")
    row "start-up to the prompt, $platform (ms)" "$ours" "150" "$(ratio "$ours" 150)" "< 150 ms"
    row "  the same steps in a bare Qt program (ms)" "$bare" "" "" ""
fi

# The editor's Save of a strong vault (an age file) against the same Save of a classic vault, 1 MiB,
# once the background key derivations for the strong vault's next files are done.
if [ -x "$bin/bench_editor" ]; then
    echo "== Save of a 1 MiB strong vault against a classic one, $runs runs each"
    for ((i = 0; i < runs; ++i)); do
        "$bin/bench_editor" strong-save "$work/strong-save" 2>/dev/null >>"$work/strong-save.txt"
    done
    cat "$work/strong-save.txt"
    ours=$(field "$work/strong-save.txt" strong_save_1mib_milliseconds)
    theirs=$(field "$work/strong-save.txt" classic_save_1mib_milliseconds)
    row "Save 1 MiB, strong vault (ms)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "<= 1.2 x classic vault"

    echo "== the strong vault's editor closed while a key derivation runs, $runs runs"
    for ((i = 0; i < runs; ++i)); do
        "$bin/bench_editor" close "$work/close" 2>/dev/null >>"$work/close.txt"
    done
    cat "$work/close.txt"
    ours=$(field "$work/close.txt" close_to_end_milliseconds)
    row "strong editor: window closed to process end (ms)" "$ours" "300" "$(ratio "$ours" 300)" "< 300 ms"
fi

# ---- Strong vaults (age format) ------------------------------------------------------------------
# Guesses per second on one core against a classic and a strong vault; vorlix-vault open and seal
# of a 64 MiB strong vault against the system's age on the same data, both with their scrypt
# derivation at work factor 18 (age reads passphrases from a terminal only, so it runs on a
# pseudo-terminal that bench_age_terminal answers); the peak memory of open, check, seal and
# rekey of that vault against scrypt's 256 MiB plus 32 MiB.
echo "== strong vault: passphrase guesses per second, one core (medians of $runs repetitions)"
guess_csv=$("$bin/bench_guess" --benchmark_repetitions="$runs" --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); print $1 "," $3 "," $7 }')
echo "$guess_csv"
guess_field() {  # benchmark name, column (2: time per guess, 3: guesses per second)
    echo "$guess_csv" | awk -F, -v name="$1" -v column="$2" '$1 == name "_median" { printf "%.1f", $column }'
}
classic_rate=$(guess_field BM_GuessClassic/real_time 3)
strong_rate=$(guess_field BM_GuessStrong/real_time 3)
strong_scrypt_ms=$(guess_field BM_GuessStrong/real_time 2)
row "guesses per second, classic vault" "$classic_rate" "" "" "reported"
row "guesses per second, strong vault (scrypt 18)" "$strong_rate" "$classic_rate" "$(ratio "$classic_rate" "$strong_rate")" "reported; ratio: classic / strong"
row "  one strong guess (ms)" "$strong_scrypt_ms" "" "" "reported"

if [ -x /usr/bin/age ] && [ -x "$bin/bench_age_terminal" ]; then
    echo "== strong vault against age, 64 MiB, $rounds rounds of $runs runs each (both derive scrypt at 18)"
    strong_vault="$bin/vorlix-vault"
    age_tty="$bin/bench_age_terminal $work/passphrase /usr/bin/age"
    "$strong_vault" seal --format age --passphrase-file "$work/passphrase" "$work/strong.bin" <"$document"
    in_rounds strong-open \
        -n strong-open "$strong_vault open --passphrase-file $work/passphrase $work/strong.bin > $work/strong.out" \
        -n age-d "$age_tty -d -o $work/age-d.out $work/strong.bin"
    cmp -s "$document" "$work/strong.out" || { echo "compare.sh: strong open gave other bytes" >&2; exit 1; }
    cmp -s "$document" "$work/age-d.out" || { echo "compare.sh: age -d gave other bytes" >&2; exit 1; }
    in_rounds strong-seal --prepare "rm -f $work/strong-sealed.bin $work/age-e.age" \
        -n strong-seal "$strong_vault seal --format age --passphrase-file $work/passphrase $work/strong-sealed.bin < $document" \
        -n age-e "$age_tty -e -p -a -o $work/age-e.age $document"
    "$strong_vault" open --passphrase-file "$work/passphrase" "$work/age-e.age" | cmp -s "$document" - ||
        { echo "compare.sh: vorlix-vault open of age's file gave other bytes" >&2; exit 1; }
    for pair in "strong-open strong-open age-d -d" "strong-seal strong-seal age-e -e_-p_-a"; do
        set -- $pair
        ours=$(rounds_median "$1" "$2")
        theirs=$(rounds_median "$1" "$3")
        row "vorlix-vault ${2#strong-} strong 64 MiB (s)" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "<= 1.0 x age ${4//_/ }, on a pty"
    done

    echo "== strong vault peak memory, 64 MiB"
    cp "$work/strong.bin" "$work/strong-resealed.bin"
    cp "$work/strong.bin" "$work/strong-rekeyed.bin"
    strong_bound=$(((256 + 32) * 1024))
    strong_pass="--passphrase-file $work/passphrase"
    strong_memory_row() {  # command, shell command
        local kib
        kib=$(peak_kib "strong $1" "$2")
        row "vorlix-vault $1 strong 64 MiB, peak memory (KiB)" "$kib" "$strong_bound" "$(ratio "$kib" "$strong_bound")" "< scrypt 256 MiB + 32 MiB"
    }
    strong_memory_row open "$strong_vault open $strong_pass $work/strong.bin"
    strong_memory_row check "$strong_vault check $strong_pass $work/strong.bin"
    strong_memory_row "seal (new)" "$strong_vault seal --format age $strong_pass $work/strong-new.bin < $document"
    strong_memory_row "seal (over)" "$strong_vault seal $strong_pass $work/strong-resealed.bin < $document"
    strong_memory_row rekey "$strong_vault rekey $strong_pass --new-passphrase-file $work/passphrase $work/strong-rekeyed.bin"
    rm -f "$work"/strong*.bin "$work"/strong.out "$work"/age-*
else
    echo "== strong vault against age: skipped, /usr/bin/age is missing (scripts/install-deps)"
fi

echo
echo "== summary (medians; ratio = ours / reference)"
printf '%-58s %10s %10s %7s   %s\n' what ours reference ratio goal
printf '%s\n' "${rows[@]}"
