# Lindrel's entry points. Every target runs tools/setup.sh first, which
# installs whatever is missing on a Debian 12 machine.
#   make build   cross-compile build/win32/bin/{Lindrel.exe,storm.dll} and the native tools
#   make test    the whole suite: native (ASan, UBSan, a short fuzz run) and Windows under Wine
#   make run     build only what the demo needs, picture Lindrel on the demo
#                archive in build/demo/, and open its window when there is a display
#   make bench   the benchmarks, each against its floor (not part of test)
#   make fuzz    FUZZ_SECONDS=N fuzzing of the reader core and the list walk
#   make dist    build/dist/lindrel-VERSION-win32.zip
#   make format  clang-format (the root .clang-format) over the product code

BUILD ?= build
B := $(abspath $(BUILD))
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

# The scripts that run Wine take the Wine environment from tools/wine-env.sh,
# given the build folder.
# Where tools/setup.sh builds zlib, libbz2, libdeflate and the C runtime for Windows.
export LINDREL_DEPS := $(B)/deps

CMAKE_WIN32 := cmake -S . -B $(B)/win32 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
CMAKE_NATIVE := cmake -S . -B $(B)/native -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINDREL_SANITIZE=ON -DLINDREL_FUZZ=ON
CMAKE_BENCH := cmake -S . -B $(B)/bench -DCMAKE_BUILD_TYPE=Release -DLINDREL_BENCH=ON
# The Windows benchmark programs get a tree of their own, so the test tree
# keeps its own settings.
CMAKE_WIN32_BENCH := cmake -S . -B $(B)/win32-bench -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DLINDREL_BENCH=ON
# Its twin for the i686, the compiler's default, beside the 486 we ship for:
# the same programs, to show what the older processor's code costs.
CMAKE_WIN32_BENCH_I686 := cmake -S . -B $(B)/win32-bench-i686 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DLINDREL_BENCH=ON -DLINDREL_TARGET_PROCESSOR=i686

.PHONY: setup build build-win32 build-native test run bench fuzz dist format

setup:
	@bash tools/setup.sh $(B)
	@bash tools/wine-fonts.sh $(B)

build-win32: setup
	@$(CMAKE_WIN32) >/dev/null
	@cmake --build $(B)/win32 -j $(JOBS)

build-native: setup
	@$(CMAKE_NATIVE) >/dev/null
	@cmake --build $(B)/native -j $(JOBS)

build: build-win32 build-native

test: build
	@echo "== native tests (ASan, UBSan) =="
	@cd $(B)/native && ctest --output-on-failure --timeout 900 -j $(JOBS)
	@echo "== Windows tests (Wine on a virtual display) =="
	@bash tools/wine-tests.sh $(B)/win32

# Lindrel.exe, storm.dll, the demo's writer and the picture tool, no test
# program; the build's own output goes to a log, shown when it fails.
RUN_LOG := $(B)/run-build.log
run: setup
	@echo "make run: building Lindrel.exe, storm.dll, make_demo and lindrel_remote"
	@mkdir -p $(B)
	@{ $(CMAKE_WIN32) && cmake --build $(B)/win32 -j $(JOBS) --target Lindrel storm lindrel_remote && \
	  $(CMAKE_NATIVE) && cmake --build $(B)/native -j $(JOBS) --target make_demo; } >$(RUN_LOG) 2>&1 || \
	  { tail -n 30 $(RUN_LOG); echo "make run: the build failed; all of it is in $(RUN_LOG)"; exit 1; }
	@bash tools/run-demo.sh $(B)

bench: setup
	@$(CMAKE_BENCH) >/dev/null
	@cmake --build $(B)/bench -j $(JOBS) --target bench_programs
	@$(CMAKE_WIN32_BENCH) >/dev/null
	@cmake --build $(B)/win32-bench -j $(JOBS) --target bench_programs
	@$(CMAKE_WIN32_BENCH_I686) >/dev/null
	@cmake --build $(B)/win32-bench-i686 -j $(JOBS) --target bench_programs
	@bash bench/run.sh $(B)

fuzz: build-native
	@bash tests/fuzz/run.sh $(B)/native $(FUZZ_SECONDS)

dist: build-win32
	@bash tools/make-dist.sh $(B)

# The product code in the one style of .clang-format; tests and tools keep theirs.
FORMAT_DIRS := app ui archive commands storm
format:
	@find $(FORMAT_DIRS) \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i
