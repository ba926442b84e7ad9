@echo off
rem Registers quelvar-desktop.exe, the program in this script's folder, with the
rem browsers, or removes it again.
rem
rem   install-host.cmd install [--machine] [--chrome-extension-id ID]... [--firefox-extension-id ID]...
rem   install-host.cmd uninstall [--machine]
rem
rem install writes the host manifests beside quelvar-desktop.exe, from the templates
rem in this folder, with a "path" relative to the manifest:
rem   com.quelvar.desktop.chromium.json  Chrome, Chromium and Edge (--chrome-extension-id)
rem   com.quelvar.desktop.firefox.json   Firefox (--firefox-extension-id)
rem and points each browser's key at its manifest, in the 64-bit registry view:
rem   HKCU\Software\Google\Chrome\NativeMessagingHosts\com.quelvar.desktop
rem   HKCU\Software\Chromium\NativeMessagingHosts\com.quelvar.desktop
rem   HKCU\Software\Microsoft\Edge\NativeMessagingHosts\com.quelvar.desktop
rem   HKCU\Software\Mozilla\NativeMessagingHosts\com.quelvar.desktop
rem --machine writes the same keys under HKLM, for every user of the machine. It is
rem refused unless this folder lies under Program Files, where ordinary users cannot
rem write: otherwise one user could replace the program every user's browser starts.
rem
rem Each key also keeps, in its value "QuelvarCreatedKeys", the parent keys that install
rem had to create. uninstall deletes the keys and manifests install wrote, and those
rem parent keys when they are left empty; nothing else. Installing twice leaves the
rem same state as installing once.
setlocal EnableExtensions DisableDelayedExpansion

set "HOST_NAME=com.quelvar.desktop"
set "HERE=%~dp0"
set "EXE=%HERE%quelvar-desktop.exe"
set "CHROMIUM_MANIFEST=%HERE%%HOST_NAME%.chromium.json"
set "FIREFOX_MANIFEST=%HERE%%HOST_NAME%.firefox.json"
set "ROOT=HKCU"
set "ROOT_LONG=HKEY_CURRENT_USER"
set "ORIGINS="
set "EXTENSIONS="

set "ACTION=%~1"
shift
:parse
if "%~1"=="" goto parsed
if "%~1"=="--machine" (
  set "ROOT=HKLM"
  set "ROOT_LONG=HKEY_LOCAL_MACHINE"
  shift
  goto parse
)
if "%~1"=="--chrome-extension-id" goto parse_chrome
if "%~1"=="--firefox-extension-id" goto parse_firefox
call :fail "unknown option: %~1"
exit /b 2

:parse_chrome
set "ID=%~2"
call :check_id chrome
if errorlevel 1 exit /b 2
if defined ORIGINS set "ORIGINS=%ORIGINS%, "
set "ORIGINS=%ORIGINS%"chrome-extension://%ID%/""
shift
shift
goto parse

:parse_firefox
set "ID=%~2"
call :check_id firefox
if errorlevel 1 exit /b 2
if defined EXTENSIONS set "EXTENSIONS=%EXTENSIONS%, "
set "EXTENSIONS=%EXTENSIONS%"%ID%""
shift
shift
goto parse

:parsed
if not "%ROOT%"=="HKLM" goto scope_checked
call :check_machine_folder
if errorlevel 1 exit /b 2
:scope_checked
if /i "%ACTION%"=="install" goto install
if /i "%ACTION%"=="uninstall" goto uninstall
call :fail "usage: install-host.cmd install [--machine] [--chrome-extension-id ID]... [--firefox-extension-id ID]... | uninstall [--machine]"
exit /b 2

:install
if not defined ORIGINS if not defined EXTENSIONS (
  call :fail "name at least one extension (--chrome-extension-id or --firefox-extension-id)"
  exit /b 2
)
if not exist "%EXE%" (
  call :fail "quelvar-desktop.exe is not in this script's folder"
  exit /b 2
)
if defined ORIGINS (
  call :write_manifest chromium-host.json.in CHROMIUM_MANIFEST @ALLOWED_ORIGINS@ ORIGINS
  if errorlevel 1 exit /b 1
  call :register "Google\Chrome" "Google;Google\Chrome" CHROMIUM_MANIFEST
  if errorlevel 1 exit /b 1
  call :register "Chromium" "Chromium" CHROMIUM_MANIFEST
  if errorlevel 1 exit /b 1
  call :register "Microsoft\Edge" "Microsoft;Microsoft\Edge" CHROMIUM_MANIFEST
  if errorlevel 1 exit /b 1
)
if defined EXTENSIONS (
  call :write_manifest firefox-host.json.in FIREFOX_MANIFEST @ALLOWED_EXTENSIONS@ EXTENSIONS
  if errorlevel 1 exit /b 1
  call :register "Mozilla" "Mozilla" FIREFOX_MANIFEST
  if errorlevel 1 exit /b 1
)
exit /b 0

