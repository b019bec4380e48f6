# The native window at 150 % and 200 % (Wine's LogPixels, 144 and 192 dpi):
# test_tool_window.exe checks the client area, every control's place and font
# at that DPI, and probes its picture of the window, whose size is checked
# here. Sourced by tests/wine/checks.sh; the prefix is left at 96 dpi, where
# the other window checks click.

# within_a_pixel A B
within_a_pixel() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }

echo "wine: the native window scaled"
for scale in 144:497:429 192:662:572; do
    IFS=: read -r dpi width height <<<"$scale"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    exe test_tool_window.exe "$dpi" "Z:$work/window-$dpi.bmp"
    sed 's/^/    /' "$work/out"
    pass "test_tool_window.exe $dpi: every check passed" [ "$status" -eq 0 ]
    read -r shown_width shown_height < <(identify -format '%w %h\n' "$work/window-$dpi.bmp" 2>/dev/null || echo 0 0)
    pass "the picture at $dpi dpi is the client area, $width x $height within a pixel ($shown_width x $shown_height)" \
        eval 'within_a_pixel "$shown_width" "$width" && within_a_pixel "$shown_height" "$height"'
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
