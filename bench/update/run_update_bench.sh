#!/usr/bin/env bash
# A whole online update of one large package (20,000 files, 200 MB) against
# the plain tools doing the same work: curl -o, bsdtar -xf, cp -r, rm -rf.
#
# usage: run_update_bench.sh BIN_DIR
#   BENCH_RUNS    timed runs of each side (default 5)
#   BENCH_DISK    the folder the runs work in (default /var/tmp)
#   BENCH_FILES   files in the package (default 20000)
#   BENCH_MB      its size in MB (default 200)
#   BENCH_STRACE  1: count each side's system calls once more under strace
#
# Both sides start from the same package on the same local update server
# and end with its files in a course folder that held only the course's own
# files, and no unpacked tree left:
# - the update: telvora-ocx with the update control, headless, answers for
#   the login and the offer, the launcher's silent start (PutInfo, Download):
#   query, notes pages, download with its progress window, the course's
#   extractor (telvora-extract), the copy over the course, the version
#   record, the temp folder's removal;
# - the plain tools: curl -o into the course's temp folder, bsdtar -xf
#   there, cp -r of the top folder over the course, rm -rf of the temp folder.
# Each run works in folders that never held anything; a sync after each run,
# outside the time; the sides alternate which goes first. Printed (min,
# median, max), never asserted.
set -euo pipefail

BIN=${1:?usage: run_update_bench.sh BIN_DIR}
BIN=$(cd "$BIN" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${BENCH_RUNS:-5}
FILES=${BENCH_FILES:-20000}
MB=${BENCH_MB:-200}
for p in telvora-ocx telvora-reg telvora-extract telvora-pack telvora-update-server libcorvane.so; do
    [ -e "$BIN/$p" ] || { echo "bench: $BIN/$p is not built" >&2; exit 2; }
done
for t in curl bsdtar python3; do
    command -v "$t" >/dev/null || { echo "bench: $t is needed (Debian: curl, libarchive-tools, python3)" >&2; exit 2; }
done

WORK=$(mktemp -d "${BENCH_DISK:-/var/tmp}/telvora-update-bench-XXXXXX")
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$WORK"' EXIT
export TELVORA_PREFIX=$WORK/prefix TELVORA_UI=headless TELVORA_MOUNTS_FILE=$WORK/mounts
unset TELVORA_TRANSCRIPT TELVORA_SNAPSHOTS DISPLAY WAYLAND_DISPLAY TELVORA_HTTP_STALL
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY
: >"$TELVORA_MOUNTS_FILE"
COURSE=bench
CODE=26120801

# The package, published on a local update server with one account.
python3 "$HERE/make_package.py" "$WORK/tree" "$FILES" "$MB"
"$BIN/telvora-pack" "$WORK/package.rar" "$WORK/tree" --top "$COURSE" >/dev/null
rm -rf "$WORK/tree"
"$BIN/telvora-update-server" publish "$WORK/served" --course "$COURSE" --code "$CODE" \
    --archive "$WORK/package.rar" >/dev/null
echo bench | "$BIN/telvora-update-server" user "$WORK/served" add bench >/dev/null
"$BIN/telvora-update-server" serve "$WORK/served" --listen 127.0.0.1:0 \
    >"$WORK/server.out" 2>"$WORK/server.log" &
server=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/server.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "bench: the update server did not start" >&2; exit 1; }
URL="http://bench:bench@127.0.0.1:$port/rdcenter/newweb/$COURSE/$CODE.rar"
SIZE=$(stat -c %s "$WORK/package.rar")
rm -f "$WORK/package.rar"

"$BIN/telvora-ocx" regsvr "$BIN/libcorvane.so" >/dev/null
"$BIN/telvora-reg" add 'HKLM\Software\Telvora\Update' /v Server /d "127.0.0.1:$port" /f >/dev/null
"$BIN/telvora-reg" add 'HKLM\Software\Telvora\Substitutes' /v iexplore.exe /d "/bin/true %*" /f >/dev/null
cat >"$WORK/answers.txt" <<ANSWERS
dialog 211 : type 211 "bench" ; type 208 "bench" ; press 1
dialog 218 : press 1
ANSWERS
export TELVORA_ANSWERS=$WORK/answers.txt

# A course folder as installed: its description, pages, notes and browser.
make_course() {
    local c=$1
    mkdir -p "$c/systeminfo/soft" "$c/content"
    printf '[setup]\r\ncourseid=%s\r\ncoursename=Bench\r\ndefault=index.htm\r\n' "$COURSE" >"$c/setup.ini"
    echo '<html></html>' >"$c/index.htm"
    printf 'MZ' >"$c/systeminfo/soft/iexplore.exe"
}

