#pragma once
// A window whose page is the call page in the browser: what the test build's
// read of that page reaches through the app's own debugging pipe.
#include <memory>

#include "call_window/call_page.hpp"

namespace quilo::call_window {

class CallPageHost {
 public:
  virtual ~CallPageHost() = default;
  // The page while the window lives, else null.
  virtual std::shared_ptr<CallPage> call_page() const = 0;
};

}  // namespace quilo::call_window
