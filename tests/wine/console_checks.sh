# The console control handler: Ctrl+C given to the console tandrel-check.exe
# runs on, at the chip check's held reset and in the power-up's reset pulse,
# ends it in order: exit 130, the chip out of reset, then the port closed, the
# trace whole; so does Ctrl+C given to tandrel-ctl.exe waiting for a command
# on a pipe held open. Sourced by tests/wine/run, inside its private mount namespace,
# after the trace checks, whose helpers it uses.
#
# Under this Wine, a program started without a terminal has no console: the
# helper joins the program's own. Ctrl+Break given the same way did not reach
# the program, and a window program, which attaches to its parent's console,
# found none to attach to, so neither is tried here.

# released FILE: the last reset and port calls the test hook saw are TXD off,
# then the port's closing.
released() {
    [ "$(tr -d '\r' <"$1" | sed -n 's/^test lines: //p' | tail -n 2 | tr '\n' ' ')" = "TXD 0 CLOSECOM " ]
}

echo "wine: console events"
trace=$work/bus.vcd
for moment in txd-on-2:"the chip check's held reset" txd-on-3:"the power-up's reset pulse"; do
    bench
    TANDREL_TEST_PAUSE=${moment%%:*} exe tandrel-console-event.exe \
        "$(windows_path "$windows_bin/tandrel-check.exe")" --trace "$(windows_path "$trace")" COM2
    pass "tandrel-check.exe, Ctrl+C in ${moment#*:}: exit 130, TXD off then the port closed, the trace whole" \
        eval '[ "$status" -eq 130 ] && released "$work/err" &&
            grep -q "^tandrel-check: interrupted by Ctrl+C: " "$work/err" && reads_as_chip_log "$trace" &&
            [ -z "$(find "$work" -maxdepth 1 -name "bus.vcd.*")" ]'
done

# tandrel-ctl.exe waiting for its next command on a pipe whose writer holds it
# open, as a busy script's: Ctrl+C ends the read, and the run in order.
bench
TANDREL_TEST_PAUSE=none exe tandrel-console-event.exe --input-held fm \
    "$(windows_path "$windows_bin/tandrel-ctl.exe")" --trace "$(windows_path "$trace")" COM2
pass "tandrel-ctl.exe waiting for a command on a pipe held open, Ctrl+C: exit 130, TXD off then the port closed, the trace whole" \
    eval '[ "$status" -eq 130 ] && released "$work/err" &&
        grep -q "^tandrel-ctl: interrupted by Ctrl+C: " "$work/err" && reads_as_chip_log "$trace" &&
        [ -z "$(find "$work" -maxdepth 1 -name "bus.vcd.*")" ]'
