# Set-up commands: `make run` builds and runs linstab on the bundled example
# deck, `make test` builds and runs the whole test suite.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/navion

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run
	cp $(EXAMPLE)/navion.dat $(BUILD)/run/
	cd $(BUILD)/run && ../linstab
	@echo "---- $(BUILD)/run/STAB8.DAT ----"
	@cat $(BUILD)/run/STAB8.DAT

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	for b in $(BUILD)/bench_*; do $$b; done

clean:
	rm -rf $(BUILD)
