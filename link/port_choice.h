#pragma once
// Choosing and opening the link's port, the COM list and the baud table.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Opens the link: n < 0 is the configured port.  0 or negative; linkState
// becomes 1 on failure, else 0.
int openPort(int n);
int openPortDefault();
// openPortDefault on the operation thread.
int openPortInWorker();

// A COM link: linkUsbCom is 1 and there is a COM port (or linkPort is a
// "/dev/" path).  Also decides the byte stuffing.
bool isCom();
void setLinkUsbCom(int value);

int getBaudRate();
int getLinkSpeed();
// 0 and the port reopened, or -1 (not in the table, nothing changed).
int setBaudRate(int baud);
// The baud of a table index, 0 when the index is outside the table.
int baudOfIndex(int index);

// Calls add for every COM port of the machine in the port map's order; 1.
int enumComPorts(const std::function<void(const std::string&)>& add);
// Enumerated once per run.
const std::vector<std::string>& getComPortList();
std::string getPortName();
int getPortIndex();
void selectComPort(int i);
std::vector<std::string> getUsbPortNames();
std::vector<uint8_t> getUsbBusyList();
std::string getOpenPortName();
