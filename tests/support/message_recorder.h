// What the user would have been told, recorded in place of the message boxes, with the user's
// answers given back in turn. Every test that drives a command reads its messages here.
#pragma once

#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/message.h"

struct ShownMessage {
  std::string text;
  std::string caption;
  unsigned type;

  bool operator==(const ShownMessage& other) const {
    return text == other.text && caption == other.caption && type == other.type;
  }
};

inline std::ostream& operator<<(std::ostream& out, const ShownMessage& message) {
  return out << "{" << message.text << " | " << message.caption << " | type " << message.type
             << "}";
}

// Takes the messages for as long as it lives, then puts back the handler it found. Each
// message is answered with the next of `answers`, or OK once they are used up.
class MessageRecorder {
 public:
  explicit MessageRecorder(std::deque<int> script = {}) : answers(std::move(script)) {
    m_previous = SetMessageHandler(
        [this](const std::string& text, const std::string& caption, unsigned type) {
          shown.push_back({text, caption, type});
          if (answers.empty()) return static_cast<int>(WG_IDOK);
          const int answer = answers.front();
          answers.pop_front();
          return answer;
        });
  }
  ~MessageRecorder() { SetMessageHandler(m_previous); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  // The texts shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : shown) texts.push_back(message.text);
    return texts;
  }

  std::vector<ShownMessage> shown;
  std::deque<int> answers;

 private:
  MessageHandler m_previous;
};
