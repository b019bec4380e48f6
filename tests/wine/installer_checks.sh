# The installer, silently, for the user who runs it: the programs and the
# Start-menu entries in place, and a silent uninstall that leaves nothing
# behind. Sourced by tests/wine/run inside its private mount namespace.

echo "wine: the installer"
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
installed=$user_dir/AppData/Local/Programs/Tandrel
menu=$user_dir/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Tandrel
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel'

timeout 120 "${with_shim[@]}" /usr/lib/wine/wine64 "$installer" /S
wineserver -w
all_installed() {
    for file in tandrel.exe tandrel-sim.exe tandrel-check.exe tandrel-ctl.exe README.md docs/windows.md \
        docs/window.png LICENSE.txt uninstall.exe; do
        [ -f "$installed/$file" ] || return 1
    done
}
pass "installer /S: the four programs, README, its docs pages and licence in the user's Programs folder" \
    all_installed
pass "installer /S: Start-menu entries for the window, the simulated bench and the check" \
    eval '[ -f "$menu/Tandrel.lnk" ] && [ -f "$menu/Tandrel on the simulated bench.lnk" ] && [ -f "$menu/Tandrel check.lnk" ]'
pass "installer /S: listed among the user's installed programs" \
    eval 'wine reg query "$uninstall_key" /v DisplayVersion >/dev/null 2>&1'
windows_bin=$installed exe tandrel-check.exe --sim
pass "the installed tandrel-check.exe runs: --sim passes" [ "$status" -eq 0 ]

# The uninstaller copies itself away and runs from there; the wineserver
# waits for it.
timeout 120 "${with_shim[@]}" /usr/lib/wine/wine64 "$installed/uninstall.exe" /S
wineserver -w
pass "uninstall /S: the folder, the Start-menu entries and the registry entry gone" \
    eval '[ ! -e "$installed" ] && [ ! -e "$menu" ] && ! wine reg query "$uninstall_key" >/dev/null 2>&1'
