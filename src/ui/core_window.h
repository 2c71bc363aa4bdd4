#pragma once
// The Core window: the chooser of the cloud core that plays links.

#include <QWidget>
#include <array>

#include "playback/cloud_core.h"
#include "ui/program_state.h"

class QCheckBox;

namespace xinglan {

struct Sites;

class CoreWindow : public QWidget {
    Q_OBJECT
public:
    // Shows and changes the core choice in `state`; the captions are the
    // cores of `sites`, as they stand when shown.
    CoreWindow(const Sites& sites, ProgramState& state);
    ~CoreWindow() override;
    void OnCreated();

    // Which of the check boxes are on, in core row order (the program
    // state's choice, which the boxes show).
    CoreStates States() const;

    // The boxes' captions taken again from the sites in force (a shared
    // configuration's parses arrived).
    void ShowCaptions();

    // 选择框1 .. 选择框5, in core row order; for tests.
    const std::array<QCheckBox*, kCoreCount>& coreBoxes() const { return coreBoxes_; }

private:
    void OnCoreBoxClicked(int clicked);

    const Sites& sites_;
    ProgramState& state_;
    std::array<QCheckBox*, kCoreCount> coreBoxes_;
};

}  // namespace xinglan