:uninstall
if defined ORIGINS goto uninstall_options
if defined EXTENSIONS goto uninstall_options
call :unregister "Google\Chrome"
call :unregister "Chromium"
call :unregister "Microsoft\Edge"
call :unregister "Mozilla"
for %%M in ("%CHROMIUM_MANIFEST%" "%FIREFOX_MANIFEST%") do (
  if exist "%%~M" (
    del /f /q "%%~M"
    echo removed "%%~M"
  )
)
exit /b 0
:uninstall_options
call :fail "uninstall takes no extension ids"
exit /b 2

rem ---------------------------------------------------------------------------------
rem The subroutines keep to plain %-expansion and simple FOR loops, which Windows' cmd
rem and wine's cmd read alike. Paths travel in variables, never as CALL arguments:
rem CALL would expand their % and double their ^ once more.

rem check_id chrome|firefox: ID must be a Chromium id (32 letters a to p) or a Firefox
rem id (letters, digits and . _ @ { } + -); it is pasted into JSON text. Splitting
rem "#" + ID at the allowed characters must leave "#" alone.
:check_id
set "FIRST="
set "OTHER="
if not defined ID goto check_id_bad
rem A quote would end the strings below early; compared after expansion, it cannot.
set "NO_QUOTES=%ID:"=%"
setlocal EnableDelayedExpansion
if not "!NO_QUOTES!"=="!ID!" (
  endlocal
  goto check_id_bad
)
endlocal
if "%1"=="chrome" goto check_id_chrome
for /f "tokens=1* delims=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._@{}+-" %%X in ("#%ID%") do (
  set "FIRST=%%X"
  set "OTHER=%%Y"
)
goto check_id_split
:check_id_chrome
for /f "tokens=1* delims=abcdefghijklmnop" %%X in ("#%ID%") do (
  set "FIRST=%%X"
  set "OTHER=%%Y"
)
:check_id_split
if not "%FIRST%"=="#" goto check_id_bad
if defined OTHER goto check_id_bad
if not "%1"=="chrome" exit /b 0
rem Only the allowed letters are left, so the length can be checked safely.
if "%ID:~31,1%"=="" goto check_id_bad
if not "%ID:~32%"=="" goto check_id_bad
exit /b 0
:check_id_bad
call :fail "not a %1 extension id"
exit /b 1

rem check_machine_folder: this folder, or a folder above it, must be a Program Files
rem folder.
:check_machine_folder
set "DIR=%HERE%."
for %%I in ("%DIR%") do set "DIR=%%~fI"
:check_machine_folder_up
if /i "%DIR%"=="%ProgramW6432%" exit /b 0
if /i "%DIR%"=="%ProgramFiles%" exit /b 0
if /i "%DIR%"=="%ProgramFiles(x86)%" exit /b 0
set "PARENT=%DIR%"
for %%I in ("%DIR%\..") do set "PARENT=%%~fI"
if /i "%PARENT%"=="%DIR%" goto check_machine_folder_refused
set "DIR=%PARENT%"
goto check_machine_folder_up
:check_machine_folder_refused
call :fail "--machine needs quelvar-desktop.exe under Program Files, where ordinary users cannot change it"
exit /b 1

