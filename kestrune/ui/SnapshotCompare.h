// "Compare with last snapshot...": what changed on a unit between its two newest snapshots (kept
// by kestrune-term --snapshot in the snapshot folder), in a read-only window with the changed
// lines marked. The folder and the lines to leave out come from the settings file.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QPlainTextEdit;

struct SnapshotsSetting {
    std::string folder;               // empty: no place for snapshots
    std::vector<std::string> ignore;  // patterns of lines the comparison leaves out
};
void SetSnapshotsInForce(SnapshotsSetting setting);
const SnapshotsSetting& SnapshotsInForce();

// True when the unit has a snapshot at all (the menu entry is offered then).
bool HasSnapshots(const std::string& unitName);

class SnapshotCompareWindow : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(SnapshotCompareWindow)

public:
    SnapshotCompareWindow(const QString& unitName, const QString& diff, QWidget* parent);
    // The diff as shown, and how many of its lines are marked as removed and as added.
    QString Text() const;
    int RemovedLines() const { return m_removed; }
    int AddedLines() const { return m_added; }

private:
    QPlainTextEdit* m_text;
    int m_removed = 0;
    int m_added = 0;
};

// Compares the unit's two newest snapshots and shows the outcome: the window when something
// changed, a message box otherwise (one snapshot only, no change, a file not readable). Returns
// the window it opened, if any; it closes and deletes itself.
SnapshotCompareWindow* CompareWithLastSnapshot(const std::string& unitName, QWidget* parent);
