#pragma once
// What the header strips above the editors draw: their height and the texts
// with their positions in the editor's unscrolled coordinates.  The widgets
// paint the raised panel, then these texts shifted by the scroll position.

#include <cstdint>
#include <string>
#include <vector>

#include "common/draw_list.h"

class HexEditorCore;

struct HeaderCaption {
    int64_t x = 0;
    int y = 0;
    std::string text;
    bool operator==(const HeaderCaption&) const = default;
};

// The ordinary strip: the caret address, the cell column offsets and the
// character column's 0-F.
class HeaderModel {
public:
    HeaderModel(const HexEditorCore& editor, ITextMeasurer& measurer) : ed(editor), m(measurer) {}
    virtual ~HeaderModel() = default;

    virtual int getHeight() const;
    // Returns x after the last cell column.
    virtual int64_t drawCaptions(std::vector<HeaderCaption>& out) const;
    virtual void drawExtra(std::vector<HeaderCaption>& out, int64_t x) const;

    std::vector<HeaderCaption> captions() const;
    // The height of "0" in the header style's font.
    int textHeight() const;

protected:
    const HexEditorCore& ed;
    ITextMeasurer& m;
};

// The fuse map's strip: the caret's fuse number and a two-row ruler.
class JedecHeaderModel : public HeaderModel {
public:
    using HeaderModel::HeaderModel;
    int getHeight() const override;
    int64_t drawCaptions(std::vector<HeaderCaption>& out) const override;
    void drawExtra(std::vector<HeaderCaption>&, int64_t) const override {}
};

// The PLM table's strip: input terms 15-0 and outputs H over 7-0.
class PlmHeaderModel : public HeaderModel {
public:
    using HeaderModel::HeaderModel;
    int getHeight() const override;
    int64_t drawCaptions(std::vector<HeaderCaption>& out) const override;
    void drawExtra(std::vector<HeaderCaption>&, int64_t) const override {}
    // The polarity editor's place, unscrolled.
    CURect polarityRect() const;
};
