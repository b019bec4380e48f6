# The checks of tests/wine/run, sourced by it inside the namespace.

echo "wine: the line driver's own tests"
bench
WINEDEBUG=+comm exe test_win32_port_lines.exe
sed 's/^/    /' "$work/out"
pass "test_win32_port_lines.exe: every check passed" [ "$status" -eq 0 ]
source "$here/close_checks.sh"

echo "wine: the native window's keyboard on the port buttons"
exe test_tool_window.exe
sed 's/^/    /' "$work/out"
pass "test_tool_window.exe: every check passed" [ "$status" -eq 0 ]
source "$here/scaling_checks.sh"

echo "wine: the COM table from crafted registry values"
exe test_com_ports.exe
sed 's/^/    /' "$work/out"
pass "test_com_ports.exe: every check passed" [ "$status" -eq 0 ]

echo "wine: tandrel-check.exe"
bench
exe tandrel-check.exe
sed 's/^/    /' "$work/out"
pass "without a port: COM1 to COM4 listed, COM7 beyond the window's ports" \
    eval 'has "COM2   offered" && has "COM4   offered" && has "COM7 is beyond COM4"'
exe tandrel-check.exe COM2
sed 's/^/    /' "$work/out"
pass "COM2 on a sound bench: exit 0 and the chip's revision" \
    eval '[ "$status" -eq 0 ] && has "[ ok ] Identity: SI4735, firmware 6.0, component 6.0, chip revision D"'
bench /dev/ttyS1=sda-held-low
exe tandrel-check.exe COM2
pass "COM2 with SDA held low: exit 1 and the interface loop's failure" \
    eval '[ "$status" -eq 1 ] && has "[FAIL] Interface loop: CTS stays on with DTR off"'
bench
exe tandrel-check.exe COM20
pass "COM20, which does not exist: exit 2, does not exist" \
    eval '[ "$status" -eq 2 ] && has "[FAIL] Port: COM20 does not exist"'
exe tandrel-check.exe COM7
pass "COM7, /dev/null behind it: exit 2, no comm device" \
    eval '[ "$status" -eq 2 ] && has "[FAIL] Port: COM7 opened, but is no comm device"'
exe tandrel-check.exe com2
pass "com2 is COM2, as Windows' names are case-insensitive: exit 0" eval '[ "$status" -eq 0 ] && has "COM2"'
exe tandrel-check.exe COM2X
pass "a malformed port name: exit 64" [ "$status" -eq 64 ]

echo "wine: port_step_benchmark.exe on COM2"
bench
exe port_step_benchmark.exe COM2
sed 's/^/    /' "$work/out"
pass "the benchmark's bus steps: none under 20 us" [ "$status" -eq 0 ]

source "$here/ctl_checks.sh"
source "$here/window_checks.sh"
source "$here/trace_checks.sh"
source "$here/console_checks.sh"

if [ -n "$installer" ]; then
    source "$here/installer_checks.sh"
fi
# Last: it pulls the adapters behind COM4 and COM3 for good.
source "$here/pulled_checks.sh"
