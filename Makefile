# Quick start: `make demo` runs the main job, `make test` runs the tests.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build test test-release test-asan demo install clean \
  reference-build windows test-windows arm64 test-arm64

all: build

deps:
	@./scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUARTET_BUILD_TOOLS=ON -DQUARTET_BUILD_TESTS=ON -DQUARTET_BUILD_PYTHON=ON -DQUARTET_BUILD_GST=ON
	cmake --build $(BUILD) -j $(JOBS)

test: test-release test-asan test-tsan

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQUARTET_SANITIZE=address,undefined \
	  -DQUARTET_BUILD_TOOLS=ON -DQUARTET_BUILD_TESTS=ON -DQUARTET_BUILD_PYTHON=ON -DQUARTET_BUILD_GST=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The main job: encode a clip (or IN=song.flac) at 132 kbit/s, decode it and
# compare with the original.
demo: build
	cmake --build $(BUILD) --target demo_inputs
	sh tools/demo/demo.sh $(BUILD) "$(IN)"


install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(REFERENCE_BUILD) $(WINDOWS_BUILD)-* $(ARM64_BUILD)

# Concurrency under ThreadSanitizer: the first initialisations of the process race,
# in the static core and through the shipped shared library. With clang, as a
# host's own sanitizer build links it: the runtime goes into the executable
# only, so the library keeps the C++ runtime it ships with.
TSAN_BUILD ?= build-tsan
test-tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQUARTET_SANITIZE=thread -DQUARTET_BUILD_TOOLS=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target quartet_tests quartet_shipped_concurrency
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/quartet_tests --gtest_filter='Concurrency.*'
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/quartet_shipped_concurrency

# libFuzzer targets with clang, all at once for FUZZ_SECONDS each, growing and
# minimising fuzz/corpus/NAME; a finding fails and is kept there as a regression case.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUARTET_SANITIZE=address,undefined -DQUARTET_BUILD_FUZZERS=ON -DQUARTET_BUILD_TESTS=OFF -DQUARTET_BUILD_TOOLS=ON \
	  -DQUARTET_BUILD_GST=OFF -DQUARTET_BUILD_PYTHON=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The library and its host program alone, built natively: what the cross
# builds' libraries must code byte for byte alike.
REFERENCE_BUILD ?= build-reference
NO_FRONT_ENDS := -DQUARTET_BUILD_TOOLS=OFF -DQUARTET_BUILD_GST=OFF -DQUARTET_BUILD_PYTHON=OFF
reference-build: deps
	cmake -S . -B $(REFERENCE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(NO_FRONT_ENDS)
	cmake --build $(REFERENCE_BUILD) -j $(JOBS) --target quartet quartet_library_host

# Windows DLLs, 64- and 32-bit, cross-built with mingw-w64 into
# $(WINDOWS_BUILD)-x86_64 and $(WINDOWS_BUILD)-i686; their tests run under Wine
# and compare what the DLL codes with the reference build, under each tier.
WINDOWS_BUILD ?= build-windows
WINDOWS_ARCHS := x86_64 i686
windows:
	@./scripts/deps.sh windows
	for arch in $(WINDOWS_ARCHS); do \
	  cmake -S . -B $(WINDOWS_BUILD)-$$arch $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-$$arch.cmake $(NO_FRONT_ENDS) \
	    -DQUARTET_REFERENCE_BUILD=$(abspath $(REFERENCE_BUILD)) \
	    -DQUARTET_REFERENCE_MASKS="all;generic;sse2;sse4.1" && \
	  cmake --build $(WINDOWS_BUILD)-$$arch -j $(JOBS) || exit 1; \
	done

# A hang under the emulator fails its test after CROSS_TIMEOUT seconds instead
# of stopping the run. Wine has been seen, once in many runs, to leave a
# threaded death test's child hanging at its exit while the whole suite ran at
# once; such a test gets one more try.
CROSS_TIMEOUT ?= 600
test-windows: windows reference-build
	for arch in $(WINDOWS_ARCHS); do \
	  ctest --test-dir $(WINDOWS_BUILD)-$$arch --output-on-failure -j $(JOBS) \
	    --timeout $(CROSS_TIMEOUT) --repeat until-pass:2 || exit 1; \
	done

# 64-bit ARM Linux, cross-built with Debian's aarch64 compiler into
# $(ARM64_BUILD) with the tool; the tests run under qemu-user, and the generic
# kernels code byte for byte as the reference build's generic kernels do.
ARM64_BUILD ?= build-arm64
arm64:
	@./scripts/deps.sh arm64
	cmake -S . -B $(ARM64_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-aarch64.cmake \
	  -DQUARTET_BUILD_TOOLS=ON -DQUARTET_BUILD_GST=OFF -DQUARTET_BUILD_PYTHON=OFF \
	  -DQUARTET_REFERENCE_BUILD=$(abspath $(REFERENCE_BUILD)) -DQUARTET_REFERENCE_MASKS="all;generic"
	cmake --build $(ARM64_BUILD) -j $(JOBS)

test-arm64: arm64 reference-build
	ctest --test-dir $(ARM64_BUILD) --output-on-failure -j $(JOBS) --timeout $(CROSS_TIMEOUT)
