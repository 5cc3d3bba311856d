#pragma once
// Looking for programmers on every port: the scan of scan mode, which lists
// each one found with its serial number, and the first-run auto-detection,
// which leaves the link settings pointing at the first one that answers.

void scanPorts();
// 0 when a programmer answered, -1 otherwise.
int autoDetect();
