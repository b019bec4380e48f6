# An adapter pulled while a Windows program drives it: the line driver lets
# the vanished port go, tandrel-check.exe gives the port's failure (exit 2),
# never the chip's, and its trace ends where the port went. Sourced last by
# tests/wine/run, inside its private mount namespace, after the trace checks,
# whose helpers it uses: each pull (SIGUSR1 to the ptys' keeper) takes away
# COM4, then COM3, for the rest of the run.

# pulled_mid_run CONDITION NAME ARGS...: runs a Windows program as exe does,
# pulls the adapter once CONDITION holds (24 s at most), and waits for the
# program's end.
pulled_mid_run() {
    local condition=$1
    shift
    (
        exe "$@"
        echo "$status" >"$work/status"
    ) &
    local program=$!
    for _ in $(seq 1200); do
        eval "$condition" && break
        sleep 0.02
    done
    kill -USR1 "$ptys"
    wait "$program"
    status=$(cat "$work/status")
    # The pulled port's device is gone: the next bench names only those still
    # there, as the shim refuses a bench with a missing device.
    unset 'ports[-1]'
}

# cut_where_the_port_went TRACE: sigrok reads in the trace the transactions
# the chip decoded and at most the one the pull cut short: nothing the tool
# went on sending to the vanished port is drawn.
cut_where_the_port_went() {
    python3 "$here/sigrok_transactions.py" "$1" >"$work/decoded" || return 1
    sed 's/^[^ ]* //' "$TANDREL_BENCH_LOG" >"$work/reached"
    local reached
    reached=$(wc -l <"$work/reached")
    [ "$reached" -ge 1 ] && [ "$(wc -l <"$work/decoded")" -le $((reached + 1)) ] &&
        head -n "$((reached - 1))" "$work/reached" | cmp -s - <(head -n "$((reached - 1))" "$work/decoded")
}

echo "wine: an adapter pulled under the line driver"
bench
pulled_mid_run 'grep -q "pull the adapter" "$work/out"' test_win32_port_lines.exe --pulled
sed 's/^/    /' "$work/out"
pass "test_win32_port_lines.exe --pulled: the driver lets the vanished COM4 go" [ "$status" -eq 0 ]

echo "wine: an adapter pulled during tandrel-check.exe's bus checks"
bench
# After the acknowledged probe, during the Identity check: the tool going on
# without the port would draw the power-up and the revision query after it.
pulled_mid_run '[ "$(grep -c . "$TANDREL_BENCH_LOG")" -ge 2 ]' tandrel-check.exe --trace "$(windows_path "$trace")" COM3
sed 's/^/    /' "$work/out"
pass "COM3 pulled after the chip's acknowledge: exit 2, the port's failure, no chip blamed" \
    eval '[ "$status" -eq 2 ] && has "[FAIL] Port: the port vanished during the" && ! grep -v "^\[FAIL\] Port" "$work/out" | grep -q "^\[FAIL\]"'
pass "COM3 pulled: the trace ends where the port went" cut_where_the_port_went "$trace"
sed 's/^/    decoded: /' "$work/decoded"
sed 's/^/    reached: /' "$work/reached"
