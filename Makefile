# Two commands do the whole set-up: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE := build/release
TESTBUILD := build/test
FUZZBUILD := build/fuzz
RUNDATA := build/run-data

PREFIX ?= /usr/local

.PHONY: deps run test fuzz bench install screenshots clean

deps:
	@scripts/deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAYTABLE_TESTS=OFF

run: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	scripts/run.sh $(RELEASE) $(RUNDATA)

$(TESTBUILD)/build.ninja:
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAYTABLE_SANITIZE=ON

test: deps $(TESTBUILD)/build.ninja
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

fuzz:
	@scripts/deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAYTABLE_FUZZ=ON
	cmake --build $(FUZZBUILD) -j $(JOBS)
	scripts/fuzz.sh $(FUZZBUILD)

bench: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	scripts/bench.sh $(RELEASE)

# CMake's install: the binary and the manual page under PREFIX (and DESTDIR, for packaging).
install: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	cmake --install $(RELEASE) --prefix $(PREFIX)

# The README's pictures, from the real program in tmux: doc/*.png.
screenshots: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	scripts/screenshots.sh $(RELEASE)

clean:
	rm -rf build
