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

bench:
	@echo "make bench: no benchmarks yet"

fuzz:
	@echo "make fuzz: no fuzz targets yet"

clean:
	rm -rf $(BUILD_DIR)
