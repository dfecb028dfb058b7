// The demo mode's "Simulator" window: plugs virtual units in and pulls them out, adds units
// (also one whose name repeats another's) and streams text from a unit at a chosen rate.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <memory>
#include <vector>

#include "demo/DemoUnits.h"

class QComboBox;
class QListWidget;
class QPushButton;

class SimulatorWindow : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(SimulatorWindow)

public:
    // Plugs in `unitCount` demo units, "Demo PBX 1", "Demo PBX 2", ..., on the simulated USB
    // backend, which it selects.
    explicit SimulatorWindow(int unitCount, QWidget* parent = nullptr);
    ~SimulatorWindow() override;

    DemoUnit* SelectedUnit() const;
    const std::vector<std::unique_ptr<DemoUnit>>& Units() const { return m_units; }

    void AddUnit();
    void AddUnitWithSameName();

    // Beside the unit list window, never under it; the list moves aside when that makes room.
    void PlaceBeside(QWidget& unitList);

private:
    DemoUnit& MakeUnit(const std::string& name);
    void Refresh();
    void OnSelectionChanged();
    void HandFocus(QPushButton* from, QPushButton* to);
    void OnRateChosen(int index);

    std::vector<std::unique_ptr<DemoUnit>> m_units;
    int m_namesGiven = 0;
    QListWidget* m_list = nullptr;
    QPushButton* m_plugIn = nullptr;
    QPushButton* m_pullOut = nullptr;
    QPushButton* m_addSameName = nullptr;
    QComboBox* m_rate = nullptr;
};
