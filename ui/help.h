#pragma once
// The toolkit's way to open a help topic: the application installs the handler.

#include <functional>

namespace ui {

// Null removes the handler.
void setHelpHandler(std::function<void(int topic)> handler);
// Calls the handler with the topic; without one, traces the topic.
void showHelpTopic(int topic);

}  // namespace ui
