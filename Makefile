# Gantry: `make test` and `make demo` set everything up on a fresh machine.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
SUPPRESS := $(CURDIR)/tests/sanitizers
# The project's warnings as errors in every build below (CMake option GANTRY_WERROR); CI
# (.ci/run) sets GANTRY_WERROR=ON, a user's build keeps them warnings.
GANTRY_WERROR ?= OFF

.PHONY: all deps configure build test test-asan test-tsan clean demo bench fuzz fuzz-short
.PHONY: test-i386 test-softpipe

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGANTRY_WERROR=$(GANTRY_WERROR) $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

# An existing build folder is configured again when GANTRY_WERROR changes.
build: configure
	@grep -qx 'GANTRY_WERROR:BOOL=$(GANTRY_WERROR)' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DGANTRY_WERROR=$(GANTRY_WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-short

# The fuzz targets of fuzz/ (clang++, libFuzzer, ASan and UBSan), each over its seed corpus
# and then fuzzing for FUZZ_SECONDS; fuzz-short is the few seconds per target of make test.
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 4
fuzz: deps
	GANTRY_WERROR=$(GANTRY_WERROR) bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(JOBS)

fuzz-short: deps
	GANTRY_WERROR=$(GANTRY_WERROR) bash scripts/fuzz.sh build-fuzz $(FUZZ_SHORT_SECONDS) $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Mesa's own reports
# are suppressed by library name (tests/sanitizers/). intercept_tls_get_addr=0: this
# toolchain's leak checker misreads the dynamic TLS blocks of libraries opened at run time
# (Mesa's driver) and crashes its own tracer ("Tracer caught signal 11"); without the
# interception it does not walk them.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGANTRY_ASAN=ON -DGANTRY_WERROR=$(GANTRY_WERROR)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(SUPPRESS)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SUPPRESS)/ubsan.supp \
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The concurrency tests (ctest label "concurrency") under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGANTRY_TSAN=ON -DGANTRY_WERROR=$(GANTRY_WERROR)
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=suppressions=$(SUPPRESS)/tsan.supp:halt_on_error=1:report_signal_unsafe=0 \
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L concurrency

# The libraries, SDK and platform headers, tools, man pages and package files
# (find_package(Gantry), gantry.pc) into PREFIX: make install PREFIX=/opt/gantry
PREFIX ?= /usr/local
.PHONY: install
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The whole suite on the 32-bit x86 build (Debian i386 multiarch, cmake/i386-linux-gnu.cmake),
# the separately built test hosts included. The benchmarks are left out of this build.
test-i386:
	@bash scripts/install-deps.sh --i386
	cmake -S . -B build-i386 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  --toolchain $(CURDIR)/cmake/i386-linux-gnu.cmake -DGANTRY_BUILD_BENCH=OFF -DGANTRY_WERROR=$(GANTRY_WERROR)
	cmake --build build-i386 -j $(JOBS)
	ctest --test-dir build-i386 --output-on-failure -j $(JOBS)

# The whole suite on Mesa's softpipe, a second and smaller GL driver (GL 3.3, no
# multisampling): tests of a feature it lacks check the library's refusal and report
# the feature as skipped.
test-softpipe: build
	GALLIUM_DRIVER=softpipe ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-i386

# The sample host on the built-in 1920x1080 test pattern with the default chain
# (blur, grade, card); the last frame goes to $(BUILD)/demo/.
demo: build
	$(BUILD)/gantry-render --output $(BUILD)/demo

# Every benchmark of bench/ and one table: operation, baseline, library, ratio (the
# baselines measured in the same run); Google Benchmark's JSON in $(BUILD)/bench/results/.
# The set-up also installs the benchmark peers (movit) and configures again to find them.
bench: configure
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	python3 scripts/bench-table.py --build $(BUILD)
