# tandrel.exe under Xvfb, clicked with xdotool as a person would: FM power-up,
# a tune, a seek, a volume step and closing. Sourced by tests/wine/run inside
# its private mount namespace.

# open_window ARGS...: starts tandrel.exe with the Wine side's serial requests
# in $work/comm.log, to see how the port is left; its PID in $tool, its window
# in $window, empty if none showed.
open_window() {
    WINEDEBUG=+comm "${with_shim[@]}" /usr/lib/wine/wine64 "$windows_bin/tandrel.exe" "$@" 2>"$work/comm.log" &
    tool=$!
    started+=($tool)
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "Quorvel, 32 kHz" | head -1) || true
    sleep 1 # until Wine takes input for it
}

# click LEFT TOP WIDTH HEIGHT: the middle of a control placed in twips, as the
# layout table has it, at 96 dots per inch: 15 twips to a pixel.
click() {
    xdotool mousemove --window "$window" $((($1 + $3 / 2) / 15)) $((($2 + $4 / 2) / 15)) click 1
}

# await_transactions N: until the chip has decoded N addresses it
# acknowledged to writes; clicks queue while the window is busy.
await_transactions() {
    for _ in $(seq 100); do
        [ "$(grep -c 11W+ "$TANDREL_BENCH_LOG")" -ge "$1" ] && break
        sleep 0.1
    done
}

# close_window: Alt+F4; the program's exit status in $tool_status, "running"
# if it has not ended within 30 s.
close_window() {
    xdotool key --window "$window" alt+F4
    await_end
}

await_end() {
    timeout 30 tail --pid="$tool" -f /dev/null || true
    tool_status=running
    if ! kill -0 "$tool" 2>/dev/null; then
        tool_status=0
        wait "$tool" || tool_status=$?
    fi
}

echo "wine: tandrel.exe driven with xdotool"
bench
open_window
pass "tandrel.exe: the window shows" [ -n "$window" ]
click 240 120 1935 495                      # FM
click 240 840 1215 495                      # the FM box: 8800 becomes 9000
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type 9000
click 1800 840 1095 495                     # /100 MHz
click 3480 840 1215 495                     # Suchen
xdotool mousemove --window "$window" $(((1440 + 120) / 15)) $(((1800 + 127) / 15)) click 1  # the volume bar's left arrow
await_transactions 6
close_window

sed 's/^[^ ]* //' "$TANDREL_BENCH_LOG" >"$work/wine.log"
"$linux_build/bin/tandrel-bench-operations" --sim fm-power-up fm-tune 9000 fm-seek volume 62 |
    grep '^S ' >"$work/linux.log"
sed 's/^/    /' "$work/wine.log"
pass "tandrel.exe: the chip decoded what the Linux tool sends for the same clicks" \
    cmp -s "$work/wine.log" "$work/linux.log"
pass "tandrel.exe: the window closed and the program ended with status 0" [ "$tool_status" = 0 ]
# The last line requests: the chip let out of reset (the break off) as the
# window closes after the last stop condition (SDA released), and the
# driver's close adds none, the bus being idle.
grep -o 'IOCTL_SERIAL_\(SET\|CLR\)_\(DTR\|RTS\|BREAK_ON\|BREAK_OFF\)' "$work/comm.log" | tail -n 2 >"$work/last"
pass "tandrel.exe: the port left with the chip out of reset and the bus idle, TXD off the last line call" \
    diff -q "$work/last" <(printf '%s\n' IOCTL_SERIAL_CLR_DTR IOCTL_SERIAL_SET_BREAK_OFF)
