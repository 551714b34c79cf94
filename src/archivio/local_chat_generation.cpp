/*
 * Keeps one chat counter for the whole process, starting at zero.
 */
#include "archivio/local_chat.hpp"

namespace quilo::archivio {

std::atomic<std::uint64_t>& local_chat_generation() {
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

}  // namespace quilo::archivio
