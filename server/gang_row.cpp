/*
 * Lays out one row of the gang window and keeps its script path, process pointer and last status.
 * The row starts nothing itself: a click on Start or Stop only emits the row's index, and whoever
 * handles it starts the process and hands it over with setProcess, or ends the run with
 * stopProcess and resetProcess. The process is borrowed, so it must outlive its stay in the row.
 */
#include "server/gang_row.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/instance.h"
#include "server/script_table.h"
#include "server/status_edit.h"

namespace {

// Child rectangles as (x1, y1, x2, y2) with y centring a 25 px band in the row.
constexpr int kY = (CGangRow::kHeight - 25) / 2;
// QRect wants a width and height, so x2 and y2 lie just outside: 5 to 25 is 20 pixels wide.
QRect rectOf(int x1, int y1, int x2, int y2) { return QRect(x1, y1, x2 - x1, y2 - y1); }

} // namespace

QString qtFileFilter(const QString& mfcFilter)
{
    const QStringList parts = mfcFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs. "Scripts|*.js;*.mjs||" gives "Scripts (*.js *.mjs)", and the empty
    // name left by the closing bars ends the list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses in the name, so a name that already has them
        // is kept and its second part is not used.
        filters << (name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString CGangRow::labelText(const std::string& port, unsigned serial)
{
    return QString::asprintf("%s/SN:%u", port.c_str(), serial);
}

int CGangRow::labelTextWidth(const QFont& font, const QString& text)
{
    // A bold glyph may reach past its advance.
    const QFontMetrics metrics(font);
    // right() is the last pixel inside the rectangle, hence the + 1 to get a width.
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

CGangRow::CGangRow(int index, const std::string& port, unsigned serial, const QFont& boldFont, int labelColumn,
                   QWidget* parent)
    : QGroupBox(parent), m_index(index), m_port(port), m_serial(serial)
{
    // A label column of 150 moves the controls after the label by 22 pixels; one below
    // kLabelColumn moves nothing.
    const int shift = std::max(0, labelColumn - kLabelColumn);
    setGeometry(0, kHeight * index, kWidth + shift, kHeight);

    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setGeometry(rectOf(5, kY + 3, 25, kY + 28));

    m_label = new QLabel(labelText(port, serial), this);
    m_label->setFont(boldFont);
    m_label->setGeometry(QRect(33, kY + 7, labelTextWidth(boldFont, m_label->text()), 22));

    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    m_file->setGeometry(rectOf(161 + shift, kY + 3, 261 + shift, kY + 28));

    m_status = new CStatusEdit(this);
    m_status->setGeometry(rectOf(264 + shift, kY + 3, 464 + shift, kY + 28));

    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setGeometry(rectOf(467 + shift, kY + 3, 507 + shift, kY + 28));
    // Stays disabled until setScript is given a path that is not empty.
    m_start->setEnabled(false);

    connect(m_browse, &QPushButton::clicked, this, &CGangRow::chooseScript);
    connect(m_start, &QPushButton::clicked, this, [this] { emit startStopClicked(m_index); });
}

void CGangRow::chooseScript()
{
    // Qt's dialog has no read-only check box, so there is none to hide.
    QString start = m_script.empty() ? QString() : QFileInfo(QString::fromStdString(m_script)).absolutePath();
    QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load  Prog  Files"), start,
                                                qtFileFilter(QStringLiteral("Script Files (*.js)|*.js||")));
    // A cancelled dialog gives an empty path; the present script then stays and no signal goes
    // out.
    if (path.isEmpty())
        return;
    // Stored before the signal, so that a slot calling getScript sees the new path. setScript
    // itself emits nothing.
    setScript(path.toStdString());
    emit scriptChanged(m_index);
}

void CGangRow::setScript(const std::string& path)
{
    m_script = path;
    m_file->setText(QString::fromStdString(scriptFileName(path)));
    m_start->setEnabled(!path.empty());
}

void CGangRow::setProcess(QProcess* process)
{
    m_process = process;
    // Clears what markEnded left from the run before, or the new process would count as ended from
    // the start.
    m_ended = false;
    m_exitCode = 0;
    m_start->setText(QStringLiteral("Stop"));
}

void CGangRow::resetProcess()
{
    // The exit code is kept, so it can still be read until the next setProcess.
    m_process = nullptr;
    m_ended = false;
    m_start->setText(QStringLiteral("Start"));
}

void CGangRow::stopProcess(int graceMs)
{
    // Blocks while the process ends and leaves m_process set, so running() stays true until
    // resetProcess.
    if (m_process)
        stopInstance(*m_process, graceMs);
}

void CGangRow::showStatus(const std::string& tag, const std::string& text)
{
    QString shown = QString::fromStdString(text);
    if (tag == "log")
        setStatus(kStatusGrey, kColorBlack, shown, tag);
    else if (tag == "err")
        setStatus(kStatusRed, kColorWhite, shown, tag);
    else if (tag == "ctrl")
        setStatus(kStatusGreen, kColorWhite, shown, tag);
}

void CGangRow::setStatus(std::uint32_t bk, std::uint32_t fg, const QString& text, const std::string& tag)
{
    m_status->setBkColor(colorFromColorref(bk));
    m_status->setTextColor(colorFromColorref(fg));
    m_status->setText(text);
    // An unknown tag never gets here from showStatus, so lastTag names the message whose colours
    // are showing.
    m_lastTag = tag;
}
