# The two commands that matter: `make run` builds and starts the typewriter,
# `make test` builds and runs every test (with g++, then with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer).

JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: bench all build run test test-build test-asan lint format format-check clean

all: build

build:
	cmake -G Ninja -S . -B $(BUILD) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/kelvaro

test: format-check test-build lint test-asan

test-build: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -G Ninja -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DKELVARO_SANITIZE=ON -DKELVARO_FUZZ=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Install the program, its help file and its manual page under PREFIX (the
# build is configured with it, so that the program looks there for its help
# file); DESTDIR=... stages the files under another root.
PREFIX ?= /usr/local

.PHONY: install picture

install:
	cmake -G Ninja -S . -B $(BUILD) -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target kelvaro kelvaro_help_file
	cmake --install $(BUILD)

# Draw the README's pictures of the screen again from the headless backend.
picture: build
	./$(BUILD)/tools/screenshot/kelvaro-screenshot doc/kelvaro.svg
	./$(BUILD)/tools/screenshot/kelvaro-screenshot --menu doc/kelvaro-menu.svg

# The typing benchmark against nano and vim (not part of the tests).
bench:
	bench/run

SOURCES = $(shell git ls-files '*.cpp' '*.hpp' 2>/dev/null)

# clang-tidy on the program's own sources, with the checks of .clang-tidy.
lint: build
	git ls-files 'app/*.cpp' 'keyboard/*.cpp' 'forms/*.cpp' 'help/*.cpp' 'kit/*.cpp' 'platform/*.cpp' \
	  'tools/*.cpp' | xargs -r -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet

format:
	clang-format -i $(SOURCES)

format-check:
	clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
