# make run  - install what is missing, build, and start Quilo
# make test - install what is missing, build the test configuration, run every suite
.PHONY: run test deps frontend build build-test clean

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test

deps:
	bash scripts/setup-deps

frontend: deps
	cd frontend && npm run build

build: frontend
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILO_TESTS=OFF \
	  -DQUILO_CONTEXT=$(CURDIR)/app-context/settings.json
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quilo

run: build
	bash scripts/install-desktop-entry $(CURDIR)/$(BUILD_DIR)/src/main/app/quilo
	$(BUILD_DIR)/src/main/app/quilo

build-test: frontend
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILO_SANITIZE=ON -DQUILO_TESTS=ON \
	  -DQUILO_CONTEXT=$(CURDIR)/app-context/settings.test.json
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)

test: build-test
	bash scripts/run-tests $(TEST_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) frontend/build
