/*
 * Converts a colour between 8-bit RGB and hue, luminance and saturation on demand. Two flags
 * record which side is current: a setter marks its own side valid and the other stale, while
 * getters and single-component setters first call needRgb or needHls to rebuild the side they
 * touch. At least one flag must stay true, because each conversion takes the other side as its
 * source.
 */
#include "ui/hls_color.h"

#include <algorithm>

namespace {

// Piecewise linear around the hue circle: climbs from m1 to m2 over 0..60, holds m2 up to 180,
// falls back to m1 at 240 and stays there. A single wrap is enough for a hue of 0..360 shifted by
// 120 either way.
float channel(float m1, float m2, float h)
{
    if (h > 360)
        h -= 360;
    else if (h < 0)
        h += 360;
    if (h < 60)
        return m1 + (m2 - m1) * h / 60;
    if (h < 180)
        return m2;
    if (h < 240)
        return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

// Truncates rather than rounds, so 0.5 gives 127; the clamp stops an out-of-range value from
// wrapping in the byte.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v * 255), 0, 255)); }

}  // namespace

CHlsColor::CHlsColor(uint32_t colorref)
    : m_red(static_cast<uint8_t>(colorref & 0xFF)),
      m_green(static_cast<uint8_t>((colorref >> 8) & 0xFF)),
      m_blue(static_cast<uint8_t>((colorref >> 16) & 0xFF))
{
}

void CHlsColor::toHls()
{
    const float r = m_red, g = m_green, b = m_blue;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float d = mx - mn;
    m_luminance = (mx + mn) / 510;
    if (mx == mn) {
        m_saturation = 0;
        m_hue = 0;
    } else {
        // Neither divisor can be 0 here: both would need all channels equal, which the branch
        // above has taken.
        m_saturation = m_luminance <= 0.5f ? d / (mx + mn) : d / (510 - mx - mn);
        // Tested in this order; a later match replaces an earlier one.
        if (r == mx)
            m_hue = (6 + (g - b) / d) * 60;
        if (g == mx)
            m_hue = (2 + (b - r) / d) * 60;
        if (b == mx)
            m_hue = (4 + (r - g) / d) * 60;
        // Only the red case can pass 360: (255, 128, 0) gives about 390 and wraps to 30. Pure red
        // stays at 360, not 0.
        if (m_hue > 360)
            m_hue -= 360;
    }
    m_hlsValid = true;
}

void CHlsColor::toRgb()
{
    const float l = m_luminance, s = m_saturation;
    if (s == 0) {
        m_red = m_green = m_blue = toByte(l);
    } else {
        // m2 and m1 are the highest and lowest channel values; luminance 0.5 with saturation 1
        // gives 1 and 0.
        const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
        const float m1 = 2 * l - m2;
        m_red = toByte(channel(m1, m2, m_hue + 120));
        m_green = toByte(channel(m1, m2, m_hue));
        m_blue = toByte(channel(m1, m2, m_hue - 120));
    }
    m_rgbValid = true;
}

void CHlsColor::needRgb()
{
    if (!m_rgbValid)
        toRgb();
}

void CHlsColor::needHls()
{
    if (!m_hlsValid)
        toHls();
}

uint32_t CHlsColor::getRgb()
{
    needRgb();
    return uint32_t{m_red} | (uint32_t{m_green} << 8) | (uint32_t{m_blue} << 16);
}

void CHlsColor::setRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    m_red = red;
    m_green = green;
    m_blue = blue;
    m_rgbValid = true;
    m_hlsValid = false;
}

void CHlsColor::setRed(uint8_t value)
{
    needRgb();
    m_red = value;
    m_hlsValid = false;
}

void CHlsColor::setGreen(uint8_t value)
{
    needRgb();
    m_green = value;
    m_hlsValid = false;
}

void CHlsColor::setBlue(uint8_t value)
{
    needRgb();
    m_blue = value;
    m_hlsValid = false;
}

uint8_t CHlsColor::getRed()
{
    needRgb();
    return m_red;
}

uint8_t CHlsColor::getGreen()
{
    needRgb();
    return m_green;
}

uint8_t CHlsColor::getBlue()
{
    needRgb();
    return m_blue;
}

void CHlsColor::setHls(float hue, float luminance, float saturation)
{
    m_hue = hue;
    m_luminance = luminance;
    m_saturation = saturation;
    m_hlsValid = true;
    m_rgbValid = false;
}

void CHlsColor::setHue(float value)
{
    needHls();
    m_hue = value;
    m_rgbValid = false;
}

void CHlsColor::setSaturation(float value)
{
    needHls();
    m_saturation = value;
    m_rgbValid = false;
}

void CHlsColor::setLuminance(float value)
{
    needHls();
    m_luminance = value;
    m_rgbValid = false;
}

float CHlsColor::getHue()
{
    needHls();
    return m_hue;
}

float CHlsColor::getSaturation()
{
    needHls();
    return m_saturation;
}

float CHlsColor::getLuminance()
{
    needHls();
    return m_luminance;
}
