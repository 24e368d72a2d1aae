# Entry points. Each installs what it needs first (scripts/setup.sh) and
# calls CMake with the presets of CMakePresets.json.
JOBS ?= $(shell nproc)

.PHONY: all setup native asan win32 test test-native test-asan test-win32 demo demo-build package-build screenshot tools fuzz bench clean install dist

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
	ctest --preset native -j $(JOBS) --output-on-failure

test-asan: asan
	ctest --preset asan -j $(JOBS) --output-on-failure

# Under Wine: each test group boots the library on its own virtual display,
# one group at a time (they share the project's Wine prefix). The demo's data
# and the inspectors' comparison take the native tools.
test-win32: native win32
	ctest --preset win32 --output-on-failure

test: test-native test-asan test-win32

# What the demo needs and nothing more: the native data writer, then the
# library, the demo and its compiled effects. The test programs are make test's.
demo-build: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target demodata
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS) --target qk_demo qk_effects
	@bash scripts/demo-data.sh

demo: demo-build
	@bash scripts/demo.sh

screenshot: native win32
	@bash scripts/demo-data.sh
	@QKL_DEMO_HEADLESS=1 bash scripts/demo.sh
	@# The settings dialog as it is open on the fake adapters of the tests: a GDI
	@# window, so its picture is a capture of the window, not a back-buffer read.
	cd build/win32 && ../../scripts/wine-run.sh tests/win/qk_win_tests.exe \
	  --gtest_filter=SettingsDialog.PictureOfTheOpenDialog >/dev/null
	cp build/win32/shots/settings-dialog.png build/screenshots/
	@# The imported models' read-back pictures, one or two per importer.
	ctest --preset win32 -R win_import >/dev/null
	@mkdir -p build/screenshots && cp build/win32/shots/import-*.png build/screenshots/
	@# The pictures of docs/ (docs/gallery.md and the README), made again.
	@bash scripts/screenshots.sh

# The tools alone, natively and for Windows.
tools: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target qkinfo qkpmake anim2dmake demodata
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS) --target qkinfo qkpmake
	@mkdir -p build/bin
	cp build/native/tools/qkinfo build/native/tools/qkpmake build/native/tools/anim2dmake build/win32/qkinfo.exe \
	  build/win32/qkpmake.exe build/bin/

clean:
	rm -rf build

# The installed package a game of its own builds against (see README, "Your own game").
PREFIX ?= $(CURDIR)/build/install
# The package's parts only: the library, its resources and the System files.
package-build: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target demodata
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS) --target qk qk_library_resources qk_resources qk_effects

install: package-build
	@bash scripts/demo-data.sh
	cmake --install build/win32 --prefix "$(PREFIX)"

# Windows release zips of the demo and of the example game, into build/dist/.
dist: native win32
	@bash scripts/dist.sh

# Every fuzz target for FUZZ_SECONDS each (default 60), seeded from the writer.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= qkp qki psd fx lwo mx wav qkv qkb qka mqo dxf rok x polygon gltf obj
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	build/fuzz/fuzz/fuzz_seeds build/fuzz/corpus
	mkdir -p build/fuzz/corpus/fx && cp data/System/HLSL/*.fx build/fuzz/corpus/fx/
	mkdir -p build/fuzz/corpus/lwo && cp ../shared/testdata/lwo/*.lwo build/fuzz/corpus/lwo/
	mkdir -p build/fuzz/corpus/wav && cp ../shared/testdata/wav/*.wav build/fuzz/corpus/wav/
	mkdir -p build/fuzz/corpus/mqo build/fuzz/corpus/dxf
	find ../shared/testdata/mqo -name '*.mqo' -exec cp {} build/fuzz/corpus/mqo/ \;
	cp ../shared/testdata/dxf/*.dxf build/fuzz/corpus/dxf/
	find ../shared/testdata/x -iname '*.x' -exec cp {} build/fuzz/corpus/x/ \;
	@# glTF seeds: the real files, and the skinned one with its buffer inside (the fuzz entry opens no files).
	mkdir -p build/fuzz/corpus/gltf build/fuzz/corpus/obj
	cp ../shared/testdata/gltf/*/*.gltf ../shared/testdata/gltf/*/*.glb build/fuzz/corpus/gltf/
	python3 scripts/gltf-embed.py ../shared/testdata/gltf/qt3d_RiggedSimple/RiggedSimple.gltf build/fuzz/corpus/gltf/RiggedSimple-embedded.gltf
	cp ../shared/testdata/obj/*/*.obj build/fuzz/corpus/obj/
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/found/$$target; \
	  echo "fuzz: $$target for $(FUZZ_SECONDS) s"; \
	  build/fuzz/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	    -artifact_prefix=build/fuzz/found/$$target/ build/fuzz/corpus/$$target || exit 1; \
	done

# Every benchmark, with its figures written to build/bench/ and gathered
# into build/bench/summary.json (scripts/bench-summary.py) under stable
# names. BENCH_PIN runs the native ones on one core; the medians of
# BENCH_REPETITIONS repetitions are what the summary reads.
BENCH_PIN ?= $(shell command -v taskset >/dev/null && echo taskset -c 1)
BENCH_REPETITIONS ?= 5
BENCH_FLAGS = --benchmark_min_time=0.2 --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_report_aggregates_only=true \
  --benchmark_out_format=json
bench: native win32
	@mkdir -p build/bench
	$(BENCH_PIN) build/native/bench/qk_core_bench $(BENCH_FLAGS) --benchmark_out=build/bench/core.json
	if [ -x build/native/bench/qk_import_bench ]; then $(BENCH_PIN) build/native/bench/qk_import_bench $(BENCH_FLAGS) \
	  --benchmark_out=build/bench/import.json; fi
	if [ -x build/native/bench/qk_x_bench ]; then $(BENCH_PIN) build/native/bench/qk_x_bench $(BENCH_FLAGS) \
	  --benchmark_out=build/bench/x.json; fi
	if [ -x build/native/bench/qk_gltf_bench ]; then $(BENCH_PIN) build/native/bench/qk_gltf_bench $(BENCH_FLAGS) \
	  --benchmark_out=build/bench/gltf.json; fi
	$(BENCH_PIN) build/native/bench/qk_lwo_bench $(BENCH_FLAGS) --benchmark_out=build/bench/lwo.json
	@bash scripts/demo-data.sh
	cd build/win32 && ../../scripts/wine-run.sh qk_skin_bench.exe $(CURDIR)/build/bench/skin-wine.txt
	cd build/win32 && ../../scripts/wine-run.sh qk_frame_bench.exe $(CURDIR)/build/bench/frame-wine.txt
	cd build/win32 && ../../scripts/wine-run.sh qk_driver_memory.exe $(CURDIR)/build/bench/driver-wine.txt \
	  warm+dynamic+static_whole+static_whole+managed+targets+targets+reset
	cd ../shared/testdata/x && $(CURDIR)/scripts/wine-run.sh $(CURDIR)/build/win32/qk_x_load_bench.exe */*.x */*.X *.x
	python3 scripts/bench-summary.py build/bench
