#pragma once
// The extension base: per chip, the file extension and format last chosen
// and the memory areas its files and operations cover.  Kept in memory as a
// map from the chip's display name; read from and written to the model's
// text file (qm401.ext, qm505.ext).

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "buffers/file_range.h"

class ExtRecord {
public:
    ExtRecord() = default;
    ExtRecord(const std::string& ext, int format, const MemAreas& areas);
    explicit ExtRecord(const std::string& text);

    // "ext:format:isMain:isEeprom:isConfig"
    std::string toText() const;
    // Splits at ':'; a flag is set exactly when its field is "1"; missing
    // fields keep their values.
    void fromText(const std::string& text);
    void getFile(std::string& extOut, int& formatOut) const;
    void setFile(const std::string& extIn, int formatIn);
    void setAreas(const MemAreas& areas);
    MemAreas getAreas() const;

    std::string ext;
    int format = 1;
    uint32_t isMain = 1;
    uint32_t isConfig = 1;
    uint32_t isEeprom = 1;
};

using ExtBaseMap = std::map<std::string, ExtRecord>;

constexpr const char* kExtBaseHeader = "Extention Base v2.0";

// The model's file: "qm401.ext" (model 1) or "qm505.ext" in the library directory.
std::string getExtFileName(int model);

// A missing file is an empty base; a bad header ends the process (exit code 1).
void loadExtBase();
// The lines of an extension base into map; false for a bad header line.
bool parseExtBase(FILE* stream, ExtBaseMap& map);
// Replaces the model's file atomically; false when it could not be written.
bool saveExtBase(const ExtBaseMap& map);
bool saveExtBase();

ExtRecord* findExtRecord(int i);
// The current chip's record, or a default that is not put into the map.
const ExtRecord* getExtRecord();
// The default format of a file extension: hex/a90/s90 1, jed 4, pof 3, else 0.
int defaultFormatForExt(const std::string& ext);
// storeAreas false keeps the record's areas (all set for a new record)
// instead of taking the main frame's check boxes, which belong to the loaded
// chip.
void updateExtRecord(const std::string& ext, int format, bool storeAreas = true);
void storeChipAreas(int i);
void sendChipAreas();
void storeChipExt(bool save, bool storeAreas = true);
// The extension base and the device's line of the parameter base; storeAreas
// as for updateExtRecord.
void saveChipExt(bool storeAreas = true);
void saveOnExit();
void removeExtRecord(int i);
// Puts the record in for chip i (-1: the current chip).
void setExtRecord(int i, const ExtRecord& record);

// The clipboard transfer file that saveOnExit deletes; empty: none.
void setClipboardTransferFile(const std::string& path);
