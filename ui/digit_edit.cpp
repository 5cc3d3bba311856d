/*
 * Limits what can be typed into a line edit by a character set and a length. The validator holds
 * no rules itself: it asks the edit on each change, so new settings count from the next input
 * without a new validator.
 */
#include "ui/digit_edit.h"

#include <QValidator>

namespace {
class DigitValidator : public QValidator {
public:
    // QValidator wants a non-const parent; as its child, the validator is deleted with the edit
    // that it points to.
    explicit DigitValidator(const CDigitEdit* edit) : QValidator(const_cast<CDigitEdit*>(edit)), m_edit(edit) {}

    State validate(QString& input, int&) const override
    {
        return m_edit->acceptsText(input) ? Acceptable : Invalid;
    }

private:
    const CDigitEdit* m_edit;
};
} // namespace

CDigitEdit::CDigitEdit(QWidget* parent) : QLineEdit(parent) { installValidator(); }

CDigitEdit::CDigitEdit(const char* allowed, QWidget* parent) : QLineEdit(parent)
{
    setAllowed(allowed);
    installValidator();
}

CDigitEdit::CDigitEdit(int maxLength, int setting1, int setting2, QWidget* parent)
    : QLineEdit(parent), m_maxLength(maxLength), m_setting1(setting1), m_setting2(setting2)
{
    installValidator();
}

void CDigitEdit::setAllowed(const char* allowed)
{
    // Kept apart from the string because an empty set, unlike null, refuses every character.
    m_hasAllowed = allowed != nullptr;
    m_allowed = allowed ? QString::fromLatin1(allowed) : QString();
}

void CDigitEdit::setMaxChars(int maxLength) { m_maxLength = maxLength; }

bool CDigitEdit::acceptsText(const QString& text) const
{
    // A negative maximum switches the length test off; 0 admits only empty text.
    if (m_maxLength >= 0 && text.size() > m_maxLength)
        return false;
    if (m_hasAllowed)
        for (QChar c : text)
            if (!m_allowed.contains(c))
                return false;
    return true;
}

void CDigitEdit::installValidator() { setValidator(new DigitValidator(this)); }
