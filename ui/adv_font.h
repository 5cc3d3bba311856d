#pragma once
// A font description made in one call, usable as a QFont and as a FontSpec (for
// example by a drawn table).

#include <QFont>

#include "common/font_spec.h"

class CAdvFont : public FontSpec {
public:
    // height is a signed pixel height (its magnitude is used).
    bool create(const char* face, int height, bool bold, bool italic);
    QFont qfont() const;
};
