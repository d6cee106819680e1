# Two commands do the whole set-up: `make run` and `make test`.
JOBS ?= $(shell nproc)
RUNDATA := build/run-data
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

# Developers' builds treat every warning as an error; a plain cmake configure does not.
DEV := -G Ninja -DPAYTABLE_WERROR=ON
RELEASE_FLAGS := $(DEV) -DCMAKE_BUILD_TYPE=Release
TEST_FLAGS := $(DEV) -DCMAKE_BUILD_TYPE=Debug -DPAYTABLE_TESTS=ON -DPAYTABLE_SANITIZE=ON
FUZZ_FLAGS := $(DEV) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAYTABLE_FUZZ=ON
BENCH_FLAGS := $(DEV) -DCMAKE_BUILD_TYPE=Release -DPAYTABLE_BENCH=ON
CLANG := CC=clang CXX=clang++

# $(call build,DIR,FLAGS[,ENV]): configure DIR once, then build it.
build = test -f $(1)/build.ninja || $(3) cmake -S . -B $(1) $(2); cmake --build $(1) -j $(JOBS)

.PHONY: run test test-terminals test-clang fuzz bench tidy format format-check install uninstall \
	package lint-package screenshots clean

run:
	@scripts/deps.sh
	$(call build,build/release,$(RELEASE_FLAGS))
	scripts/run.sh build/release $(RUNDATA)

test:
	@scripts/deps.sh test package
	$(call build,build/test,$(TEST_FLAGS))
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE x11

# The program in real terminal emulators under Xvfb, typed at through XTEST (tests/x11); the
# screenshots are kept in build/test/screenshots. TERMINALS: any of these.
TERMINALS ?= xterm xterm-underline urxvt lxterminal kitty alacritty
test-terminals:
	@scripts/deps.sh test terminals
	$(call build,build/test,$(TEST_FLAGS))
	cd build/test && ctest --output-on-failure --timeout 300 -L x11 -R '^x11_($(subst $() ,|,$(strip $(TERMINALS))))$$'

# The tests built with Clang too, whose warnings differ from GCC's; the unit tests run.
test-clang:
	@scripts/deps.sh test clang
	$(call build,build/clang,$(TEST_FLAGS),$(CLANG))
	cd build/clang && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE 'e2e|pty|x11'

fuzz:
	@scripts/deps.sh fuzz
	$(call build,build/fuzz,$(FUZZ_FLAGS),$(CLANG))
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh build/fuzz

bench:
	@scripts/deps.sh bench
	$(call build,build/bench,$(BENCH_FLAGS))
	scripts/bench.sh build/bench

# clang-tidy over the product code (.clang-tidy), every warning an error; it reads the
# compile commands of the Clang build, configured afresh so that they name every source.
tidy:
	@scripts/deps.sh test clang lint
	$(CLANG) cmake -S . -B build/clang $(TEST_FLAGS) >/dev/null
	scripts/tidy.sh build/clang

format:
	@scripts/deps.sh lint
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@scripts/deps.sh lint
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# CMake's install: the binary and the manual page under PREFIX (and DESTDIR, for packaging).
# It installs no packages: scripts/deps.sh (or `make run`) does that. What it put there is kept
# in build/release/installed.txt, which `make uninstall` removes again (a later install into
# another DESTDIR would rewrite CMake's own install_manifest.txt).
install:
	$(call build,build/release,$(RELEASE_FLAGS))
	cmake --install build/release --prefix $(PREFIX)
	cp build/release/install_manifest.txt build/release/installed.txt

uninstall:
	scripts/uninstall.sh build/release/installed.txt

# The Debian source package and its binary packages, built by dpkg-buildpackage -us -uc from
# the tree git has (debian/, scripts/package.sh): build/package/paytable_<version>.dsc, the .debs,
# the .buildinfo and the .changes. The same tree gives the same .debs, wherever and whenever it
# is built: their times are debian/changelog's. DEB_BUILD_OPTIONS=nocheck leaves out the tests.
package:
	@scripts/deps.sh package
	scripts/package.sh build/package $(JOBS)

# The packages checked as Debian checks its own: lintian --pedantic on the .changes (the source
# package and the binary ones), no error and no warning; hardening-check and readelf on the
# binary for its hardening and its shared libraries.
lint-package: package
	@scripts/deps.sh lint-package
	scripts/lint_package.sh build/package

# The README's pictures, from the real program in tmux: doc/*.png.
screenshots:
	@scripts/deps.sh screenshots
	$(call build,build/release,$(RELEASE_FLAGS))
	scripts/screenshots.sh build/release

clean:
	rm -rf build
