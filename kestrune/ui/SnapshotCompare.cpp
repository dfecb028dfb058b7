/*
 * Shows what changed between a unit's two newest snapshots. CompareWithLastSnapshot lists the
 * unit's files, reads the last two, diffs them under the ignore patterns and hands the result to a
 * SnapshotCompareWindow, or explains in a message box why there is nothing to show. Folder and
 * patterns sit in one process-wide setting that stays empty until SetSnapshotsInForce fills it,
 * and until then HasSnapshots answers false.
 */
#include "ui/SnapshotCompare.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <cstdio>

#include "pacing/CommandFile.h"
#include "runs/ReplyPattern.h"
#include "runs/SnapshotDiff.h"
#include "runs/SnapshotStore.h"

namespace {

SnapshotsSetting& Configured() {
    static SnapshotsSetting setting;
    return setting;
}

// An empty snapshot is an empty listing.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& reason) {
    if (ReadCommandFile(path, lines, reason)) return true;
    // The match is on the exact wording of the reason: if ReadCommandFile worded it differently,
    // an empty snapshot would count as unreadable. The text stays in `reason` even on success, so
    // callers go by the return value.
    if (reason != "it is empty") return false;
    lines.clear();
    return true;
}

// Paths and system messages are in the locale's encoding, unlike unit names and snapshot text,
// which are decoded as Latin-1.
QString FromLocal(const std::string& text) { return QString::fromLocal8Bit(text); }

// Unit names and paths are text from outside: never taken for rich text.
void Inform(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Kestrune"), text,
                                QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("snapshotCompareInfo"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the box has to live on the heap and delete itself when closed.
    box->open();
}

}  // namespace

void SetSnapshotsInForce(SnapshotsSetting setting) { Configured() = std::move(setting); }

const SnapshotsSetting& SnapshotsInForce() { return Configured(); }

// A folder that cannot be listed counts as having no snapshots. One snapshot is enough for true,
// although a comparison needs two; CompareWithLastSnapshot then says so in a message.
bool HasSnapshots(const std::string& unitName) {
    if (Configured().folder.empty()) return false;
    std::vector<std::string> paths;
    std::string reason;
    return ListSnapshots(SnapshotFolder(Configured().folder, unitName), paths, reason) &&
           !paths.empty();
}

SnapshotCompareWindow::SnapshotCompareWindow(const QString& unitName, const QString& diff,
                                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Changes on \"%1\" since the last snapshot").arg(unitName));
    setObjectName(QStringLiteral("snapshotCompare"));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setAccessibleName(tr("Changes since the last snapshot"));
    m_text->setPlainText(diff);
    // Removed lines on red, added ones on green; the - and + stay for who cannot tell them.
    QList<QTextEdit::ExtraSelection> marks;
    for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        // The longer prefixes keep header lines out of the marks and the counts: "-mtu 1500"
        // counts as removed, "--- old.txt" as neither.
        const bool removed =
            line.startsWith(QLatin1Char('-')) && !line.startsWith(QLatin1String("--- "));
        const bool added =
            line.startsWith(QLatin1Char('+')) && !line.startsWith(QLatin1String("+++ "));
        if (!removed && !added) continue;
        (removed ? m_removed : m_added) += 1;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(removed ? QColor(255, 220, 220) : QColor(215, 245, 215));
        // Black is set explicitly because a dark theme's pale text would be hard to read on these
        // light backgrounds.
        mark.format.setForeground(QColor(Qt::black));
        // The cursor selects no text; this property is what stretches the colour over the whole
        // line.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    m_text->setExtraSelections(marks);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_text, 1);
    column->addWidget(buttons);
    resize(640, 420);
}

QString SnapshotCompareWindow::Text() const { return m_text->toPlainText(); }

SnapshotCompareWindow* CompareWithLastSnapshot(const std::string& unitName, QWidget* parent) {
    const SnapshotsSetting& setting = Configured();
    const QString unit =
        QString::fromLatin1(unitName.data(), static_cast<qsizetype>(unitName.size()));
    const std::string folder = SnapshotFolder(setting.folder, unitName);
    std::vector<std::string> paths;
    std::string reason;
    if (setting.folder.empty() || !ListSnapshots(folder, paths, reason) || paths.size() < 2) {
        const QString text =
            !reason.empty()
                ? SnapshotCompareWindow::tr("The snapshots of \"%1\" cannot be read: %2.")
                      .arg(unit, FromLocal(reason))
                : SnapshotCompareWindow::tr(
                      "\"%1\" has only one snapshot so far (in %2): nothing to compare.")
                      .arg(unit, FromLocal(folder));
        Inform(parent, text);
        return nullptr;
    }
    std::vector<ReplyPattern> ignore;
    for (const std::string& source : setting.ignore) {
        std::string why;
        // A pattern that does not compile is passed over, and the others still apply.
        if (std::optional<ReplyPattern> pattern = ReplyPattern::Compile(source, why)) {
            ignore.push_back(std::move(*pattern));
        }
    }
    // Relies on ListSnapshots giving the oldest first: of three paths, indexes 1 and 2 are
    // compared. The early return for fewer than two keeps size() - 2 from wrapping round.
    const std::string& older = paths[paths.size() - 2];
    const std::string& newer = paths.back();
    std::vector<std::string> before;
    std::vector<std::string> after;
    // The second file is not read once the first has failed, so `reason` belongs to the file that
    // failed.
    if (!ReadLines(older, before, reason) || !ReadLines(newer, after, reason)) {
        Inform(parent, SnapshotCompareWindow::tr("The snapshots of \"%1\" cannot be read: %2.")
                           .arg(unit, FromLocal(reason)));
        return nullptr;
    }
    const std::string diff = SnapshotDiff({older, &before}, {newer, &after}, ignore);
    if (diff.empty()) {
        Inform(parent, SnapshotCompareWindow::tr("No change on \"%1\" between its last two "
                                                 "snapshots (%2 and %3).")
                           .arg(unit, FromLocal(older), FromLocal(newer)));
        return nullptr;
    }
    // The snapshot holds the unit's bytes: Latin-1, as the terminal shows them.
    auto* window = new SnapshotCompareWindow(
        unit, QString::fromLatin1(diff.data(), static_cast<qsizetype>(diff.size())), parent);
    // The window frees itself when the user closes it, so a caller must not use the returned
    // pointer after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}
