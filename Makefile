# SPDX-License-Identifier: GPL-3.0-or-later
# Front door of the build. Every target installs what is missing first.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
FUZZERS = $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))

.PHONY: all deps build test test-asan tsan run bench fuzz deb format format-check translations clean

all: build

deps:
	@scripts/install-deps

build/build.ninja: | deps
	cmake --preset default

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

build-asan/build.ninja: | deps
	cmake --preset asan

test-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

build-tsan/build.ninja: | deps
	cmake --preset tsan

# The threaded parts (threads, events, frame queues, sound output) under ThreadSanitizer.
tsan: deps build-tsan/build.ninja
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

run: build
	scripts/run-demo

bench: build
	scripts/run-bench

build-fuzz/build.ninja: | deps
	cmake --preset fuzz

# Builds every fuzzer, writes its seeds, and runs each for FUZZ_SECONDS.
fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_SECONDS) $(FUZZERS)

# The Debian package of the programs, built apart from the tests with Debian's hardening
# flags, then checked by lintian; the programs' debug info goes to build-deb/debug. Not part
# of `make test`.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
build-deb/build.ninja: | deps
	CFLAGS="$$($(BUILDFLAGS) CFLAGS) $$($(BUILDFLAGS) CPPFLAGS)" \
	CXXFLAGS="$$($(BUILDFLAGS) CXXFLAGS) $$($(BUILDFLAGS) CPPFLAGS)" \
	LDFLAGS="$$($(BUILDFLAGS) LDFLAGS)" cmake --preset package

deb: deps build-deb/build.ninja
	@scripts/install-deps package
	cmake --build --preset package -j $(JOBS)
	rm -f build-deb/*.deb
	cd build-deb && cpack -G DEB
	scripts/split-debug build-deb/debug build-deb/bin/quorvan-viewer build-deb/bin/zrf \
		build-deb/bin/zrf-export build-deb/bin/zrf-evidence build-deb/bin/dvr-sim
	lintian --fail-on error build-deb/quorvan-viewer_*.deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# Refreshes the English translation file from the texts of src/app: new texts come in
# unfinished, vanished ones go. Translate the new entries, then build.
LUPDATE ?= $(or $(shell command -v lupdate 2>/dev/null),/usr/lib/qt6/bin/lupdate)
translations: deps
	$(LUPDATE) -locations none -no-obsolete -source-language ru_RU -target-language en_US -I src \
		src/app -ts src/app/resources/translations/quorvan_en.ts

clean:
	rm -rf build build-asan build-tsan build-fuzz build-deb
