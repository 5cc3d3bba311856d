#pragma once
// A line edit that takes only the characters of a set, up to a length.

#include <QLineEdit>
#include <QString>

class CDigitEdit : public QLineEdit {
    Q_OBJECT
public:
    // Any character, no limit.
    explicit CDigitEdit(QWidget* parent = nullptr);
    // The characters of allowed only (null: any).
    explicit CDigitEdit(const char* allowed, QWidget* parent = nullptr);
    // The property-grid editors' settings; any character.
    CDigitEdit(int maxLength, int setting1, int setting2, QWidget* parent = nullptr);

    // null: any character.
    void setAllowed(const char* allowed);
    bool hasAllowed() const { return m_hasAllowed; }
    const QString& allowed() const { return m_allowed; }
    // -1: no limit.
    void setMaxChars(int maxLength);
    int maxChars() const { return m_maxLength; }
    int setting1() const { return m_setting1; }
    int setting2() const { return m_setting2; }

    // Whether the text could be typed with the set and the length.
    bool acceptsText(const QString& text) const;

private:
    void installValidator();

    QString m_allowed;
    bool m_hasAllowed = false;
    int m_maxLength = -1;
    int m_setting1 = 0;
    int m_setting2 = 0;
};
