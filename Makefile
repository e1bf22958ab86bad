# Velnaro: make run builds and starts the program, make test runs every test.
# Both install what is missing first (Debian 12) and are safe to repeat.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNARO_WERROR=ON

.PHONY: all deps configure build run test unit gui integration bench format clean install deb demo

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

deb: build
	cd $(BUILD) && cpack -G DEB

# A live test channel on 127.0.0.1 and a channel list that points at it.
demo: deps
	@tools/demo.sh

clean:
	rm -rf $(BUILD)
