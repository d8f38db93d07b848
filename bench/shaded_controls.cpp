// Cost of the custom-painted controls of the main windows against plain Qt
// widgets in the same run:
//  - a shaded button taking a new size (its six faces rebuilt) and painting,
//    against a plain QPushButton taking the same size and painting; at a
//    button of a 1920x1080 window's button row (480x80) and at the whole
//    1920x1080 area;
//  - a status line set to a new text and repainted at once (CXColorStatic),
//    against a QLabel set and repainted.
// Printed: the median time of one operation and the ratio to the plain widget.
// The first argument gives the repetitions (default 200).
#include "platform/sys/headless.h"
#include "ui/controls/colour_static.h"
#include "ui/controls/shade_button.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
// Median microseconds of one call of the operation.
double MedianMicros(int repetitions, const std::function<void(int)>& operation)
{
    std::vector<double> times;
    times.reserve(repetitions);
    for (int i = 0; i < repetitions; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        operation(i);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

void Print(const char* what, double custom, double plain)
{
    std::printf("%-44s %10.1f us  plain %10.1f us  ratio %6.2f\n", what, custom, plain, plain > 0 ? custom / plain : 0);
}

// Resizing alternately between two sizes one pixel apart, then painting.
void ButtonFigures(int repetitions, int width, int height)
{
    QWidget host;
    auto* shaded = new CXShadeButton2("F1 Play", &host);
    shaded->SetFont(QString(), 10, 700);
    shaded->SetShade(SHS_SOFTBUMP, 0, 20, 50, QColor(0, 255, 0));
    auto* plain = new QPushButton("F1 Play", &host);
    host.resize(width + 10, height + 10);
    host.show();
    QImage target(width + 1, height + 1, QImage::Format_RGB32);
    auto resizeAndPaint = [&](QWidget* w, int i) {
        w->resize(width - i % 2, height - i % 2);
        w->render(&target);
    };
    const double custom = MedianMicros(repetitions, [&](int i) { resizeAndPaint(shaded, i); });
    const double reference = MedianMicros(repetitions, [&](int i) { resizeAndPaint(plain, i); });
    char what[64];
    std::snprintf(what, sizeof what, "button new size + paint %dx%d", width, height);
    Print(what, custom, reference);
}

void StatusLineFigures(int repetitions)
{
    QWidget host;
    auto* line = new CXColorStatic("\n", &host);
    line->SetBold(1, false);
    line->SetFont(QString(), 8, false);
    auto* label = new QLabel("\n", &host);
    line->setGeometry(0, 0, 600, 40);
    label->setGeometry(0, 50, 600, 40);
    host.resize(620, 100);
    host.show();
    QApplication::processEvents();
    auto text = [](int i) { return QString("Evening_News.mpg\nTime Left: 00:10:%1").arg(i % 60, 2, 10, QChar('0')); };
    const double custom = MedianMicros(repetitions, [&](int i) { line->SetWindowText(text(i)); });
    const double reference = MedianMicros(repetitions, [&](int i) {
        label->setText(text(i));
        label->repaint();
    });
    Print("status line new text + repaint", custom, reference);
}
} // namespace

int main(int argc, char** argv)
{
    sys::UseOffscreenWhenHeadless();
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 200;
    std::printf("median of %d repetitions\n", repetitions);
    ButtonFigures(repetitions, 480, 80);
    ButtonFigures(std::max(3, repetitions / 10), 1920, 1080);
    StatusLineFigures(repetitions);
    return 0;
}
