/*
 * Keeps one shared copy of the device selection; save must run before restore, since a fresh
 * snapshot holds index -1 and no parameters.
 */
#include "autoprog/option_snapshot.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "buffers/device_context.h"
#include "devdb/par_base.h"
#include "devdb/settip.h"
#include "engine/engine_context.h"

COptionSnapshot& optionSnapshot()
{
    static COptionSnapshot snapshot;
    return snapshot;
}

void COptionSnapshot::save()
{
    std::string text;
    paramsToText(text, false);
    m_params.assign(text.begin(), text.end());
    m_params.push_back('\0');
    // The text is zero-terminated and padded to at least 1024 characters; a longer one keeps its
    // full length.
    if (m_params.size() < 1024)
        m_params.resize(1024, '\0');
    const DeviceContext& d = devCtx();
    m_devIndex = d.devIndex;
    m_config.assign(2u * (d.cfgSize + d.cfgSize2), 0);
    if (!d.cfgBuf.empty())
        std::copy_n(d.cfgBuf.begin(), std::min(m_config.size(), d.cfgBuf.size()), m_config.begin());
    std::copy_n(engineCtx().secretSel.begin(), 128, m_secret.begin());
}

void COptionSnapshot::restore()
{
    DeviceContext& d = devCtx();
    // The index goes first, because settip selects the device by it; parameters and configuration
    // are then applied to that device.
    d.devIndex = m_devIndex;
    settip(false);
    paramsFromText(std::string(m_params.data(), ::strnlen(m_params.data(), m_params.size())));
    if (!d.cfgBuf.empty() && d.cfgBuf.size() == m_config.size())
        std::copy(m_config.begin(), m_config.end(), d.cfgBuf.begin());
    std::copy_n(m_secret.begin(), 128, engineCtx().secretSel.begin());
}
