// The result tests draw maps with Qt's painter, whose text needs a
// QGuiApplication: one offscreen application for the whole test program.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <clocale>

// Qt and the font libraries keep some allocations until the process ends on
// purpose; the leak checker of sanitizer builds is told to ignore them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\nleak:libQt6Core\nleak:libQt6Gui\nleak:libqoffscreen\n"
           "leak:libglib\nleak:libdbus\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt sets the C locale from the environment; the number texts of the files
    // under test follow the "C" conventions.
    std::setlocale(LC_ALL, "C");
    return RUN_ALL_TESTS();
}