rem write_manifest template target-variable placeholder list-variable: fills the
rem template and replaces the manifest through a temporary file, so no browser reads
rem half of one.
:write_manifest
set "TEMPLATE=%HERE%%~1"
call set "TARGET=%%%~2%%"
call set "LIST=%%%~4%%"
set "PLACEHOLDER=%~3"
if not exist "%TEMPLATE%" (
  call :fail "template %~1 is missing"
  exit /b 1
)
if exist "%TARGET%.tmp" del /f /q "%TARGET%.tmp"
for /f "usebackq delims=" %%L in ("%TEMPLATE%") do (
  set "LINE=%%L"
  call :manifest_line
)
if exist "%TARGET%.tmp" move /y "%TARGET%.tmp" "%TARGET%" >nul
if exist "%TARGET%.tmp" goto write_manifest_failed
if not exist "%TARGET%" goto write_manifest_failed
echo installed "%TARGET%"
exit /b 0
:write_manifest_failed
call :fail "cannot write the manifest for %~1"
exit /b 1
:manifest_line
set "LINE=%LINE:@HOST_PATH@=quelvar-desktop.exe%"
call set "LINE=%%LINE:%PLACEHOLDER%=%LIST%%%"
>>"%TARGET%.tmp" echo %LINE%
exit /b 0

rem register browser-key parents manifest-variable: points ROOT\Software\<browser-key>\
rem NativeMessagingHosts\HOST_NAME at the manifest, and remembers which of the parents
rem (the ;-separated list, outermost first, then NativeMessagingHosts) it created. A
rem second install keeps what the first one remembered.
:register
set "KEY=%ROOT%\Software\%~1\NativeMessagingHosts\%HOST_NAME%"
call set "MANIFEST=%%%~3%%"
set "CREATED="
reg query "%KEY%" /reg:64 >nul 2>&1
if not errorlevel 1 (
  call :created_keys
  goto register_write
)
for %%P in (%~2 "%~1\NativeMessagingHosts") do (
  set "PARENT=%%~P"
  call :note_if_missing
)
:register_write
reg add "%KEY%" /ve /t REG_SZ /d "%MANIFEST%" /f /reg:64 >nul
if errorlevel 1 (
  call :fail "cannot write %KEY%"
  exit /b 1
)
reg add "%KEY%" /v QuelvarCreatedKeys /t REG_SZ /d "%CREATED%" /f /reg:64 >nul
if errorlevel 1 (
  call :fail "cannot write %KEY%"
  exit /b 1
)
echo registered %KEY%
exit /b 0
:note_if_missing
reg query "%ROOT%\Software\%PARENT%" /reg:64 >nul 2>&1
if not errorlevel 1 exit /b 0
if defined CREATED (set "CREATED=%CREATED%;%PARENT%") else set "CREATED=%PARENT%"
exit /b 0

rem created_keys: CREATED = the QuelvarCreatedKeys value of KEY.
:created_keys
set "CREATED="
for /f "tokens=2,*" %%A in ('reg query "%KEY%" /v QuelvarCreatedKeys /reg:64 2^>nul ^| find "QuelvarCreatedKeys"') do set "CREATED=%%B"
exit /b 0

rem unregister browser-key: deletes the host key, then the parents it created,
rem innermost first, each only when nothing else is left in it.
:unregister
set "KEY=%ROOT%\Software\%~1\NativeMessagingHosts\%HOST_NAME%"
reg query "%KEY%" /reg:64 >nul 2>&1
if errorlevel 1 exit /b 0
call :created_keys
reg delete "%KEY%" /f /reg:64 >nul
if errorlevel 1 (
  call :fail "cannot delete %KEY%"
  exit /b 1
)
echo removed %KEY%
set "REVERSED="
for %%P in (%CREATED%) do (
  set "PARENT=%%P"
  call :prepend_parent
)
for %%P in (%REVERSED%) do (
  set "PARENT=%%P"
  call :delete_if_empty
)
exit /b 0
:prepend_parent
if defined REVERSED (set "REVERSED=%PARENT%;%REVERSED%") else set "REVERSED=%PARENT%"
exit /b 0
:delete_if_empty
rem Anything listed besides the key's own name (a value or a subkey) keeps it.
set "PARENT_KEY=%ROOT%\Software\%PARENT%"
set "PARENT_LONG=%ROOT_LONG%\Software\%PARENT%"
set "CONTENT="
for /f "delims=" %%L in ('reg query "%PARENT_KEY%" /reg:64 2^>nul') do (
  if /i not "%%L"=="%PARENT_LONG%" set "CONTENT=1"
)
if not defined CONTENT reg delete "%PARENT_KEY%" /f /reg:64 >nul
exit /b 0

:fail
>&2 echo install-host.cmd: %~1
exit /b 1
