/*
 * Keeps one handler for the whole program in a function-local static, built on first use, which
 * showing a message calls and installing another replaces.
 */
#include "core/message.h"

#include <utility>

namespace {
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}
}  // namespace

int ShowMessage(const std::string& text, unsigned type, const std::string& caption) {
  const MessageHandler& handler = Handler();
  return handler ? handler(text, caption, type) : WG_IDOK;
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}
