#pragma once
// The application context of this build: identity, the main window and the
// embedded front end, all from constant data generated at build time.
#include "common/result.hpp"
#include "shell/application.hpp"

namespace quilo::app {

Result<shell::AppContext> build_app_context();

}  // namespace quilo::app
