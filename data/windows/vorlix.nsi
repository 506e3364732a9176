; The Windows installer of Vorlix: the editor and the vault tool, the licence and the README, a
; Start menu shortcut that runs the editor on the vault in the user's profile folder, and an
; uninstaller listed among the installed programs. /S installs and uninstalls silently. The
; vault itself never lives in the program's folder, so uninstalling leaves it where it is.
;
;   makensis -DVERSION=0.3 -DPROGRAMS=<folder of vorlix.exe and vorlix-vault.exe>
;            -DSOURCE=<project folder> -DOUTFILE=<setup.exe> data/windows/vorlix.nsi

!ifndef VERSION | PROGRAMS | SOURCE | OUTFILE
!error "VERSION, PROGRAMS, SOURCE and OUTFILE must be defined"
!endif

; A 64-bit installer: a 32-bit one would install into the 32-bit program folder and registry view.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Vorlix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlix"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
Icon "${SOURCE}\data\windows\vorlix.ico"
UninstallIcon "${SOURCE}\data\windows\vorlix.ico"
LicenseData "${SOURCE}\data\copyright"
ShowInstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "The Vorlix developers"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 The Vorlix developers"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Vorlix"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${PROGRAMS}\vorlix.exe"
    File "${PROGRAMS}\vorlix-vault.exe"
    File "/oname=LICENSE.txt" "${SOURCE}\data\copyright"
    File "/oname=README.md" "${SOURCE}\README.md"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; A shortcut may start a program in any folder: --home makes the vault the one in the
    ; profile folder, whatever the shortcut's working folder.
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vorlix.exe" "--home" \
        "$INSTDIR\vorlix.exe" 0 SW_SHOWNORMAL "" "Edit your encrypted document"

    WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Vorlix developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vorlix.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\vorlix.exe"
    Delete "$INSTDIR\vorlix-vault.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
