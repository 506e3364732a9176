# The two everyday commands:
#   make run    installs what is missing, builds, and starts the editor in the current directory
#   make test   installs what is missing, builds, and runs every test headless (CTest's summary last)

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test package install bench bench-windows fuzz windows \
        test-windows package-windows clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/vorlix

# The whole suite twice: first instrumented (AddressSanitizer with LeakSanitizer, and
# UndefinedBehaviorSanitizer), then the plain build, so that CTest's summary of the plain run comes
# last. Either suite failing fails the target. A test without a timeout of its own is ended as hung
# after TEST_TIMEOUT seconds.
SANITIZE_DIR ?= build-sanitize
TEST_TIMEOUT ?= 300

test: build
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLIX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@status=0; \
	(cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
	    ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)) || status=1; \
	(cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
	    ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)) || status=1; \
	exit $$status

# The Windows build, cross-compiled with mingw-w64 into WINDOWS_DIR: the editor vorlix.exe (the
# controller behind the Win32 window layer) and vorlix-vault.exe over the cryptography, the two
# vault formats and the storage layer, with their tests. The .exe files
# carry their runtime and libgcrypt inside, so they need nothing installed on Windows.
# test-windows runs every Windows test under Wine, headless, in a Wine prefix inside WINDOWS_DIR
# (CTest's summary last).
WINDOWS_DIR ?= build-windows
WINDOWS_CMAKE_FLAGS ?=

windows:
	@scripts/install-deps --windows
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_STORAGE=ON -DVORLIX_BUILD_WIN32=ON \
	    -DVORLIX_LINUX_TOOL=$(CURDIR)/$(BUILD_DIR)/bin/vorlix-vault \
	    -DVORLIX_LINUX_EDITOR=$(CURDIR)/$(BUILD_DIR)/bin/vorlix \
	    -DVORLIX_WINDOWS_SETUP=$(WINDOWS_SETUP) $(WINDOWS_CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The editor's runs under Wine judge what it saved with the Linux vorlix-vault, and the
# installer's run installs the setup program: both are built first.
test-windows: windows build package-windows
	scripts/run-windows-tests $(WINDOWS_DIR) $(JOBS) $(TEST_TIMEOUT)

# The Windows installer, vorlix-VERSION-setup.exe in this folder: a 64-bit NSIS installer of both
# programs, the licence and the README, with a Start menu shortcut and an uninstaller.
WINDOWS_VERSION := $(shell sed -n 's/^project.Vorlix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WINDOWS_SETUP := $(CURDIR)/vorlix-$(WINDOWS_VERSION)-setup.exe

package-windows: windows
	makensis -V2 -DVERSION=$(WINDOWS_VERSION) -DPROGRAMS=$(CURDIR)/$(WINDOWS_DIR)/bin \
	    -DSOURCE=$(CURDIR) -DOUTFILE=$(WINDOWS_SETUP) \
	    data/windows/vorlix.nsi

# The Debian package of the Release build, vorlix_VERSION-RELEASE_ARCH.deb, copied into this folder
# for `sudo apt install ./vorlix_*.deb`.
package: build
	rm -f $(BUILD_DIR)/vorlix_*.deb
	cmake --build $(BUILD_DIR) --target package
	cp $(BUILD_DIR)/vorlix_*.deb .

# Installs the programs, menu entry, icons, metainfo, manual pages and documents under PREFIX
# (DESTDIR in the environment stages them elsewhere).
PREFIX ?= /usr/local

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# A Release build with the benchmarks: every benchmark program, then bench/compare.sh, which times
# the vault tool against openssl enc and age and the editor's Load against a bare setPlainText.
BENCH_DIR ?= build-bench

bench:
	@scripts/install-deps --bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BUILD_BENCH=ON \
	    -DVORLIX_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bin/bench_crypto
	$(BENCH_DIR)/bin/bench_vault
	bench/compare.sh $(BENCH_DIR)

# The Windows editor under Wine (bench/windows_editor_compare.sh): its start-up to the passphrase
# prompt beside a bare Win32 program, and its Load of documents of BENCH_WINDOWS_SIZES MiB beside
# a bare RichEdit control. Apart from make bench, as it takes a quarter of an hour at the default
# sizes: Wine's rich edit control takes a long text by WM_SETTEXT in a time that grows with the
# square of its length.
BENCH_WINDOWS_SIZES ?= 1 2 4 8

bench-windows: windows
	SIZES="$(BENCH_WINDOWS_SIZES)" bench/windows_editor_compare.sh $(WINDOWS_DIR)

# Builds the fuzz targets with clang and libFuzzer and runs each for FUZZ_SECONDS, one worker at a
# time. New inputs go to a working corpus in the build folder; the committed seeds stay unchanged.
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := base64 transform open_vault age_open

fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	    -DVORLIX_FUZZ=ON -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzzer)
	@for target in $(FUZZ_TARGETS); do \
	    echo "fuzzing $$target for $(FUZZ_SECONDS) s"; \
	    mkdir -p $(FUZZ_DIR)/corpus/$$target $(FUZZ_DIR)/artifacts; \
	    $(FUZZ_DIR)/bin/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_DIR)/artifacts/$$target- \
	        $(FUZZ_DIR)/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(WINDOWS_DIR)
