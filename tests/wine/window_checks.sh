# tandrel.exe under Xvfb, clicked with xdotool as a person would: FM power-up,
# a tune, a seek, a volume step and closing. Sourced by tests/wine/run.

echo "wine: tandrel.exe driven with xdotool"
# The Wine side logs the serial requests it makes, to see how the port is left.
bench
WINEDEBUG=+comm LD_PRELOAD=$shim /usr/lib/wine/wine64 "$windows_bin/tandrel.exe" 2>"$work/comm.log" &
tool=$!
started+=($tool)
window=$(timeout 60 xdotool search --sync --onlyvisible --name "Quorvel, 32 kHz" | head -1) || true
pass "tandrel.exe: the window shows" [ -n "$window" ]
sleep 1 # until Wine takes input for it

# click LEFT TOP WIDTH HEIGHT: the middle of a control placed in twips, as the
# layout table has it, at 96 dots per inch: 15 twips to a pixel.
click() {
    xdotool mousemove --window "$window" $((($1 + $3 / 2) / 15)) $((($2 + $4 / 2) / 15)) click 1
}
click 240 120 1935 495                      # FM
click 240 840 1215 495                      # the FM box: 8800 becomes 9000
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type 9000
click 1800 840 1095 495                     # /100 MHz
click 3480 840 1215 495                     # Suchen
xdotool mousemove --window "$window" $(((1440 + 120) / 15)) $(((1800 + 127) / 15)) click 1  # the volume bar's left arrow
# Clicks queue while the window is busy; closing waits until the log is still.
for _ in $(seq 100); do
    [ "$(grep -c 11W+ "$TANDREL_BENCH_LOG")" -ge 6 ] && break
    sleep 0.1
done
xdotool key --window "$window" alt+F4
timeout 30 tail --pid="$tool" -f /dev/null || true

sed 's/^[^ ]* //' "$TANDREL_BENCH_LOG" >"$work/wine.log"
"$linux_build/bin/tandrel-bench-operations" --sim fm-power-up fm-tune 9000 fm-seek volume 62 |
    grep '^S ' >"$work/linux.log"
sed 's/^/    /' "$work/wine.log"
pass "tandrel.exe: the chip decoded what the Linux tool sends for the same clicks" \
    cmp -s "$work/wine.log" "$work/linux.log"
pass "tandrel.exe: the window closed and the program ended" eval '! kill -0 "$tool" 2>/dev/null'
# The last requests: TXD off (the break off) as the window closes, then the
# driver's close, which lets go of SCL, SDA and the reset.
grep -o 'IOCTL_SERIAL_[A-Z_]*' "$work/comm.log" | tail -n 4 >"$work/last"
pass "tandrel.exe: the port left with the chip out of reset and the bus idle" \
    diff -q "$work/last" <(printf '%s\n' IOCTL_SERIAL_SET_BREAK_OFF IOCTL_SERIAL_CLR_RTS IOCTL_SERIAL_CLR_DTR \
        IOCTL_SERIAL_SET_BREAK_OFF)
