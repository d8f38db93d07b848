// CVolumeDlg: the modeless volume window beside the main window. A balance
// slider, a volume slider and five output-level presets; every change is kept
// in the [Volume] settings and passed to the engine of the clip on air.
//
// The dB presets use the engine's level table only when the engine is the
// decoder board's (the only one with such a table); for every other engine,
// or with nothing on air, a fixed level stands for each preset.
#pragma once

#include "ui/windows/frame_placement.h"

#include <QDialog>
#include <cstdint>

class CCardovellineApp;
class CGraph;
class QSlider;

class CVolumeDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_BALANCE = 1074,
        IDC_VOLUME = 1075,
        IDC_MINUS_8_DBM = 1081,
        IDC_MINUS_4_DBM = 1080,
        IDC_0_DBM = 1076,
        IDC_PLUS_4_DBM = 1077,
        IDC_PLUS_8_DBM = 1078,
    };

    // Shows the one volume window (made when there is none) at the saved
    // place and keeps the window enabled in the settings. The window has no
    // parent, so no dialog of the program blocks it; it is deleted with
    // owner (the main window).
    static CVolumeDlg* ShowVolumeWindow(CCardovellineApp& app, QObject* owner);

    explicit CVolumeDlg(CCardovellineApp& app);
    ~CVolumeDlg() override;

    // A preset radio was chosen.
    void OnPreset(int id);
    // Sets the output level and balance (-0.5 .. 0.5, doubled), the sliders
    // and the settings, and passes them to the engine on air.
    void SetLevel(int32_t nLevel, double dBalance);
    // Ticks the preset within 0.6 dB of the present output level, if any.
    void UpdatePresetRadios();
    // The ticked preset's id, 0 when none is ticked.
    int CheckedPreset() const;

protected:
    // Writes the frame's new place to the settings, unless the move was the
    // placing's (CFramePlacement).
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The window takes no minimise: one the window manager carried out (from
    // its own menu or a key) is undone.
    void changeEvent(QEvent* event) override;
    // Escape or the close box: the window goes and stays off at the next start.
    void reject() override;

private:
    void OnSliderMoved(int id, int position);
    // The engine of the entry on air, if it has one.
    CGraph* PlayingEngine() const;
    // The engine whose level table the presets use: the board's only.
    CGraph* LevelEngine() const;
    void SetSlider(QSlider* slider, int position);

    CCardovellineApp& m_App;
    bool m_bInitialized = false;
    int32_t m_nLevel;
    double m_dBalance = 0.0;
    QSlider* m_pBalance;
    QSlider* m_pVolume;
    CFramePlacement* m_pPlacement;
};
