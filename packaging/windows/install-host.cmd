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
set "ORIGINS="
set "EXTENSIONS="

set "ACTION=%~1"
shift
:parse
if "%~1"=="" goto parsed
if "%~1"=="--machine" (
  set "ROOT=HKLM"
  shift
  goto parse
)
if "%~1"=="--chrome-extension-id" goto parse_chrome
if "%~1"=="--firefox-extension-id" goto parse_firefox
call :fail "unknown option: %~1"
exit /b 2

:parse_chrome
set "ID=%~2"
call :check_id chrome || exit /b 2
if defined ORIGINS set "ORIGINS=%ORIGINS%, "
set "ORIGINS=%ORIGINS%"chrome-extension://%ID%/""
shift
shift
goto parse

:parse_firefox
set "ID=%~2"
call :check_id firefox || exit /b 2
if defined EXTENSIONS set "EXTENSIONS=%EXTENSIONS%, "
set "EXTENSIONS=%EXTENSIONS%"%ID%""
shift
shift
goto parse

:parsed
if "%ROOT%"=="HKLM" call :check_machine_folder || exit /b 2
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
  call :write_manifest chromium-host.json.in CHROMIUM_MANIFEST @ALLOWED_ORIGINS@ ORIGINS || exit /b 1
  call :register "Google\Chrome" "Google;Google\Chrome" CHROMIUM_MANIFEST || exit /b 1
  call :register "Chromium" "Chromium" CHROMIUM_MANIFEST || exit /b 1
  call :register "Microsoft\Edge" "Microsoft;Microsoft\Edge" CHROMIUM_MANIFEST || exit /b 1
)
if defined EXTENSIONS (
  call :write_manifest firefox-host.json.in FIREFOX_MANIFEST @ALLOWED_EXTENSIONS@ EXTENSIONS || exit /b 1
  call :register "Mozilla" "Mozilla" FIREFOX_MANIFEST || exit /b 1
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
rem check_id chrome|firefox: ID must be a Chromium id (32 letters a to p) or a Firefox
rem id (letters, digits and . _ @ { } + -); it is pasted into JSON text.
:check_id
setlocal EnableDelayedExpansion
set "REST=!ID!"
if not defined REST goto check_id_bad
if "%1"=="chrome" (
  if "!REST:~31,1!"=="" goto check_id_bad
  if not "!REST:~32!"=="" goto check_id_bad
)
:check_id_next
if not defined REST (
  endlocal
  exit /b 0
)
set "C=!REST:~0,1!"
set "REST=!REST:~1!"
set "FOUND="
if "%1"=="chrome" (
  for %%A in (a b c d e f g h i j k l m n o p) do if "!C!"=="%%A" set "FOUND=1"
) else (
  for %%A in (a b c d e f g h i j k l m n o p q r s t u v w x y z
              A B C D E F G H I J K L M N O P Q R S T U V W X Y Z
              0 1 2 3 4 5 6 7 8 9 . _ @ { } + -) do if "!C!"=="%%A" set "FOUND=1"
)
if defined FOUND goto check_id_next
:check_id_bad
endlocal
call :fail "not a %1 extension id: %ID%"
exit /b 1

rem check_machine_folder: this folder must lie under a Program Files folder.
:check_machine_folder
setlocal EnableDelayedExpansion
for %%B in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do (
  if not "%%~B"=="" (
    set "BASE=%%~B\"
    set "REST=!HERE:*%%~B\=!"
    if /i "!BASE!!REST!"=="!HERE!" (
      endlocal
      exit /b 0
    )
  )
)
endlocal
call :fail "--machine needs quelvar-desktop.exe under Program Files, where ordinary users cannot change it"
exit /b 1

rem write_manifest template target-variable placeholder list-variable: fills the
rem template and replaces the manifest through a temporary file, so no browser reads
rem half of one. Paths travel in variables: CALL would mangle their % and ^.
:write_manifest
setlocal EnableDelayedExpansion
set "LIST=!%~4!"
set "TEMPLATE=!HERE!%~1"
set "TARGET=!%~2!"
set "TEMP_TARGET=!TARGET!.tmp"
if not exist "!TEMPLATE!" (
  endlocal
  call :fail "template %~1 is missing"
  exit /b 1
)
(for /f "usebackq delims=" %%L in ("!TEMPLATE!") do (
  set "LINE=%%L"
  set "LINE=!LINE:@HOST_PATH@=quelvar-desktop.exe!"
  for /f "delims=" %%V in ("!LIST!") do set "LINE=!LINE:%~3=%%V!"
  echo(!LINE!
)) >"!TEMP_TARGET!" || (
  endlocal
  call :fail "cannot write the manifest for %~1"
  exit /b 1
)
move /y "!TEMP_TARGET!" "!TARGET!" >nul || (
  endlocal
  call :fail "cannot write the manifest for %~1"
  exit /b 1
)
echo installed "!TARGET!"
endlocal
exit /b 0

rem register browser-key parents manifest-variable: points ROOT\Software\<browser-key>\
rem NativeMessagingHosts\HOST_NAME at the manifest, remembering which parents (among
rem the ;-separated list, outermost first, plus NativeMessagingHosts) it created.
:register
setlocal EnableDelayedExpansion
set "KEY=%ROOT%\Software\%~1\NativeMessagingHosts\%HOST_NAME%"
set "MANIFEST=!%~3!"
set "CREATED="
reg query "!KEY!" /reg:64 >nul 2>&1
if errorlevel 1 (
  for %%P in (%~2 "%~1\NativeMessagingHosts") do (
    reg query "%ROOT%\Software\%%~P" /reg:64 >nul 2>&1
    if errorlevel 1 set "CREATED=!CREATED!;%%~P"
  )
  if defined CREATED set "CREATED=!CREATED:~1!"
) else (
  call :created_keys "!KEY!"
)
reg add "!KEY!" /ve /t REG_SZ /d "!MANIFEST!" /f /reg:64 >nul || (
  endlocal
  call :fail "cannot write !KEY!"
  exit /b 1
)
reg add "!KEY!" /v QuelvarCreatedKeys /t REG_SZ /d "!CREATED!" /f /reg:64 >nul || (
  endlocal
  call :fail "cannot write !KEY!"
  exit /b 1
)
echo registered !KEY!
endlocal
exit /b 0

rem created_keys key: sets CREATED to the key's QuelvarCreatedKeys value.
:created_keys
set "CREATED="
for /f "tokens=2,*" %%A in ('reg query "%~1" /v QuelvarCreatedKeys /reg:64 2^>nul ^| find "QuelvarCreatedKeys"') do set "CREATED=%%B"
exit /b 0

rem unregister browser-key: deletes the host key, then the parents it created if empty,
rem innermost first.
:unregister
setlocal EnableDelayedExpansion
set "KEY=%ROOT%\Software\%~1\NativeMessagingHosts\%HOST_NAME%"
reg query "!KEY!" /reg:64 >nul 2>&1
if errorlevel 1 (
  endlocal
  exit /b 0
)
call :created_keys "!KEY!"
reg delete "!KEY!" /f /reg:64 >nul || (
  endlocal
  call :fail "cannot delete !KEY!"
  exit /b 1
)
echo removed !KEY!
set "REVERSED="
for %%P in (!CREATED!) do set "REVERSED=%%P;!REVERSED!"
for %%P in (!REVERSED!) do (
  set "LINES=0"
  for /f "delims=" %%L in ('reg query "%ROOT%\Software\%%P" /reg:64 2^>nul') do set /a "LINES+=1"
  if !LINES! equ 1 reg delete "%ROOT%\Software\%%P" /f /reg:64 >nul
)
endlocal
exit /b 0

:fail
>&2 echo install-host.cmd: %~1
exit /b 1
