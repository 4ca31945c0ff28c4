# The two commands of a fresh machine: `make demo` and `make test`.
SANITIZE ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
BUILD_TYPE ?= RelWithDebInfo
CMAKE_EXTRA = -DZEKO_SANITIZE=ON
else
BUILD_DIR ?= build
BUILD_TYPE ?= Release
CMAKE_EXTRA =
endif

.PHONY: all setup configure build demo test bench clean

all: build

setup:
	@./tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	./$(BUILD_DIR)/zeko examples/demo.dl

# The CTest summary stays the last line of the output.
test: build
	@cd $(BUILD_DIR) && { ctest -j $(JOBS) --output-on-failure --timeout 900 > ctest.log 2>&1; rc=$$?; \
	  cat ctest.log; grep -E '^[0-9]+% tests passed' ctest.log || echo "ctest failed to run"; exit $$rc; }

bench: build
	@python3 bench/run.py $(BUILD_DIR)

clean:
	rm -rf build build-sanitize
