# make run  - install what is missing, build, and start Quilo
# make test - install what is missing, build the test configuration, run every suite
#             (QUILO_CI=1: a suite whose tool is missing fails instead of being left out;
#             the fuzz targets included, each over its corpus plus a short run, in
#             $(TEST_BUILD_DIR)/fuzz-build)
# make soak - the long statistical runs, apart from `make test`: the kill loop
#             at 200 kills and every fuzz target for FUZZ_SECONDS (default 60)
# make fuzz  - run every fuzz target for FUZZ_SECONDS (default 60) each
.PHONY: run test soak fuzz deps frontend frontend-test build build-test clean

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test

deps:
	bash scripts/setup-deps

frontend: deps
	cd frontend && npm run build

build: frontend
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILO_TESTS=OFF \
	  -DQUILO_AUTOMATION=OFF -DQUILO_WERROR=OFF \
	  -DQUILO_CONTEXT=$(CURDIR)/app-context/settings.json \
	  -DQUILO_FRONTEND_BUILD=$(CURDIR)/frontend/build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quilo

run: build
	bash scripts/install-desktop-entry $(CURDIR)/$(BUILD_DIR)/src/main/app/quilo
	$(BUILD_DIR)/src/main/app/quilo

# The test build embeds a front end built against the local stand-ins.
frontend-test: deps
	cd frontend && QUILO_CONTEXT=$(CURDIR)/app-context/settings.test.json \
	  QUILO_FRONTEND_OUT=$(CURDIR)/frontend/build-test npm run build

build-test: frontend-test
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILO_SANITIZE=ON -DQUILO_TESTS=ON \
	  -DQUILO_AUTOMATION=ON -DQUILO_WERROR=ON -DQUILO_CI=$(if $(QUILO_CI),ON,OFF) \
	  -DQUILO_CONTEXT=$(CURDIR)/app-context/settings.test.json \
	  -DQUILO_FRONTEND_BUILD=$(CURDIR)/frontend/build-test
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	if command -v clang++-16 >/dev/null; then \
	  FUZZ_BUILD_DIR=$(CURDIR)/$(TEST_BUILD_DIR)/fuzz-build JOBS=$(JOBS) \
	  QUILO_FRONTEND_BUILD=$(CURDIR)/frontend/build-test bash scripts/fuzz build; fi

FUZZ_SECONDS ?= 60

test: build-test
	bash scripts/run-tests $(TEST_BUILD_DIR)

soak: build-test
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/soak $(TEST_BUILD_DIR)

fuzz: frontend-test
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz run

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) build-fuzz frontend/build frontend/build-test frontend/build-injected
