# The two commands of a fresh machine: `make demo` and `make test`.
SANITIZE ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Random tests check their programs times this (tests/diff/scale.py); the
# time limit of each test grows with it.
ZEKO_TEST_SCALE ?= 1

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
BUILD_TYPE ?= RelWithDebInfo
CMAKE_EXTRA = -DZEKO_SANITIZE=ON
TEST_SLOWDOWN = 10
# The whole of a test is less slowed down than its longest runs.
TEST_TIME_FACTOR = 4
else
BUILD_DIR ?= build
BUILD_TYPE ?= Release
CMAKE_EXTRA =
TEST_SLOWDOWN = 1
TEST_TIME_FACTOR = 1
endif
TEST_TIMEOUT = $(shell awk 'BEGIN { print int(900 * $(ZEKO_TEST_SCALE) * $(TEST_TIME_FACTOR)) }')

.PHONY: all setup configure build demo test test-long bench clean

all: build

setup:
	@./tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZEKO_TEST_JOBS=$(JOBS) $(CMAKE_EXTRA) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	./$(BUILD_DIR)/zeko examples/demo.dl

# A line per test as it ends; the CTest summary stays the last line of the output.
test: build
	@cd $(BUILD_DIR) && { ZEKO_TEST_SCALE=$(ZEKO_TEST_SCALE) ZEKO_TEST_SLOWDOWN=$(TEST_SLOWDOWN) ctest -j $(JOBS) --output-on-failure \
	  --timeout $(TEST_TIMEOUT) --output-log ctest.log; rc=$$?; \
	  grep -E '^[0-9]+% tests passed' ctest.log || echo "ctest failed to run"; exit $$rc; }

# The random tests at four times their programs: run it before closing
# an issue that touches the search.
test-long: ZEKO_TEST_SCALE = 4
test-long: test

bench: build
	@python3 bench/run.py $(BUILD_DIR)

clean:
	rm -rf build build-sanitize
