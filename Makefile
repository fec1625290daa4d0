# The two commands of the README; everything else is for developers.
BUILD ?= build
TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= 2

.PHONY: all setup configure build run test test-tsan test-asan test-cluster fuzz bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@exec $(BUILD)/src/app/wavorin

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The threaded tests again (rings, pipeline, batch, the progress window's
# thread bridge, the folder tree's bounded worker), under ThreadSanitizer.
test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD) -DWAVORIN_TSAN=ON -DWAVORIN_BENCH=OFF \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS)
	@cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	    ctest --output-on-failure -j$(JOBS) -L tsan

# The whole suite, GUI tests included, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -DWAVORIN_ASAN=ON -DWAVORIN_BENCH=OFF \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
	    LSAN_OPTIONS="suppressions=$(CURDIR)/tests/lsan.supp" ctest --output-on-failure -j$(JOBS)

# The Slurm job-array recipe (contrib/slurm) on a one-node Slurm that the
# test starts and stops itself; needs root, and slurm-wlm and munge.
test-cluster: build
	@scripts/setup --cluster
	@tests/cluster/slurm_array.sh $(BUILD)/src/cli/wavorin-cli

# Every fuzz target for FUZZ_SECONDS (clang, libFuzzer, ASan + UBSan).
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -DWAVORIN_FUZZ=ON -DWAVORIN_GUI=OFF -DWAVORIN_BENCH=OFF \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
