#pragma once

#include <QVector>
#include <QWidget>

class HalvexGradientSteppedHSliderEditWidget;
class HalvexHSliderEditWidget;
class HalvexLabel;
class QVBoxLayout;

// Shows and edits the two thresholds of a cull analysis: the visual similarity (0 off, 1 to 4)
// and the time between photos (seconds, 0 off, up to an hour on a fixed list of steps), each
// with a help line that says what the value does to the stacks. The time is shown as a clock
// text in place of the slider's number. The widget keeps no value and touches no setting: its
// owner sets the visual value and reads both on the form's sliders, and sets the time through
// setTimeBetweenPhotos.
class KVCullThresholds : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QVBoxLayout* verticalLayout = nullptr;
        HalvexHSliderEditWidget* mSliderVisualSimilarity = nullptr;
        HalvexLabel* mLabelVisualSimilarityHelp = nullptr;
        HalvexGradientSteppedHSliderEditWidget* mSliderTimeBetweenPhotos = nullptr;
        HalvexLabel* mLabelTimeBetweenPhotosHelp = nullptr;

        void setupUi(QWidget* inWidget);
    };

    explicit KVCullThresholds(QWidget* inParent);
    ~KVCullThresholds() override;

    const Form& form() const { return *mForm; }
    // The clock text shown in place of the time slider's number.
    HalvexLabel* timeLabel() const { return mTimeLabel; }

    // Sets the time slider and shows the texts for inSeconds itself, also when it is no step.
    void setTimeBetweenPhotos(int inSeconds);

    // The time slider's steps: every second to a minute, every 15 s to 29:45, then every minute
    // to an hour.
    static QVector<int> timeSteps();
    // "hh:mm:ss" in the default locale; empty when the seconds make no clock time (negative,
    // a day or more).
    static QString timeText(int inSeconds);
    static QString visualSimilarityHelpText(int inLevel);
    static QString timeBetweenPhotosHelpText(int inSeconds);

protected slots:
    void onTimeBetweenPhotosChanging(int inValue);
    void onTimeBetweenPhotosChanged(int inValue);
    void onVisualSimilarityChanging(int inValue);
    void onVisualSimilarityChanged(int inValue);

private:
    void showTime(int inSeconds);

    Form* const mForm;
    HalvexLabel* mTimeLabel = nullptr;
};