win_path() {  # the Windows path of a Unix path on drive C: (C: is /)
    printf 'C:%s' "$(printf '%s' "$1" | tr / '\\')"
}

now_ns() { date +%s%N; }

update_run() {  # the update control's update of a fresh course $1/bench
    local c=$1/$COURSE
    shift
    make_course "$c"
    "$BIN/telvora-reg" add "HKCU\\software\\telvora\\$COURSE" /ve /d 0 /f >/dev/null
    sync
    local t0 t1
    t0=$(now_ns)
    "$@" "$BIN/telvora-ocx" call CORVANE.CorvaneCtrl.1 PutInfo 0 "$(win_path "$c")" 0 , Download \
        >"$WORK/ocx.out" 2>"$WORK/ocx.err" || true
    t1=$(now_ns)
    local version
    version=$("$BIN/telvora-reg" query "HKCU\\software\\telvora\\$COURSE" /ve | sed -n 's/.*REG_SZ *//p')
    if [ "$version" != "$CODE" ] || [ -e "$c/temp" ] ||
        [ "$(find "$c/content" -type f | wc -l)" -ne "$FILES" ]; then
        echo "bench: the update did not apply the package (version $version)" >&2
        cat "$WORK/ocx.err" >&2
        exit 1
    fi
    echo $(((t1 - t0) / 1000000))
}

plain_run() {  # curl, bsdtar, cp -r and rm -rf on a fresh course $1/bench
    local c=$1/$COURSE
    make_course "$c"
    sync
    local t0 t1
    t0=$(now_ns)
    "${@:2}" sh -c 'mkdir -p "$1/temp" && curl -s -f -o "$1/temp/pkg.rar" "$2" &&
        bsdtar -xf "$1/temp/pkg.rar" -C "$1/temp" && rm "$1/temp/pkg.rar" &&
        cp -r "$1/temp/$3/." "$1/" && rm -rf "$1/temp"' sh "$c" "$URL" "$COURSE"
    t1=$(now_ns)
    if [ -e "$c/temp" ] || [ "$(find "$c/content" -type f | wc -l)" -ne "$FILES" ]; then
        echo "bench: the plain tools did not apply the package" >&2
        exit 1
    fi
    echo $(((t1 - t0) / 1000000))
}

stats() {  # min median max of the numbers on stdin
    sort -n | awk '{a[NR]=$1} END {print a[1], a[int((NR+1)/2)], a[NR]}'
}

echo "bench: one package of $FILES files, $((SIZE / 1048576)) MB, in $WORK ($(df -T "$WORK" | awk 'NR==2 {print $2}'))"
echo "bench: $RUNS runs of each side, alternating; min median max"
updates=() plains=()
for i in $(seq 1 "$RUNS"); do
    for side in $([ $((i % 2)) -eq 1 ] && echo "update plain" || echo "plain update"); do
        if [ "$side" = update ]; then
            updates+=("$(update_run "$WORK/u$i")")
        else
            plains+=("$(plain_run "$WORK/p$i")")
        fi
        sync
    done
    # Each run's folders go only once both sides have run, outside the time.
    rm -rf "$WORK/u$i" "$WORK/p$i"
    sync
done
read -r umin umed umax < <(printf '%s\n' "${updates[@]}" | stats)
read -r pmin pmed pmax < <(printf '%s\n' "${plains[@]}" | stats)
printf 'bench: update %d %d %d ms  curl+bsdtar+cp+rm %d %d %d ms  ratio %.2f\n' \
    "$umin" "$umed" "$umax" "$pmin" "$pmed" "$pmax" \
    "$(awk -v a="$umed" -v b="$pmed" 'BEGIN { print (b > 0 ? a / b : 0) }')"
printf 'bench: runs: update %s | plain %s\n' "${updates[*]}" "${plains[*]}"

if [ "${BENCH_STRACE:-0}" = 1 ] && command -v strace >/dev/null; then
    update_run "$WORK/su" strace -f -c -o "$WORK/update.strace" >/dev/null
    plain_run "$WORK/sp" strace -f -c -o "$WORK/plain.strace" >/dev/null
    for side in update plain; do
        calls=$(awk '$NF == "total" {print $4}' "$WORK/$side.strace")
        printf 'bench: %s: %s system calls, %.1f a file; the most made:' "$side" "$calls" \
            "$(awk -v c="$calls" -v f="$FILES" 'BEGIN { print c / f }')"
        awk '$1 ~ /^[0-9.]+$/ && $NF != "total" {print $4, $NF}' "$WORK/$side.strace" |
            sort -rn | head -n 8 | awk '{printf " %s %s", $2, $1} END {print ""}'
    done
fi
