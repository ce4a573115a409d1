#pragma once
// The main program of a widget test: the application object, offscreen
// unless the environment says otherwise, then every test. For a test program
// with the usual main, SharedApp makes the application object on first use.

#include "TestFiles.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace vkrtest {

// The one application object of the test program, made on first use and kept
// to its end.
inline QApplication& SharedApp() {
    static QApplication app(TestArgc(), TestArgv());
    return app;
}

inline int RunWidgetTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace vkrtest
