#pragma once
// Messages, confirmation, the abort flag, progress and tones.

#include <atomic>
#include <string>

// Report types (low byte); bits 8-15 are the silent mark.
enum : int { REPORT_WARNING = 5, REPORT_INFO = 6, REPORT_ERROR = 7, REPORT_SILENT = 0x100 };

extern std::atomic<int> g_msgFilterLevel;  // 0 all, 1 no information, 2 errors only, 3 nothing
extern std::atomic<int> g_abortFlag;       // the user asked to stop

int Report(int result, int type, const char* format, ...) __attribute__((format(printf, 3, 4)));
std::string GetReportText();

void ShowOkBox();
void OkBeep();
void ErrorBeep();
void Tone(int hz, int ms);

// 0 yes, -1 no.  Flag 0x80 asks even when confirmations are off.
int confirm(const std::string& question, int flags = 0);

void RequestAbort();
int TakeAbortRequest();
int CheckAbort();

void progressRange(long long from, long long to);
void progressReset();
int progressStep(long long count);
int ouprc(long long count);
// A programmer's progress answer (payload of length size).
int ouprcs(const unsigned char* answer, int size, long long requestAddress, long long requestSize);

int fileError(int code);
[[noreturn]] void fatalError(const std::string& text);
std::string GetLastErrorText();
void ShowLastError();

// Back to the start values: filter, abort flag, progress, report text (tests).
void resetMessagesState();
