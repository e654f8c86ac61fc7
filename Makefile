# The front door: make build, make run, make test.
PRESETS := host aa64 x64
JOBS ?= $(shell nproc)

.PHONY: all build run test bench deps lint $(addprefix build-,$(PRESETS)) $(addprefix test-,$(PRESETS))

all: build

deps:
	@scripts/install-deps

build: $(addprefix build-,$(PRESETS))

$(addprefix build-,$(PRESETS)): build-%:
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

run: build-host
	@scripts/run-shell

test: deps
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory -k $(addprefix test-,$(PRESETS))

$(addprefix test-,$(PRESETS)): test-%:
	@ctest --preset $*

# Benchmarks, optimised and without sanitizers; prints each one's speed against its reference.
bench:
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@scripts/bench-ratios $$(find build/bench/Bench -type f -name '*Bench' -perm -u+x | sort)

lint:
	@scripts/lint
