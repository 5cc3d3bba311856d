#pragma once
// The device selection kept around the advanced autoprogramming dialog: the
// device index, the parameter text, the configuration bytes and the secret
// selection, so that what the dialog's runs change does not outlive it.

#include <array>
#include <cstdint>
#include <vector>

class COptionSnapshot {
public:
    void save();
    // Selects the stored device again without reallocation (the main buffer
    // grows when it is smaller than the device), applies the parameter text,
    // and writes back the configuration when its size is unchanged and the
    // secret selection.
    void restore();

    int devIndex() const { return m_devIndex; }

private:
    int m_devIndex = -1;
    std::vector<char> m_params;
    std::vector<uint8_t> m_config;
    std::array<uint8_t, 128> m_secret{};
};

COptionSnapshot& optionSnapshot();
