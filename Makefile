# Entry points. Each installs what it needs first (scripts/setup.sh) and
# calls CMake with the presets of CMakePresets.json.
JOBS ?= $(shell nproc)

.PHONY: all setup native asan win32 test test-native test-asan test-win32 demo screenshot tools clean

all: native win32

setup:
	@bash scripts/setup.sh

native: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

win32: setup
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

test-asan: asan
	ctest --preset asan -j $(JOBS)

# Under Wine: each test group boots the library on its own virtual display,
# one group at a time (they share the project's Wine prefix).
test-win32: win32
	ctest --preset win32

test: test-native test-asan test-win32

demo: win32
	@bash scripts/demo.sh

screenshot: win32
	@QKL_DEMO_HEADLESS=1 bash scripts/demo.sh

tools: native
	@mkdir -p build/bin
	@echo "tools: build/bin"

clean:
	rm -rf build
