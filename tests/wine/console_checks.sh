# Console events: Ctrl+C and Ctrl+Break given to the console that
# tandrel-check.exe runs on, at a check's held reset and in a power-up's reset
# pulse, and to the console that tandrel.exe, a window program, attached to,
# with its window up: each ends in order, the chip out of reset, the port
# closed, the trace whole. The window program writes the test hook's lines to
# that console, not to a file, so its last line calls are not read here. Sourced by tests/wine/run, inside its private mount
# namespace, after the trace checks, whose helpers it uses.

# released: the last reset and port calls the test hook saw are TXD off, then
# the port's closing.
released() {
    [ "$(tr -d '\r' <"$1" | sed -n 's/^test lines: //p' | tail -n 2 | tr '\n' ' ')" = "TXD 0 CLOSECOM " ]
}

echo "wine: console events"
trace=$work/bus.vcd
for event in ctrl-c ctrl-break; do
    said=$([ "$event" = ctrl-c ] && echo Ctrl+C || echo Ctrl+Break)
    for moment in txd-on-2:"the chip check's held reset" txd-on-3:"the power-up's reset pulse"; do
        bench
        TANDREL_TEST_PAUSE=${moment%%:*} exe tandrel-console-event.exe "$event" \
            "$(windows_path "$windows_bin/tandrel-check.exe")" --trace "$(windows_path "$trace")" COM2
        pass "tandrel-check.exe, $said in ${moment#*:}: exit 130, TXD off then the port closed, the trace whole" \
            eval '[ "$status" -eq 130 ] && released "$work/err" &&
                grep -q "^tandrel-check: interrupted by $said: " "$work/err" && reads_as_chip_log "$trace" &&
                [ -z "$(find "$work" -maxdepth 1 -name "bus.vcd.*")" ]'
    done
    bench
    exe tandrel-console-event.exe "$event" "$(windows_path "$windows_bin/tandrel.exe")" \
        --trace "$(windows_path "$trace")"
    pass "tandrel.exe, $said with the window up: exit 0, the trace whole and as the chip saw it" \
        eval '[ "$status" -eq 0 ] && reads_as_chip_log "$trace" && [ -z "$(find "$work" -maxdepth 1 -name "bus.vcd.*")" ]'
done
