# Lindrel's entry points. Every target runs tools/setup.sh first, which
# installs whatever is missing on a Debian 12 machine.
#   make build   cross-compile build/win32/bin/{Lindrel.exe,storm.dll} and the native tools
#   make test    the checks of the source, then the whole suite: native (ASan, UBSan, a short
#                fuzz run) and Windows under Wine
#   make run     build only what the demo needs, picture Lindrel on the demo
#                archive in build/demo/, and open its window when there is a display
#   make bench   the benchmarks, each against its floor (not part of test)
#   make fuzz    FUZZ_SECONDS=N fuzzing of the reader core and the list walk
#   make dist    build/dist/lindrel-VERSION-win32.zip
#   make format  clang-format (the root .clang-format) over the product code
#   make check-format  the same layout checked, nothing changed (make test's first step)
#   make check-includes  the program and storm.dll include nothing of each other
#   make check-dialect  no name in the product code ends in an underscore
#   make check-tidy  every body in the product code stands in braces and no name
#                shadows another (clang-tidy, over both trees' compile commands)
# The set-up and the builds print a line for each step; what their tools print
# goes to logs in the build folder (setup.log, build-*.log), whose end is
# shown when a step fails.

BUILD ?= build
B := $(abspath $(BUILD))
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

# The scripts that run Wine take the Wine environment from tools/wine-env.sh,
# given the build folder.
# Where tools/setup.sh builds zlib, libbz2, libdeflate and the C runtime for Windows.
export LINDREL_DEPS := $(B)/deps

CMAKE_WIN32 := cmake -S . -B $(B)/win32 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
CMAKE_NATIVE := cmake -S . -B $(B)/native -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINDREL_SANITIZE=ON -DLINDREL_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
CMAKE_BENCH := cmake -S . -B $(B)/bench -DCMAKE_BUILD_TYPE=Release -DLINDREL_BENCH=ON
# The Windows benchmark programs get a tree of their own, so the test tree
# keeps its own settings.
CMAKE_WIN32_BENCH := cmake -S . -B $(B)/win32-bench -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DLINDREL_BENCH=ON
# Its twin for the i686, the compiler's default, beside the 486 we ship for:
# the same programs, to show what the older processor's code costs.
CMAKE_WIN32_BENCH_I686 := cmake -S . -B $(B)/win32-bench-i686 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DLINDREL_BENCH=ON -DLINDREL_TARGET_PROCESSOR=i686

.PHONY: setup build build-win32 build-native test run bench fuzz dist format check-format check-includes \
  check-dialect check-tidy

setup:
	@bash tools/setup.sh $(B)
	@bash tools/wine-fonts.sh $(B)

# A tree's build with its output in LOG: one line on the screen, the count of
# compiler warnings when there are any, and the log's end when it fails.
#   $(call logged_build,LOG,WHAT,COMMANDS)
WIN32_LOG := $(B)/build-win32.log
NATIVE_LOG := $(B)/build-native.log
logged_build = echo "build: $(2), its output in $(1)"; mkdir -p $(B); \
  { $(3); } >$(1) 2>&1 || { tail -n 30 $(1); echo "build: $(2) failed; all of its output is in $(1)"; exit 1; }; \
  warnings=$$(grep -c ': warning: ' $(1)); [ "$$warnings" = 0 ] || echo "build: $$warnings compiler warnings, in $(1)"

build-win32: setup
	@$(call logged_build,$(WIN32_LOG),the Windows tree,$(CMAKE_WIN32) && cmake --build $(B)/win32 -j $(JOBS))

build-native: setup
	@$(call logged_build,$(NATIVE_LOG),the native tree,$(CMAKE_NATIVE) && cmake --build $(B)/native -j $(JOBS))

build: build-win32 build-native

# The checks of the source come first, clang-tidy's right after the build
# (they read its compile commands): they take seconds, the suite minutes.
test: check-format check-includes check-dialect check-tidy
	@echo "== native tests (ASan, UBSan) =="
	@cd $(B)/native && ctest --output-on-failure --timeout 900 -j $(JOBS)
	@echo "== Windows tests (Wine on a virtual display) =="
	@bash tools/wine-tests.sh $(B)/win32

# Lindrel.exe, storm.dll, the demo's writer and the picture tool, no test
# program.
RUN_WIN32 := Lindrel.exe, storm.dll and lindrel_remote
run: setup
	@$(call logged_build,$(WIN32_LOG),$(RUN_WIN32),$(CMAKE_WIN32) && cmake --build $(B)/win32 -j $(JOBS) --target Lindrel storm lindrel_remote)
	@$(call logged_build,$(NATIVE_LOG),make_demo,$(CMAKE_NATIVE) && cmake --build $(B)/native -j $(JOBS) --target make_demo)
	@bash tools/run-demo.sh $(B)

bench: setup
	@$(call logged_build,$(B)/build-bench.log,the native benchmarks,$(CMAKE_BENCH) && cmake --build $(B)/bench -j $(JOBS) --target bench_programs)
	@$(call logged_build,$(B)/build-win32-bench.log,the Windows benchmarks,$(CMAKE_WIN32_BENCH) && cmake --build $(B)/win32-bench -j $(JOBS) --target bench_programs)
	@$(call logged_build,$(B)/build-win32-bench-i686.log,the Windows benchmarks for the i686,$(CMAKE_WIN32_BENCH_I686) && cmake --build $(B)/win32-bench-i686 -j $(JOBS) --target bench_programs)
	@bash bench/run.sh $(B)

fuzz: build-native
	@bash tests/fuzz/run.sh $(B)/native $(FUZZ_SECONDS)

dist: build-win32
	@bash tools/make-dist.sh $(B)

# The product code in the one layout of .clang-format (tools/format.sh names
# the folders); check-format changes nothing and fails on a file that differs.
format:
	@bash tools/format.sh

check-format: setup
	@bash tools/format.sh --check

# Lindrel.exe and storm.dll share no source: a header of one included by the
# other fails.
check-includes:
	@bash tools/check-includes.sh

# One C++ dialect: members are named bare, so a name with a trailing
# underscore fails. The braces and shadowed names are checked by clang-tidy,
# which reads the sources as the two trees compile them.
check-dialect:
	@bash tools/check-dialect.sh

check-tidy: build
	@bash tools/check-tidy.sh $(B)
