# The README's commands. `make demo` sets up, builds and runs the walk-through against
# the reference service; `make test` sets up, builds and runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: setup build build-asan test unit-test asan-test e2e-test fuzz-smoke fuzz bench demo package install-package windows windows-test windows-e2e-test package-windows package-windows-test clean

setup:
	bash scripts/bootstrap.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVAR_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELVAR_SANITIZE=ON -DQUELVAR_BENCH=OFF -DQUELVAR_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# End-to-end tests run inside a network namespace with only loopback up, so nothing
# they start (service, client, browser) can reach past 127.0.0.1.
e2e-test: build
	QUELVAR_BIN=$(CURDIR)/$(BUILD)/quelvar-cli/quelvar \
	QUELVAR_DESKTOP_BIN=$(CURDIR)/$(BUILD)/quelvar-desktop/quelvar-desktop \
	unshare -n sh -c 'ip link set lo up && node --test --test-concurrency=2 e2e/'

# Every fuzz target briefly (about 15 s each), from its committed seeds: a seed that
# crashes again fails the run. `make fuzz` is the long campaign (10 minutes each).
fuzz-smoke: setup
	FUZZ_BUILD=$(FUZZ_BUILD) bash fuzz/run.sh 15

fuzz: setup
	FUZZ_BUILD=$(FUZZ_BUILD) bash fuzz/run.sh 600

# Windows x86-64: quelvar.exe and quelvar-desktop.exe, cross-built with mingw-w64
# against libraries built once per machine from Debian's sources
# (scripts/windows-deps.sh); the tests run under wine, in a prefix inside the build
# folder. A cache configured against other libraries (another key) is configured anew:
# it would keep finding the old ones.
windows: setup
	deps="$$(bash scripts/windows-deps.sh --prefix)" && \
	{ grep -qxF "QUELVAR_WINDOWS_DEPS:UNINITIALIZED=$$deps" $(WINDOWS_BUILD)/CMakeCache.txt 2>/dev/null || \
	  rm -f $(WINDOWS_BUILD)/CMakeCache.txt; } && \
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DQUELVAR_WINDOWS_DEPS="$$deps" \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVAR_CLI=ON -DQUELVAR_BENCH=OFF -DQUELVAR_WERROR=$(WERROR)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Each test is a wine process of its own; wine now and then fails to start one (no
# output, a hundredth of a second), so a failed test is tried once more.
windows-test: windows
	bash scripts/wine-session.sh $(WINDOWS_BUILD)/wine-prefix \
	  ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2

# The Windows archive, quelvar-<version>-windows-x86_64.zip in the Windows build folder:
# both programs, the host's registration script and manifest templates, a README and
# the licenses of the libraries built in.
package-windows: windows
	cd $(WINDOWS_BUILD) && cpack -G ZIP

package-windows-test: package-windows
	bash packaging/windows/check-archive.sh $(WINDOWS_BUILD)/quelvar-*-windows-x86_64.zip

# The end-to-end suite against quelvar.exe under wine, the reference service on Linux,
# inside the loopback-only namespace with one wine server for the run. QUELVAR_BIN is a
# stand-in that runs the .exe with the same arguments, streams and exit status
# (scripts/windows/wine-program.sh); QUELVAR_WINDOWS tells the tests to skip the few
# behaviours that cannot hold on Windows, and QUELVAR_CHILD_PROBE names the program the
# tests of run start as its child. The browsers open the links quelvar.exe shares;
# the host they start is the Linux one, so those tests are skipped here.
windows-e2e-test: windows
	printf '#!/bin/sh\nexec %s %s "$$@"\n' $(CURDIR)/scripts/windows/wine-program.sh \
	  $(CURDIR)/$(WINDOWS_BUILD)/quelvar-cli/quelvar.exe >$(WINDOWS_BUILD)/quelvar-under-wine
	chmod +x $(WINDOWS_BUILD)/quelvar-under-wine
	unshare -n sh -c 'ip link set lo up && \
	  QUELVAR_BIN=$(CURDIR)/$(WINDOWS_BUILD)/quelvar-under-wine QUELVAR_WINDOWS=1 \
	  QUELVAR_CHILD_PROBE=$(CURDIR)/$(WINDOWS_BUILD)/quelvar-cli/quelvar_child_probe.exe \
	  bash scripts/wine-session.sh $(WINDOWS_BUILD)/wine-prefix \
	  node --test --test-concurrency=2 e2e/'

test: unit-test asan-test e2e-test fuzz-smoke windows-test windows-e2e-test package-windows-test

bench: build
	bash bench/run.sh $(BUILD)

demo: build
	bash scripts/demo.sh $(BUILD)

# The Debian package: both programs, completions, manual page and system-wide host
# manifests, installed under /usr.
package: setup
	cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DQUELVAR_SYSTEM_MANIFESTS=ON -DQUELVAR_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build build-package -j $(JOBS) --target quelvar quelvar-desktop
	cd build-package && cpack

# Installs the package on this machine and runs the demo against the installed programs.
install-package: package
	apt-get install -y --reinstall ./build-package/quelvar_*.deb
	QUELVAR_DEMO_PROGRAMS=installed bash scripts/demo.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) build-package
