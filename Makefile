# Velnaro: make run builds and starts the program, make test runs every test.
# Both install what is missing first (Debian 12) and are safe to repeat.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNARO_WERROR=ON

.PHONY: all deps configure build run test unit gui integration bench format clean install deb deb-check demo

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program and its helpers: starting it needs no test to be built.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velnaro
	./$(BUILD)/velnaro

test: build
	@scripts/prepare-test-user.sh
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

unit gui integration: build
	@scripts/prepare-test-user.sh
	cd $(BUILD) && ctest --output-on-failure -L $@

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

# The package is a release build of the program alone, in a build tree of its
# own; the .deb lands in $(BUILD). deb-check builds it and runs lintian,
# appstreamcli and man on it.
# It is compiled with Debian's optimisation and hardening flags (as
# dpkg-buildflags gives them: -O2, not CMake's -O3, whose false alarms in
# GCC 12's string code would stop a package build) and without the compiler's
# ident section, which stripping leaves in place. Warnings do not stop it: the
# build of `make build` and `make test` treats them as errors. The prefix is
# the package's, so that the program looks for its network module where the
# package puts it (/usr/lib/<triplet>/velnaro/modules).
DEB_BUILD ?= $(BUILD)/deb
deb_flags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))
deb: deps
	@cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNARO_WERROR=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr -DVELNARO_BUILD_TESTS=OFF -DVELNARO_BUILD_BENCH=OFF \
		-DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
		-DCMAKE_C_FLAGS="$(call deb_flags,CPPFLAGS) $(call deb_flags,CFLAGS) -fno-ident" \
		-DCMAKE_CXX_FLAGS="$(call deb_flags,CPPFLAGS) $(call deb_flags,CXXFLAGS) -fno-ident" \
		-DCMAKE_EXE_LINKER_FLAGS="$(call deb_flags,LDFLAGS)" \
		-DCMAKE_MODULE_LINKER_FLAGS="$(call deb_flags,LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB -B $(abspath $(BUILD))

deb-check: deb
	@scripts/check-package.sh $(BUILD)/velnaro_*_amd64.deb

# A live test channel on 127.0.0.1 and a channel list that points at it.
demo: deps
	@tools/demo.sh

clean:
	rm -rf $(BUILD)
