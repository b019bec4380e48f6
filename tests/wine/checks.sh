# The checks of tests/wine/run, sourced by it inside the namespace.

echo "wine: the line driver's own tests"
bench
exe test_win32_port_lines.exe
cat "$work/out"
pass "test_win32_port_lines.exe: every check passed" [ "$status" -eq 0 ]
