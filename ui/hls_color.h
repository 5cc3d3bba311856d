#pragma once
// CHlsColor: a colour kept as RGB and as hue, luminance and saturation; each
// side is brought up to date from the other on first use after a change.

#include <cstdint>

class CHlsColor {
public:
    explicit CHlsColor(uint32_t colorref = 0);

    uint32_t getRgb();
    void setRgb(uint8_t red, uint8_t green, uint8_t blue);
    void setRed(uint8_t value);
    void setGreen(uint8_t value);
    void setBlue(uint8_t value);
    uint8_t getRed();
    uint8_t getGreen();
    uint8_t getBlue();

    // Hue in degrees, luminance and saturation 0..1.
    void setHls(float hue, float luminance, float saturation);
    void setHue(float value);
    void setSaturation(float value);
    void setLuminance(float value);
    float getHue();
    float getSaturation();
    float getLuminance();

private:
    void toHls();
    void toRgb();
    void needRgb();
    void needHls();

    uint8_t m_red = 0, m_green = 0, m_blue = 0;
    float m_hue = 0, m_saturation = 0, m_luminance = 0;
    bool m_rgbValid = true;
    bool m_hlsValid = false;
};
