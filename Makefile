# Entry points: make (build), make run, make test, make bench.
.PHONY: all build deps build-deps run test bench bench-quick install uninstall package dist format lint check-recipes fuzz check-floats clean

SAMPLE := samples/ZRK_010125_A-000.txt
RUN_DIR := build/run

all: build

deps:
	@./scripts/deps.sh

# Only what building the program needs, for make run.
build-deps:
	@./scripts/deps.sh --build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release
	@[ -e compile_commands.json ] || ln -sfn build/release/compile_commands.json compile_commands.json

# Converts the bundled sample into build/run/.
run: build-deps build
	rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && ../release/varnok -f ../../$(SAMPLE) -s
	@echo "CSV files written to $(RUN_DIR)/:" && ls $(RUN_DIR)

# Every test, once in an optimised build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; warnings are errors in both. Editors find the
# compile commands of the first at the root.
test: deps
	cmake --workflow --preset ci
	ln -sfn build/ci/compile_commands.json compile_commands.json
	cmake --workflow --preset sanitize

# Formats every C++ source as .clang-format says.
format: deps
	clang-format -i $$(find src tests bench fuzz -name '*.cpp' -o -name '*.hpp')

# clang-tidy (.clang-tidy) and shellcheck; fails on any finding.
lint:
	@./scripts/deps.sh clang-tidy shellcheck
	scripts/lint.sh
	ln -sfn build/lint/compile_commands.json compile_commands.json

# Runs the README's recipes on the converted sample and on a file of mixed
# times (installs pandas, sqlite3, gnuplot, LibreOffice; DuckDB comes from
# npm); not part of make test.
check-recipes: run
	@./scripts/deps.sh --build python3-pandas sqlite3 gnuplot-nox libreoffice-calc-nogui
	@command -v npm >/dev/null || ./scripts/deps.sh --build nodejs npm
	scripts/check_recipes.sh

# The benchmark table (SIZE=1G by default; SIZE=100M for a quick run, SIZE=10G
# for a 10 GB file beside the 1G one) and
# the micro-benchmarks of the hot pieces.
SIZE ?= 1G
bench: deps
	bench/run.sh $(SIZE)
	build/bench/bench/micro_bench

bench-quick: deps
	RUNS=3 bench/run.sh 100M

# Every fuzz target for FUZZ_SECONDS (default 60) each, in parallel.
FUZZ_SECONDS ?= 60
fuzz:
	@./scripts/deps.sh clang libclang-rt-14-dev
	scripts/fuzz.sh $(FUZZ_SECONDS)

# The temperature text of all 2^32 floats, on every core.
check-floats: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench --target check_floats
	build/bench/bench/check_floats

# make install [PREFIX=/usr/local] [DESTDIR=...]
PREFIX ?= /usr/local
install: build
	scripts/install.sh install build/release $(PREFIX) $(DESTDIR)

# Removes what the last make install put in place, as its manifest lists
# it, and the directories it made (give the same DESTDIR); with nothing
# left, says so and succeeds.
uninstall:
	scripts/install.sh uninstall build/release $(DESTDIR)

# build/release/varnok_<version>_amd64.deb
# Reproducible: stamped with the last commit's time.
# What building and packaging need, not the tests' tools.
package: build-deps build
	@./scripts/deps.sh --build dpkg-dev
	cd build/release && SOURCE_DATE_EPOCH=$$(../../scripts/source-date-epoch.sh) cpack -G DEB

# build/varnok-<version>.tar.gz from the committed tree
dist:
	@scripts/dist.sh

clean:
	rm -rf build
