; The Windows installer: the four programs, the README with its docs pages
; and the licence for the user who runs it, without administrator rights, with
; Start-menu entries and an uninstaller. Built by scripts/package-windows:
;   makensis -DVERSION=0.1 -DSTAGE=folder-with-the-files -DOUTFILE=setup.exe installer.nsi
; A 64-bit installer for 64-bit programs.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

Name "Tandrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tandrel"
BrandingText "Tandrel ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tandrel"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\tandrel.exe"
    File "${STAGE}\tandrel-sim.exe"
    File "${STAGE}\tandrel-check.exe"
    ; A console tool for scripts and terminals, without a Start-menu entry.
    File "${STAGE}\tandrel-ctl.exe"
    File "${STAGE}\README.md"
    File "${STAGE}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\Tandrel"
    CreateShortcut "$SMPROGRAMS\Tandrel\Tandrel.lnk" "$INSTDIR\tandrel.exe"
    CreateShortcut "$SMPROGRAMS\Tandrel\Tandrel on the simulated bench.lnk" "$INSTDIR\tandrel-sim.exe"
    ; tandrel-check writes to a console: one that stays open after it.
    CreateShortcut "$SMPROGRAMS\Tandrel\Tandrel check.lnk" "$SYSDIR\cmd.exe" '/k "$INSTDIR\tandrel-check.exe"' \
        "$INSTDIR\tandrel-check.exe"
    CreateShortcut "$SMPROGRAMS\Tandrel\Uninstall Tandrel.lnk" "$INSTDIR\uninstall.exe"

    ; Listed in Windows' installed apps, for this user only.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tandrel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tandrel.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

    ; The pages the README links to, last: the shortcuts above start in the
    ; folder that SetOutPath last named.
    SetOutPath "$INSTDIR\docs"
    File "${STAGE}\docs\*.*"
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Tandrel\Tandrel.lnk"
    Delete "$SMPROGRAMS\Tandrel\Tandrel on the simulated bench.lnk"
    Delete "$SMPROGRAMS\Tandrel\Tandrel check.lnk"
    Delete "$SMPROGRAMS\Tandrel\Uninstall Tandrel.lnk"
    RMDir "$SMPROGRAMS\Tandrel"
    Delete "$INSTDIR\tandrel.exe"
    Delete "$INSTDIR\tandrel-sim.exe"
    Delete "$INSTDIR\tandrel-check.exe"
    Delete "$INSTDIR\tandrel-ctl.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\docs\*.*"
    RMDir "$INSTDIR\docs"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
