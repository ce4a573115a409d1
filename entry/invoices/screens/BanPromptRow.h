// The captioned BAN field of the invoice prompts.
#pragma once

#include "platform/core/Big5.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Adds the BAN field with its caption as a row of the prompt's layout.
inline void AddBanPromptRow(QWidget* owner, QVBoxLayout* layout, QLineEdit* edit) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(vkr::Big5ToQString(vkr::B5("統一編號")), owner);
    caption->setBuddy(edit);
    row->addWidget(caption);
    row->addWidget(edit, 1);
    layout->addLayout(row);
}
