# The line requests each close case of test_win32_port_lines.exe made, read
# from Wine's log of serial requests between the case's marks, against those
# it names. Sourced by tests/wine/checks.sh after the program ran.

# line_requests: the requests that move DTR, RTS or the break, one a line, in
# the order made; any other request (reading the state, setting the rate) is
# no line call.
line_requests() {
    { grep -o 'IOCTL_SERIAL_\(SET\|CLR\)_\(DTR\|RTS\|BREAK_ON\|BREAK_OFF\)' || true; } | sed 's/^IOCTL_SERIAL_//'
}

cases=0
while IFS= read -r mark; do
    name=${mark#close case: }
    expected=${name##*: }
    name=${name%: *}
    seen=$(sed -n "\\|^close case: $name: |,/^close case ends/p" "$work/err" | line_requests | paste -sd ' ')
    echo "    $name: ${seen:-no line request}"
    pass "closing, $name: ${expected:-no line request}" [ "$seen" = "$expected" ]
    cases=$((cases + 1))
done < <(tr -d '\r' <"$work/err" | grep '^close case: ')
pass "closing: every close case was marked in Wine's log" [ "$cases" -ge 8 ]
