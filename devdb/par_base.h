#pragma once
// Programming parameters of the current device: the selected set, the values
// in the device's value block, their text form, and the parameter base file
// (qm401.par, qm505.par).

#include <cstdio>
#include <string>
#include <vector>

#include "devdb/param_tables.h"

struct ParamInfo {
    int type = 0;
    int value = 0;
    int min = 0;
    int max = 0;
};

constexpr const char* kParBaseHeader = "Parameter Base v2.1";

void selectParamSet();
int paramCount();
bool getParam(int index, ParamInfo& info);
void setParam(int index, int value);
// The record of parameter index, or null.
const ParRecord* paramRecord(int index);

// The parameter text; its length, or -1 when a library-limited record has no
// key.  resolveAutoId: the text for the programmer (clears the ident mark).
int paramsToText(std::string& out, bool resolveAutoId);
void paramsFromText(const std::string& text);
void setParamFromText(const char* text, int index);

// 0, 1 empty file, 2 wrong version.
int readParFile(FILE* stream, bool verbose);
void loadParFile();
// 0, or -1 with the file as it was.
int writeParFile(const std::string& path);
int saveParFile();
// The model's base (1 "qm401.par", else "qm505.par"), unless replaced.
std::string getParFileName(int model);
void setParFileName(const std::string& path);

bool paramsChanged();
void setParamsChanged(bool on);
bool resendRequested();
void setResendRequest(bool on);

// The current device's base line "manufacturer,type,name,parameters".
std::string currentParLine();
