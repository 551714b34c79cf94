#pragma once
// The channels a page passed as "__CHANNEL__:<n>": messages go into its
// window's queue, for the document that made the call.
#include <cstdint>
#include <memory>
#include <string>

#include "shell/command_call.hpp"
#include "shell/gtk/page_window.hpp"

namespace quilo::shell::gtk {

class WindowChannel : public ChannelSink {
 public:
  WindowChannel(std::weak_ptr<PageWindow> window, std::uint32_t id, std::uint64_t document)
      : window_(std::move(window)), id_(id), document_(document) {}
  void deliver(std::string json_text) override {
    if (auto window = window_.lock()) window->queue_message(id_, std::move(json_text), document_);
  }

 private:
  std::weak_ptr<PageWindow> window_;
  std::uint32_t id_;
  std::uint64_t document_;
};

class WindowChannels : public ChannelSource {
 public:
  // The channels of the document that made the call, which is the one shown
  // while the call is being read.
  WindowChannels(std::weak_ptr<PageWindow> window, std::uint64_t document)
      : window_(std::move(window)), document_(document) {}
  std::shared_ptr<ChannelSink> channel(std::uint32_t id) override {
    return std::make_shared<WindowChannel>(window_, id, document_);
  }

 private:
  std::weak_ptr<PageWindow> window_;
  std::uint64_t document_;
};

}  // namespace quilo::shell::gtk
