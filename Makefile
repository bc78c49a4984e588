# Quick start: `make demo` runs the main job, `make test` runs the tests.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build test test-release test-asan demo install clean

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
	rm -rf $(BUILD) $(ASAN_BUILD)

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
