#pragma once
// Settings storage with registry semantics: keys with subkeys, string values.
//
// A key is a path of components below the product key, separated by a
// backslash: "" is the product key itself, "COM3", "zel\Recent File List".
// Values are byte strings and round-trip byte-exact.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

class ISettingsBackend {
public:
    virtual ~ISettingsBackend() = default;
    virtual std::optional<std::string> read(const std::string& key, const std::string& name) = 0;
    virtual void write(const std::string& key, const std::string& name, const std::string& text) = 0;
    virtual bool exists(const std::string& key, const std::string& name) = 0;
    // Removes the key, its values and all its subkeys; "" empties the product key.
    virtual void removeTree(const std::string& key) = 0;
    // Makes the writes durable; false when the store could not be written.
    virtual bool sync() = 0;
};

// INI file through QSettings (IniFormat).  Key components become groups, with
// '/' and '%' inside a component percent-encoded; the product key's own values
// live in [General].
class IniSettingsBackend : public ISettingsBackend {
public:
    explicit IniSettingsBackend(const std::string& filePath);
    ~IniSettingsBackend() override;

    // $XDG_CONFIG_HOME/Ardo Ltd./Tavik Quillon.ini
    static std::string defaultPath();

    std::optional<std::string> read(const std::string& key, const std::string& name) override;
    void write(const std::string& key, const std::string& name, const std::string& text) override;
    bool exists(const std::string& key, const std::string& name) override;
    void removeTree(const std::string& key) override;
    bool sync() override;

    const std::string& filePath() const { return m_path; }

private:
    // The changes since the last good sync, replayed into a fresh QSettings
    // when a sync failed (QSettings keeps its first error for good).
    struct Change {
        bool remove = false;  // removeTree(key), else write(key, name, text)
        std::string key, name, text;
    };
    void apply(const Change& change);

    std::string m_path;
    std::unique_ptr<QSettings> m_settings;
    std::vector<Change> m_unsynced;
};

// In-memory store for tests.
class MemorySettingsBackend : public ISettingsBackend {
public:
    std::optional<std::string> read(const std::string& key, const std::string& name) override;
    void write(const std::string& key, const std::string& name, const std::string& text) override;
    bool exists(const std::string& key, const std::string& name) override;
    void removeTree(const std::string& key) override;
    bool sync() override { return true; }

    // key -> (value name -> text); keys are stored as given.
    const std::map<std::string, std::map<std::string, std::string>>& keys() const { return m_keys; }

private:
    std::map<std::string, std::map<std::string, std::string>> m_keys;
};
