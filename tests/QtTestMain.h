#pragma once
// The main program of a widget test: the application object, offscreen
// unless the environment says otherwise, then every test.

#include <QApplication>
#include <gtest/gtest.h>

namespace vkrtest {

inline int RunWidgetTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace vkrtest
