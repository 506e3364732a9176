# The two everyday commands:
#   make run    installs what is missing, builds, and starts the editor in the current directory
#   make test   installs what is missing, builds, and runs every test headless (CTest's summary last)

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/vorlix

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# A Release build with the benchmarks: every benchmark program, then bench/compare.sh, which times
# the vault tool against openssl enc and the editor's Load against a bare setPlainText.
BENCH_DIR ?= build-bench

bench:
	@scripts/install-deps --bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BUILD_BENCH=ON \
	    -DVORLIX_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bin/bench_crypto
	$(BENCH_DIR)/bin/bench_vault
	bench/compare.sh $(BENCH_DIR)

fuzz:
	@echo "make fuzz: no fuzz targets yet"

clean:
	rm -rf $(BUILD_DIR)
