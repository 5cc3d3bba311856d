/*
 * Stores named byte strings under backslash-separated keys, either in an INI file through
 * QSettings or in nested maps. In the INI variant, reads and existence checks turn key and name
 * into an encoded slash path and ask QSettings directly. Writes and tree removals are first logged
 * in m_unsynced and then carried out by apply, so that sync can replay them in order into a fresh
 * QSettings after an error. The log is emptied only by a sync that succeeds.
 */
#include "platform/settings_backend.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

// One key component or value name as one QSettings path element: '/' would
// split it and '%' must stay unambiguous.
QString encodeComponent(const std::string& component)
{
    // "a/b%" becomes "a%2Fb%25"; escaping '%' as well keeps a literal "%2F" apart from an escaped
    // slash.
    std::string out;
    out.reserve(component.size());
    for (char c : component) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// "zel\Recent File List" -> "zel/Recent File List"; "" -> "".
QString groupPath(const std::string& key)
{
    QString path;
    std::size_t start = 0;
    // Empty components are skipped, so leading, trailing and doubled backslashes add no slash.
    // When the last component ends at size(), start becomes size() + 1 and the loop stops.
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos)
            end = key.size();
        if (end > start) {
            if (!path.isEmpty())
                path += QLatin1Char('/');
            path += encodeComponent(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

QString valuePath(const std::string& key, const std::string& name)
{
    QString group = groupPath(key);
    QString value = encodeComponent(name);
    return group.isEmpty() ? value : group + QLatin1Char('/') + value;
}

} // namespace

IniSettingsBackend::IniSettingsBackend(const std::string& filePath)
    : m_path(filePath),
      m_settings(std::make_unique<QSettings>(QFile::decodeName(QByteArray::fromStdString(filePath)),
                                             QSettings::IniFormat))
{
}

// Defined here because unique_ptr needs the full QSettings type to delete it, and the header only
// declares it.
IniSettingsBackend::~IniSettingsBackend() = default;

std::string IniSettingsBackend::defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFile::encodeName(dir + QStringLiteral("/Ardo Ltd./Tavik Quillon.ini")).toStdString();
}

std::optional<std::string> IniSettingsBackend::read(const std::string& key, const std::string& name)
{
    QVariant v = m_settings->value(valuePath(key, name));
    if (!v.isValid())
        return std::nullopt;
    // A byte array is what apply stores for text that is not UTF-8; toString would decode those
    // bytes and change them.
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray().toStdString();
    case QMetaType::QStringList:
        // A hand-written "a=4,6" reads back as a list.
        return v.toStringList().join(QLatin1Char(',')).toUtf8().toStdString();
    default:
        return v.toString().toUtf8().toStdString();
    }
}

bool IniSettingsBackend::exists(const std::string& key, const std::string& name)
{
    return m_settings->contains(valuePath(key, name));
}

void IniSettingsBackend::write(const std::string& key, const std::string& name, const std::string& text)
{
    // Logged before it is applied, so a change that QSettings fails to store is still there for
    // the replay.
    m_unsynced.push_back({false, key, name, text});
    apply(m_unsynced.back());
}

void IniSettingsBackend::removeTree(const std::string& key)
{
    m_unsynced.push_back({true, key, {}, {}});
    apply(m_unsynced.back());
}

void IniSettingsBackend::apply(const Change& change)
{
    if (!change.remove) {
        QByteArray bytes = QByteArray::fromStdString(change.text);
        QString asText = QString::fromUtf8(bytes);
        // Text that is not exactly UTF-8 (a CP1251 device name, say) goes in
        // as bytes, so that it reads back unchanged.
        if (asText.toUtf8() == bytes)
            m_settings->setValue(valuePath(change.key, change.name), asText);
        else
            m_settings->setValue(valuePath(change.key, change.name), bytes);
        return;
    }
    // A key without any component, "" or only backslashes, stands for the product key, so the
    // whole store is emptied.
    QString group = groupPath(change.key);
    if (group.isEmpty()) {
        m_settings->clear();
        return;
    }
    // QSettings::remove also drops a value of the same name in the parent
    // key, which a registry key deletion leaves alone.
    QVariant sameNamedValue = m_settings->value(group);
    // The value has to be fetched before this call, which would delete it together with the group.
    m_settings->remove(group);
    if (sameNamedValue.isValid())
        m_settings->setValue(group, sameNamedValue);
}

bool IniSettingsBackend::sync()
{
    if (m_settings->status() != QSettings::NoError) {
        // A QSettings keeps its first error for good: retry with a fresh one
        // that gets every change since the last good sync.
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
        // Order matters: a removeTree followed by a write under the same key must end with the
        // value present. apply does not log, so the vector is not changed while it is walked.
        for (const Change& change : m_unsynced)
            apply(change);
    }
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        return false;
    m_unsynced.clear();
    return true;
}

std::optional<std::string> MemorySettingsBackend::read(const std::string& key, const std::string& name)
{
    // find instead of operator[], so that a lookup does not add an empty key to keys().
    auto k = m_keys.find(key);
    if (k == m_keys.end())
        return std::nullopt;
    auto v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

void MemorySettingsBackend::write(const std::string& key, const std::string& name, const std::string& text)
{
    m_keys[key][name] = text;
}

bool MemorySettingsBackend::exists(const std::string& key, const std::string& name)
{
    auto k = m_keys.find(key);
    return k != m_keys.end() && k->second.count(name) != 0;
}

void MemorySettingsBackend::removeTree(const std::string& key)
{
    if (key.empty()) {
        m_keys.clear();
        return;
    }
    // The backslash keeps siblings out: removing "COM3" takes "COM3" and "COM3\x" but leaves
    // "COM30".
    const std::string prefix = key + '\\';
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->first == key || it->first.compare(0, prefix.size(), prefix) == 0)
            it = m_keys.erase(it);
        else
            ++it;
    }
}
