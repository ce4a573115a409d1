#pragma once
// Small helpers the return screens share: texts for widgets and the buttons
// of a form's button row.

#include "platform/core/Big5.h"
#include "platform/vcl/Forms.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QString>

namespace vkr::forms {

// A Big5 text for a widget.
inline QString Q(const std::string& big5) {
    return Big5ToQString(big5);
}

// A literal of the source (UTF-8) for a widget.
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A named button with its key at the end of the row.
inline QPushButton* AddButton(QWidget* owner, QBoxLayout* row, const char* name, const char* utf8,
                              QKeySequence key = {}) {
    auto* b = new QPushButton(U(utf8), owner);
    b->setObjectName(name);
    if (!key.isEmpty()) b->setShortcut(key);
    row->addWidget(b);
    return b;
}

// Enables or disables the main window's menu while a return form or its
// chooser is in front (nothing without a main window).
inline void MainMenuSwitch(bool on) {
    if (!Application.MdiArea) return;
    if (auto* main = qobject_cast<QMainWindow*>(Application.MdiArea->window()))
        for (QAction* a : main->menuBar()->actions())
            a->setEnabled(on);
}

} // namespace vkr::forms
