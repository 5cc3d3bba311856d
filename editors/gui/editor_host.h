#pragma once
// What the editors need from the layers above them, installed by the
// application.  Every default does nothing (help: the toolkit's topic).

#include <functional>
#include <string>

#include "buffers/file_range.h"

class IDataExch;
class QPrinter;
class QWidget;

enum class BlockOp { Read, Compare, Program, DataFit };

struct EditorHost {
    std::function<void()> markModified;
    std::function<void(std::function<void()> fn)> postOperation;
    std::function<int(BlockOp kind, uint32_t from, uint32_t to, bool m)> blockOperation;
    std::function<void(const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch)> showCheckSum;
    std::function<void(const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch)> showCrc32;
    std::function<void(const FileRange& range)> loadBlockFile;
    std::function<void(const FileRange& range)> saveBlockFile;
    // The document's load/save record that the block commands start from.
    std::function<FileRange()> loadSaveRecord;
    std::function<void(int topic)> help;
    std::function<QPrinter*()> printer;
    std::function<void(QWidget* editor)> setActiveEditor;
    std::function<void(int id)> sendCommand;
    std::function<void(const std::string& path)> clipboardFileWritten;
    std::function<void(bool on)> setPopupHelp;
    std::function<void(bool eeprom, const std::string& addressFormat, int radix, bool word)> publishViewFormat;
    // The document's path and title for the printed header.
    std::function<std::string()> documentPath;
    std::function<std::string()> documentTitle;
};

EditorHost& editorHost();
void resetEditorHost();
