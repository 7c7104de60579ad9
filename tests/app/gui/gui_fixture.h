// Shared pieces of the window tests: dialogs that answer at once, a fixture
// with one model and one main dialog, and input files written on the fly.
#pragma once

#include "app/gui/dialog_services.h"
#include "app/gui/tav_dlg.h"
#include "core/model_dat.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Dialog services that never block: the file choosers answer from queues
// (an empty queue is a cancel), message boxes and About boxes are recorded.
class FakeDialogs : public DialogServices {
public:
    std::deque<QString> files;
    std::deque<QString> saveFiles;
    QString lastSuggestedSave; // the path the last save chooser started at
    std::vector<std::string> boxes;
    int chooseCalls = 0;
    int aboutCalls = 0;

    QString ChooseInputFile(QWidget*) override
    {
        ++chooseCalls;
        if (files.empty()) return {};
        QString next = files.front();
        files.pop_front();
        return next;
    }
    QString ChooseSaveFile(QWidget*, const QString&, const QString& suggestedPath, const QString&) override
    {
        lastSuggestedSave = suggestedPath;
        if (saveFiles.empty()) return {};
        QString next = saveFiles.front();
        saveFiles.pop_front();
        return next;
    }
    void ShowMessage(QWidget*, const QString& text) override { boxes.push_back(text.toStdString()); }
    void ShowAbout(QWidget*) override { ++aboutCalls; }
};

// A model of unit system 2 (metres, pascals) with an n x n grid of 1 m
// elements: material A is a linear elastic coal, B a linear elastic gob;
// every seam has a mined-out square in its middle for one mining step.
struct ModelShape {
    int n = 10;
    int seams = 1;
    int surfaceEffects = 0;
    double relaxFactor = 1.5;
    double width = 1.0;
    int maxIterations = 100000;
    int unitSystem = 2;
    std::string title = "Window test model";
};

std::string ModelText(const ModelShape& shape);

// One model, the fake dialogs and the main dialog (shown, offscreen).
class WindowFixture : public ::testing::Test {
protected:
    TempDir dir;
    CModelDat model;
    FakeDialogs dialogs;
    std::unique_ptr<CTavDlg> dlg;
    std::vector<int> endStatuses; // every processEndRequested

    void SetUp() override;

    template <class T>
    T* Find(const char* name) const
    {
        T* w = dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string Text(const char* editName) const { return Find<QLineEdit>(editName)->text().toStdString(); }
    bool Enabled(const char* name) const { return Find<QWidget>(name)->isEnabled(); }
    QAction* OpenAction() const { return Find<QAction>("openAction"); }
    QPushButton* RunButton() const { return Find<QPushButton>("runButton"); }

    // File > Open through the menu action, choosing `path`.
    void OpenThroughMenu(const std::string& path);
    // Writes `shape` as `name` in the test's folder and returns its path.
    std::string WriteModel(const std::string& name, const ModelShape& shape = ModelShape()) const
    {
        return dir.Write(name, ModelText(shape));
    }
};
