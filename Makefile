# The front door: make build, make run, make test.
PRESETS := host aa64 x64
JOBS ?= $(shell nproc)

.PHONY: all build run test bench deps lint build-bench $(addprefix build-,$(PRESETS)) $(addprefix test-,$(PRESETS))

all: build

deps:
	@scripts/install-deps

build: $(addprefix build-,$(PRESETS))

$(addprefix build-,$(PRESETS)): build-%:
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

# FRESH=1 starts the kept machine (build/run) over from the template disk.
run: deps build-host
	@FRESH=$(FRESH) scripts/run-shell

# The benchmarks are built (not run) too, so their optimised, sanitizer-free link cannot break unseen.
test: deps
	@scripts/lint
	@$(MAKE) --no-print-directory build build-bench
	@$(MAKE) --no-print-directory -k $(addprefix test-,$(PRESETS))

$(addprefix test-,$(PRESETS)): test-%:
	@ctest --preset $*

# Benchmarks, optimised and without sanitizers; prints each one's speed against its reference.
build-bench:
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)

bench: build-bench
	@scripts/bench-ratios $$(find build/bench/Bench -type f -name '*Bench' -perm -u+x | sort)

lint:
	@scripts/lint
