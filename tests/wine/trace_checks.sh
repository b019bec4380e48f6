# --trace FILE of the Windows programs: each trace, read back by sigrok's I2C
# decoder, must give the bytes the virtual chip decoded; a FILE that cannot be
# created is refused before any port opens, and one that cannot be written
# is reported after an orderly end. Sourced by tests/wine/run, inside its
# private mount namespace, after the window checks, whose helpers it uses.

# windows_path PATH: the path as a Windows program is given it, on drive Z:,
# which Wine maps to /.
windows_path() {
    local path=${1//\//\\}
    printf 'Z:%s' "$path"
}

# reads_as_chip_log TRACE: sigrok's transactions in the trace are the chip's,
# and there are some.
reads_as_chip_log() {
    python3 "$here/sigrok_transactions.py" "$1" >"$work/decoded" || return 1
    sed 's/^[^ ]* //' "$TANDREL_BENCH_LOG" | cmp -s - "$work/decoded" && [ -s "$work/decoded" ]
}

# reached_no_port: no serial request in the Wine side's log, $work/err.
reached_no_port() {
    ! grep -q IOCTL_SERIAL "$work/err" && [ ! -s "$TANDREL_BENCH_LOG" ]
}

echo "wine: tandrel-check.exe --trace"
trace=$work/bus.vcd
# A trace from an earlier run stands in FILE's place: the new one replaces it
# whole, by MoveFileEx.
echo "an earlier trace" >"$trace"
bench
exe tandrel-check.exe --trace "$(windows_path "$trace")" COM2
pass "COM2 on a sound bench: exit 0, nothing on stderr" eval '[ "$status" -eq 0 ] && [ ! -s "$work/err" ]'
pass "COM2 on a sound bench: sigrok reads the trace as the bytes the chip decoded" reads_as_chip_log "$trace"
pass "COM2 on a sound bench: the trace took the earlier one's place, nothing beside it" \
    eval '[ "$(head -c 5 "$trace")" = "\$date" ] && [ -z "$(find "$work" -maxdepth 1 -name "bus.vcd.*")" ]'
bench /dev/ttyS1=reset-unconnected
exe tandrel-check.exe COM2 --trace "$(windows_path "$trace")"
pass "COM2 with the reset unconnected: exit 1, and the trace reads as the chip's bytes, acknowledged in reset" \
    eval '[ "$status" -eq 1 ] && reads_as_chip_log "$trace" && [ "$(head -n 1 "$work/decoded")" = "S 11W+ P" ]'

bench
WINEDEBUG=+comm exe tandrel-check.exe --trace "$(windows_path "$work/missing/bus.vcd")" COM2
pass "a FILE in a missing folder: exit 64 before any port opens" \
    eval '[ "$status" -eq 64 ] && reached_no_port &&
        grep -q "^tandrel-check: cannot create the trace Z:.*missing.bus.vcd: No such file or directory" "$work/err"'
# Windows takes COM2.vcd for the port COM2 itself.
WINEDEBUG=+comm exe tandrel-check.exe --trace "$(windows_path "$work/COM2.vcd")" COM2
pass "a FILE named after a device: exit 64 before any port opens" \
    eval '[ "$status" -eq 64 ] && reached_no_port &&
        grep -q "^tandrel-check: cannot create the trace Z:.*COM2.vcd: Names a device, not a file" "$work/err"'

# A file may grow no further than 1 KiB, as on a full disk; SIGXFSZ ignored,
# a write beyond that fails instead of ending the program. A wineserver
# started under that limit could not keep its own files, so one is started
# before it, once the one before has ended, and kept until the program has
# ended.
wineserver -w
wineserver -p
status=$(ulimit -f 1 && trap '' XFSZ && exe tandrel-check.exe --trace "$(windows_path "$work/limited.vcd")" --sim &&
    echo "$status")
wineserver -k
wineserver -w
pass "a trace that cannot be written: exit 74 after the whole report, and nothing left" \
    eval '[ "$status" -eq 74 ] && has "[ ok ] Bus speed" &&
        grep -q "^tandrel-check: cannot write the trace Z:.*limited.vcd: " "$work/err" &&
        [ -z "$(find "$work" -maxdepth 1 -name "limited.vcd*")" ]'

echo "wine: tandrel.exe --trace, driven with xdotool"
bench
open_window --trace "$(windows_path "$trace")"
click 240 120 1935 495   # FM
click 3480 840 1215 495  # Suchen
await_transactions 4 # the seek's status write
close_window
pass "FM and a seek, then closed: exit 0, and the trace reads as the bytes the chip decoded" \
    eval '[ "$tool_status" = 0 ] && reads_as_chip_log "$trace"'
sed 's/^/    /' "$work/decoded"

# The end of the Windows session ends the program without closing its
# window: the trace is written as the window answers WM_ENDSESSION.
bench
rm "$trace"
open_window --trace "$(windows_path "$trace")"
click 240 120 1935 495  # FM
await_transactions 2
wine wineboot --end-session
await_end
pass "FM, then the Windows session ends: the trace reads as the bytes the chip decoded" reads_as_chip_log "$trace"

bench
WINEDEBUG=+comm exe tandrel.exe --trace "$(windows_path "$work")"
pass "tandrel.exe, a FILE that is a folder: exit 64 before any port opens" \
    eval '[ "$status" -eq 64 ] && reached_no_port &&
        grep -q "^tandrel: cannot create the trace Z:.*: Is a directory" "$work/err"'
exe tandrel-sim.exe --trace
pass "tandrel-sim.exe, --trace without FILE: exit 64 and how to call it" \
    eval '[ "$status" -eq 64 ] && grep -q "^usage: tandrel-sim \[--trace FILE\]" "$work/err"'

# Started by another Windows program, as from Explorer, a window program has
# no standard streams and no console to borrow: what it has to say stands in
# a message box titled Tandrel, and it ends when that is closed.
"${with_shim[@]}" /usr/lib/wine/wine64 start /wait /unix "$windows_bin/tandrel.exe" --trace &
tool=$!
started+=($tool)
box=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tandrel$" | head -1) || true
sleep 1 # until Wine takes input for it
[ -z "$box" ] || xdotool key --window "$box" Return
await_end
pass "tandrel.exe without standard streams: the usage error in a message box, exit 64 once it is closed" \
    eval '[ -n "$box" ] && [ "$tool_status" = 64 ]'
