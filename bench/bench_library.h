#pragma once
// The device library a device-list benchmark runs on: qm401.mlb of a
// generated library directory, with the modules the manifest marks
// selectable.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

#include "devdb/dev_library.h"
#include "devdb/device_list.h"

inline bool loadBenchLibrary(const std::string& dir)
{
    if (!openDevLibrary(dir + "/qm401.mlb") || loadDevBase() != 0) {
        std::fprintf(stderr, "cannot load %s/qm401.mlb\n", dir.c_str());
        return false;
    }
    buildNameTables();
    QFile file(QString::fromStdString(dir + "/manifest.json"));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray devices =
            QJsonDocument::fromJson(file.readAll()).object().value("qm401.mlb").toObject().value("devices").toArray();
        for (int i = 0; i < devices.size() && i < devCount(); ++i)
            setModuleMark(i, devices.at(i).toObject().value("selectable").toBool());
    }
    std::printf("library %s/qm401.mlb: %d devices\n", dir.c_str(), devCount());
    return true;
}
