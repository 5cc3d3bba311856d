#pragma once
// Help topics: a pure map from command id to topic number, and the display
// of a topic as <program dir>/help/<topic>.html.

#include <string>

// The topic of a command id; 0 for every command without one.
int helpTopicForCommand(int id);
// The page of a topic in a program directory ("<dir>help/<topic>.html").
std::string helpTopicPath(const std::string& programDir, int topic);
// Opens the topic's page when the file exists; otherwise writes a trace line.
// False when nothing was opened.
bool showHelpTopic(int topic);
