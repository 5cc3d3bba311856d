#pragma once
// The whole-device operations the command layer runs for the menu, the
// scripts and autoprogramming.  Results: 0 success, -1 failure unless
// said otherwise; from and to as the command layer passes them, -1
// meaning the whole area.

int programDevice(long from, long to);
int readDevice(long from, long to);
// -1 whenever a difference was found or an area failed.
int compareDevice(long from, long to);
int compareBlock(long from, long to, bool eeprom);
int blankCheck();
int dataFitCheckDevice();
// 0 fits, 1 (a PLD's check stopped at a misfit), -1 otherwise.
int dataFitCheck(long from, long to);
int checkTestVectors();
int readConfig(int index);
int readIdents();
