# The two commands of the README; everything else is for developers.
BUILD ?= build
TSAN_BUILD ?= build-tsan
JOBS ?= 2

.PHONY: all setup configure build run test test-tsan bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -x $(BUILD)/src/app/wavorin ]; then exec $(BUILD)/src/app/wavorin; \
	else echo "(the desktop window is not built yet; showing the console converter)"; \
	     $(BUILD)/src/cli/wavorin-cli --help; fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The ring and pipeline tests again, under ThreadSanitizer.
test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD) -DWAVORIN_TSAN=ON -DWAVORIN_GUI=OFF -DWAVORIN_BENCH=OFF \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    ctest --output-on-failure -j$(JOBS) -L tsan

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD) $(TSAN_BUILD)
