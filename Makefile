# The two commands that matter: `make run` builds and starts the typewriter,
# `make test` builds and runs every test (with g++, then with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer). Each first puts in place
# the Debian packages it lacks (tools/need-packages).

JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
# The program alone, without the tests and what they need.
RUN_BUILD ?= build-run
# -Werror: off for a user's build, on for the tests (make test, CI).
WERROR ?= OFF
# More cmake arguments for the program's build (CI hides GoogleTest with them).
PROGRAM_CMAKE_ARGS ?=

.PHONY: bench all build program run test test-build test-asan test-release lint format \
  format-check clean deps-run deps-test deps-deb deps-coverage deb soak coverage

all: build

deps-run:
	@tools/need-packages run

deps-test:
	@tools/need-packages test

deps-deb:
	@tools/need-packages deb

deps-coverage:
	@tools/need-packages coverage

build: deps-test
	cmake -G Ninja -S . -B $(BUILD) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVARO_TESTS=ON -DKELVARO_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# The program and its help file only: neither GoogleTest nor the other test
# tools are needed.
program: deps-run
	cmake -G Ninja -S . -B $(RUN_BUILD) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVARO_TESTS=OFF -DKELVARO_WERROR=$(WERROR) $(PROGRAM_CMAKE_ARGS)
	cmake --build $(RUN_BUILD) -j $(JOBS) --target kelvaro kelvaro_help_file

run: program
	./$(RUN_BUILD)/app/kelvaro

test: WERROR = ON
test: format-check test-build lint test-asan

test-build: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps-test
	cmake -G Ninja -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DKELVARO_SANITIZE=ON -DKELVARO_FUZZ=ON -DKELVARO_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Another build type and compiler, with warnings as errors, and its tests (CI
# runs every build type with both compilers):
#   make test-release BUILD_TYPE=MinSizeRel CXX=clang++
RELEASE_BUILD ?= build-release
BUILD_TYPE ?= Release
test-release: deps-test
	cmake -G Ninja -S . -B $(RELEASE_BUILD) -DCMAKE_CXX_COMPILER=$(or $(filter clang++,$(CXX)),g++) \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKELVARO_WERROR=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(JOBS)

# A coverage report to read (not a check: it sets no figure to reach). A
# clang++ build with coverage counters in a tree of its own runs every test;
# then the lines and branches of the program's sources that the tests
# reached are printed per layer, and the report of every line is written to
# COVERAGE_BUILD/coverage/index.html. It ends with the tests' status.
COVERAGE_BUILD ?= build-coverage
coverage: deps-coverage
	cmake -G Ninja -S . -B $(COVERAGE_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DKELVARO_COVERAGE=ON -DKELVARO_WERROR=$(WERROR)
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	tools/coverage $(COVERAGE_BUILD) $(JOBS)

# Install the program, its help file and its manual page under PREFIX (the
# build is configured with it, so that the program looks there for its help
# file); DESTDIR=... stages the files under another root. The build is a tree
# of its own, without the tests, so that the tests' tree keeps its prefix and
# GoogleTest is not needed.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install

.PHONY: install picture mutate

install:
	cmake -G Ninja -S . -B $(INSTALL_BUILD) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVARO_TESTS=OFF -DKELVARO_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target kelvaro kelvaro_help_file kelvaro_completion_file
	cmake --install $(INSTALL_BUILD)

# The Debian package, built by dpkg-buildpackage from a copy of the tree in
# DEB_BUILD (the package and its .changes land there too, nothing in the
# tree), checked by lintian and by the test that reads it; prints its path.
DEB_BUILD ?= build-deb

deb: deps-deb
	tools/build-deb $(DEB_BUILD) $(JOBS)

# Draw the README's pictures of the screen again from the headless backend.
picture: build
	./$(BUILD)/tools/screenshot/kelvaro-screenshot doc/kelvaro.svg
	./$(BUILD)/tools/screenshot/kelvaro-screenshot --menu doc/kelvaro-menu.svg

# Both soaks on new seeds, SEEDS of each, in parallel (not part of make test,
# whose soaks keep their fixed seeds); SEED_BASE=N starts the seeds at N
# instead of a random one. Each failure is printed with its replay line.
SEEDS ?= 200
SEED_BASE ?=
soak: build
	SEEDS=$(SEEDS) SEED_BASE=$(SEED_BASE) BUILD=$(BUILD) JOBS=$(JOBS) tools/soak

# The mutation pass over the lists in tests/mutants/ (not part of the tests:
# it rebuilds and runs the suite once a mutant). MUTANTS='platform-* app-03'
# runs some of them; WORKERS copies of the tree are built side by side.
# SAMPLE=N draws N mutants by rule from the program's sources instead, with a
# new seed each run unless SEED=... is given.
MUTANTS ?=
SAMPLE ?=
SEED ?=
mutate: deps-test
	tools/mutate $(if $(SAMPLE),--sample $(SAMPLE)) $(if $(SEED),--seed $(SEED)) $(MUTANTS)

# The typing benchmark against nano and vim (not part of the tests).
bench:
	bench/run

SOURCES = $(shell git ls-files '*.cpp' '*.hpp' 2>/dev/null)

# clang-tidy on the program's sources, its tools and its tests, with the checks
# of .clang-tidy. The fuzz targets are built only by clang with KELVARO_FUZZ,
# so they are not in the g++ build's compile database: they get its flags. The
# database holds g++'s flags, some of which clang does not know.
lint: build
	git ls-files 'app/*.cpp' 'keyboard/*.cpp' 'forms/*.cpp' 'help/*.cpp' 'kit/*.cpp' 'platform/*.cpp' \
	  'tools/*.cpp' 'tests/*.cpp' ':!:tests/fuzz/*' | xargs -r -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet \
	  --extra-arg=-Wno-unknown-warning-option
	git ls-files 'tests/fuzz/*.cpp' | xargs -r -P $(JOBS) -I{} clang-tidy --quiet {} -- -std=c++20 -I.

format:
	clang-format -i $(SOURCES)

format-check: deps-test
	clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RUN_BUILD) $(RELEASE_BUILD) $(INSTALL_BUILD) $(DEB_BUILD) \
	  $(COVERAGE_BUILD)
