// The media-file picker's 全選 on a list of many taxpayers: every row's tick
// turned over and the OK button set, as a click on the button does. Arguments:
// the row count (10000) and the repetitions (5). Prints the best and the
// median milliseconds of one 全選.

#include "Repeat.h"

#include "entry/shell/main/screens/VKRSFILE.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qargc = 1;
    QApplication app(qargc, argv);
    TfrmSelectFiles picker;
    for (int i = 0; i < rows; ++i) {
        auto* it = new QListWidgetItem(QString("%1 | %2 |           |").arg(i + 1, 4).arg(10000000 + i),
                                       picker.clbSelectBAN);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    benchsetup::Figures ms;
    bool ok = true;
    for (int rep = 0; rep < reps; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        picker.BitBtn1->click();
        ms.v.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Every second click ticks every row; the OK button follows.
        const bool ticked = rep % 2 == 0;
        ok = ok && picker.btnOk->isEnabled() == ticked &&
             (picker.clbSelectBAN->item(rows - 1)->checkState() == Qt::Checked) == ticked;
    }
    std::printf("全選 of %d rows: %.1f / %.1f ms (best / median of %d)%s\n", rows, ms.Best(), ms.Median(), reps,
                ok ? "" : "  WRONG TICKS OR OK BUTTON");
    return ok ? 0 : 1;
}
